/*
 * Makes a new key and stores it with a screen name in an account file. Generating writes the
 * digits into the new-key box one at a time, and saving reads them back from there, so that box's
 * text is the only link between the two steps. A key has to be generated before an account can be
 * saved. Errors raised while checking the name or writing the file are not caught here and leave
 * the click handler.
 */
#include "forms/create_account_window.h"

#include <QGroupBox>
#include <string_view>

#include "core/files/account_file.h"
#include "generated/texts.h"
#include "platform/message_box.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

constexpr std::string_view kGenerationNotice = texts::Named(texts::kNoticesEntries, "generation");
constexpr std::string_view kNoKeyNotice = texts::Named(texts::kNoticesEntries, "no-key");

// Each constant carries the control's type beside its name, so the layout and the constructor's
// lookups cannot disagree on either.
constexpr ControlName<QGroupBox> kNewAccountGroup{"GroupBox1"};
constexpr ControlName<Edit> kScreenNameBox{"NewUserName"};
constexpr ControlName<Memo> kProgressBox{"Status"};
constexpr ControlName<Memo> kNewKeyBox{"NewUserPublicKey"};
constexpr ControlName<QPushButton> kGenerateButton{"Button1"};
constexpr ControlName<QPushButton> kSaveButton{"Button2"};

}  // namespace

const FormLayout& CreateAccountWindow::Layout() {
  using enum ControlKind;
  // Built on the first call and kept until the program ends, so the reference returned stays
  // valid.
  static const FormLayout layout{
      .name = "Form2",
      .caption = "Add Account",
      .client_width = 487,
      .client_height = 193,
      .main_window = false,
      .controls =
          {
              Control(kNewAccountGroup, "Create A New Account").At(8, 40).Size(473, 105),
              Control(Label, "Label1", "Enter Screen Name (no spaces)")
                  .In(kNewAccountGroup)
                  .At(56, 24)
                  .Names(kScreenNameBox),
              Control(kScreenNameBox, "NewUserName").In(kNewAccountGroup).At(216, 16).Size(217, 21),
              Control(kGenerateButton, "Generate New Key")
                  .In(kNewAccountGroup)
                  .At(136, 40)
                  .Size(113, 25)
                  .Default(),
              Control(kProgressBox, "Status")
                  .In(kNewAccountGroup)
                  .At(264, 48)
                  .Size(113, 17)
                  .ReadOnly()
                  .Spoken("Status"),
              Control(kNewKeyBox, "NewUserPublicKey")
                  .At(152, 112)
                  .Size(225, 17)
                  .ReadOnly()
                  .Spoken("New public key"),
              Control(kSaveButton, "Save New Account").At(72, 160).Size(115, 25),
              Control(Button, "Button3", "OK").At(288, 160).Size(75, 25).ClosesWindow(),
              Control(Button, "Button4", "Cancel").At(392, 160).Size(75, 25).ClosesWindow(),
          },
      .menu = {},
  };
  return layout;
}

CreateAccountWindow::CreateAccountWindow()
    : Form(Layout()),
      screen_name_box_(Controls().Get(kScreenNameBox)),
      progress_box_(Controls().Get(kProgressBox)),
      new_key_box_(Controls().Get(kNewKeyBox)),
      generate_button_(Controls().Get(kGenerateButton)),
      save_button_(Controls().Get(kSaveButton)) {
  OnClick(generate_button_, &CreateAccountWindow::OnGenerateKeyClicked);
  OnClick(save_button_, &CreateAccountWindow::OnSaveAccountClicked);
}

void CreateAccountWindow::OnGenerateKeyClicked() {
  // The callbacks below append to this box, so its initial text or an earlier key must go first.
  new_key_box_->SetText("");
  progress_box_->SetText("Generating...");
  // Once the notice is read, the focus moves on from the button to the box that shows the
  // progress, the next control of the tab order.
  MessageBox::Show(ToDisplay(kGenerationNotice), ToDisplay("Generate New Key"),
                   MessageBox::Icon::None, progress_box_);
  // The key comes back only through digitDecided, digit by digit; nothing is taken from the call
  // itself. Each pass adds one mark to the progress box, so three passes show three.
  GenerateKey(key_clock_, KeyProgress{
                              .passStarted = [this] { AppendAndShowNow(*progress_box_, ">"); },
                              .digitDecided =
                                  [this](char digit) {
                                    // The count comes first: with the arguments swapped, the digit
                                    // '0' would ask for 48 characters of code 1.
                                    AppendAndShowNow(*new_key_box_, std::string(1, digit));
                                  },
                          });
  // Replaces the pass marks, and is reached only when generation ended without an error.
  progress_box_->SetText("Complete.");
}

void CreateAccountWindow::OnSaveAccountClicked() {
  const std::string screen_name = screen_name_box_->Text();
  // Called only for the error it raises, its result being dropped; a bad name is thus reported
  // before a missing key.
  AccountName(screen_name);  // a screen name that gives no file name is refused here
  // Until a key is generated the box shows the text the layout gave it, not an empty one, so the
  // comparison is with that text.
  if (new_key_box_->Text() == new_key_box_->InitialText()) {
    MessageBox::Show(ToDisplay(kNoKeyNotice), ToDisplay("Error"));
    return;
  }
  const std::string saved_as = SaveAccount(screen_name, new_key_box_->Text());
  MessageBox::Show(ToDisplay(saved_as), ToDisplay("FILE SAVED AS"));
}

}  // namespace quillnet::ui
