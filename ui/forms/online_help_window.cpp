#include "forms/online_help_window.h"

namespace quillnet::ui {
namespace {

ControlRow HelpLine(const char* name, const char* text, int left, int top,
                    Colour colour = Colour::Default) {
  return Control(ControlKind::Label, name, text).At(left, top).Coloured(colour);
}

}  // namespace

const FormLayout& TForm7::Layout() {
  using enum Colour;
  static const FormLayout layout{
      .name = "Form7",
      .caption = "Online Help",
      .client_width = 441,
      .client_height = 422,
      .main_window = false,
      .controls =
          {
              HelpLine("Label1", "Online Help:  Quillnet", 96, 8, Navy)
                  .Bold()
                  .Underlined()
                  .PixelSize(16),
              HelpLine("Label2", "Load Personal Account", 16, 40, Red),
              HelpLine("Label3",
                       "You must use this function to load a user profile account into "
                       "Quillnet so it",
                       72, 56),
              HelpLine("Label4",
                       "knows how to decrypt messages which were encrypted to that account.", 72,
                       72),
              HelpLine("Label5", "Create A New Account", 16, 88, Red),
              HelpLine("Label6",
                       "Use this function to create a new user account.  You must do this first "
                       "in order",
                       72, 104),
              HelpLine("Label7", "to decrypt messages and establish your own personal public key.",
                       72, 120),
              HelpLine("Label8", "Add Entry", 16, 136, Red),
              HelpLine("Label9",
                       "This function will allow you to store an associate's name and public key.",
                       72, 152),
              HelpLine("Label10", "View Book", 16, 168, Red),
              HelpLine("Label11",
                       "You can view your entire Address Book of public keys.  Use this function "
                       "to",
                       72, 184),
              HelpLine("Label12",
                       "recall a user's public key to whom you would like to encrypt a message.",
                       72, 200),
              HelpLine("Label13", "INSTRUCTIONS FOR USE", 152, 224, Red),
              HelpLine("Label14",
                       "1.  Use \"Create A New Account\" to establish your account and public key.",
                       72, 240),
              HelpLine("Label15", "2.  Load your account by selecting \"Load Personal Account\"",
                       72, 256),
              HelpLine("Label16", "TO READ A MESSAGE ENCRYPTED TO YOUR ACCOUNT", 72, 272, Navy),
              HelpLine("Label17",
                       "3A.  Paste the encrypted data in the \"InputBox\" and press \"Decrypt\"",
                       96, 288),
              HelpLine("Label18", "TO ENCRYPT A MESSAGE TO SOMEONE ELSE", 72, 304, Navy),
              HelpLine("Label19",
                       "3B.  Paste your text message in the \"InputBox\", paste the recipient's",
                       96, 320),
              HelpLine("Label20",
                       "public key in the \"RemotePublicKey\" box, and press \"Encrypt\"", 120,
                       336),
              HelpLine("Label21", "IMPORTANT:  COMPLETE HELP AND DETAILS ARE IN QUILLNET.DOC", 8,
                       360, Red)
                  .Bold(),
              Control(ControlKind::Button, "Button1", "OK").At(192, 384).Size(75, 25),
          },
      .menu = {},
  };
  return layout;
}

TForm7::TForm7() : Form(Layout()) { OnClick("Button1", &TForm7::Button1Click); }

// "OK"
void TForm7::Button1Click() { Close(); }

}  // namespace quillnet::ui
