#include "forms/create_account_window.h"

#include <string_view>

#include "core/files/account_file.h"
#include "generated/texts.h"
#include "platform/message_box.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

constexpr std::string_view kGenerationNotice = texts::Named(texts::kNoticesEntries, "generation");
constexpr std::string_view kNoKeyNotice = texts::Named(texts::kNoticesEntries, "no-key");

}  // namespace

const FormLayout& CreateAccountWindow::Layout() {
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
                  .Size(113, 25)
                  .Default(),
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
              Control(Button, "Button3", "OK").At(288, 160).Size(75, 25).ClosesWindow(),
              Control(Button, "Button4", "Cancel").At(392, 160).Size(75, 25).ClosesWindow(),
          },
      .menu = {},
  };
  return layout;
}

CreateAccountWindow::CreateAccountWindow()
    : Form(Layout()),
      NewUserName(Controls().Get<Edit>("NewUserName")),
      Status(Controls().Get<Memo>("Status")),
      NewUserPublicKey(Controls().Get<Memo>("NewUserPublicKey")) {
  OnClick("Button1", &CreateAccountWindow::OnGenerateKeyClicked);
  OnClick("Button2", &CreateAccountWindow::OnSaveAccountClicked);
}

void CreateAccountWindow::OnGenerateKeyClicked() {
  NewUserPublicKey->SetText("");
  Status->SetText("Generating...");
  // Once the notice is read, the focus moves on from the button to the box that shows the
  // progress, the next control of the tab order.
  MessageBox::Show(ToDisplay(kGenerationNotice), ToDisplay("Generate New Key"),
                   MessageBox::Icon::None, Status);
  GenerateKey(key_clock_, KeyProgress{
                              .passStarted = [this] { AppendAndShowNow(*Status, ">"); },
                              .digitDecided =
                                  [this](char digit) {
                                    AppendAndShowNow(*NewUserPublicKey, std::string(1, digit));
                                  },
                          });
  Status->SetText("Complete.");
}

void CreateAccountWindow::OnSaveAccountClicked() {
  const std::string screen_name = NewUserName->Text();
  AccountName(screen_name);  // a screen name that gives no file name is refused here
  if (NewUserPublicKey->Text() == NewUserPublicKey->InitialText()) {
    MessageBox::Show(ToDisplay(kNoKeyNotice), ToDisplay("Error"));
    return;
  }
  const std::string saved_as = SaveAccount(screen_name, NewUserPublicKey->Text());
  MessageBox::Show(ToDisplay(saved_as), ToDisplay("FILE SAVED AS"));
}

}  // namespace quillnet::ui
