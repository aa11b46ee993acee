#include "forms/add_account_window.h"

#include "core/account_file.h"
#include "platform/message_box.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

constexpr char kGenerationNotice[] =
    "Generation will take up to one minute.  Check Status Box for \"Complete.\" when done.";

}  // namespace

const FormLayout& TForm2::Layout() {
  using enum ControlKind;
  static const FormLayout layout{
      .name = "Form2",
      .caption = "Add Account",
      .client_width = 487,
      .client_height = 193,
      .main_window = false,
      .controls =
          {
              Control(GroupBox, "GroupBox1", "Create A New Account").At(8, 40).Size(473, 105),
              Control(Label, "Label1", "Enter Screen Name (no spaces)")
                  .In("GroupBox1")
                  .At(56, 24)
                  .Names("NewUserName"),
              Control(Edit, "NewUserName", "NewUserName").In("GroupBox1").At(216, 16).Size(217, 21),
              Control(Button, "Button1", "Generate New Key")
                  .In("GroupBox1")
                  .At(136, 40)
                  .Size(113, 25),
              Control(Memo, "Status", "Status")
                  .In("GroupBox1")
                  .At(264, 48)
                  .Size(113, 17)
                  .ReadOnly()
                  .Spoken("Status"),
              Control(Memo, "NewUserPublicKey", "NewUserPublicKey")
                  .At(152, 112)
                  .Size(225, 17)
                  .ReadOnly()
                  .Spoken("New public key"),
              Control(Button, "Button2", "Save New Account").At(72, 160).Size(115, 25),
              Control(Button, "Button3", "OK").At(288, 160).Size(75, 25),
              Control(Button, "Button4", "Cancel").At(392, 160).Size(75, 25),
          },
      .menu = {},
  };
  return layout;
}

TForm2::TForm2()
    : Form(Layout()),
      NewUserName(Controls().Get<Edit>("NewUserName")),
      Status(Controls().Get<Memo>("Status")),
      NewUserPublicKey(Controls().Get<Memo>("NewUserPublicKey")) {
  OnClick("Button1", &TForm2::Button1Click);
  OnClick("Button2", &TForm2::Button2Click);
  OnClick("Button3", &TForm2::Button3Click);
  OnClick("Button4", &TForm2::Button4Click);
}

// "Generate New Key"
void TForm2::Button1Click() {
  NewUserPublicKey->SetText("");
  Status->SetText("Generating...");
  MessageBox::Show(ToDisplay(kGenerationNotice), ToDisplay("Generate New Key"));
  GenerateKey(key_clock_, KeyProgress{
                              .passStarted = [this] { AppendAndShow(Status, ">"); },
                              .digitDecided =
                                  [this](char digit) {
                                    AppendAndShow(NewUserPublicKey, std::string(1, digit));
                                  },
                          });
  Status->SetText("Complete.");
}

// "Save New Account"
void TForm2::Button2Click() {
  const std::string screen_name = NewUserName->Text();
  AccountName(screen_name);  // a screen name that gives no file name is refused here
  if (NewUserPublicKey->Text() == NewUserPublicKey->InitialText()) {
    MessageBox::Show(ToDisplay("You must first GENERATE NEW KEY"), ToDisplay("Error"));
    return;
  }
  const std::string saved_as = SaveAccount(screen_name, NewUserPublicKey->Text());
  MessageBox::Show(ToDisplay(saved_as), ToDisplay("FILE SAVED AS"));
}

// "OK"
void TForm2::Button3Click() { Close(); }

// "Cancel"
void TForm2::Button4Click() { Close(); }

// Generation keeps the event loop waiting, so the box is painted at once to show its progress.
void TForm2::AppendAndShow(Memo* box, std::string_view bytes) {
  box->SetText(box->Text() + std::string(bytes));
  // The latest mark stays in sight when the marks run past the box's one line.
  box->MoveCaretToEnd();
  box->repaint();
}

}  // namespace quillnet::ui
