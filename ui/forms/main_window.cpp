/*
 * Runs the main window: scrambles and restores messages, fills in a correspondent from the address
 * book, shows the loaded account and opens the other windows. Encrypting and decrypting both take
 * their key from a box, pass it through one check, then put the result in the output box and the
 * outcome in the status line. A name given in the remote name box is looked up in the book, and a
 * match fills the key box. That match is also kept, so that a later status line can name the
 * correspondent as long as the boxes still agree with it.
 */
#include "forms/main_window.h"

#include <QByteArray>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/address_book.h"
#include "core/keys/key_check.h"
#include "core/message/display_codec.h"
#include "core/pipeline.h"
#include "forms/about_window.h"
#include "forms/add_entry_window.h"
#include "forms/correspondent_completer.h"
#include "forms/create_account_window.h"
#include "forms/load_account_window.h"
#include "forms/online_help_window.h"
#include "forms/view_address_book_window.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/single_byte_text.h"
#include "platform/user_settings.h"

namespace quillnet::ui {
namespace {

constexpr ControlName<QGroupBox> kPersonalGroup{"GroupBox1"};
constexpr ControlName<Memo> kScreenNameBox{"UserName"};
constexpr ControlName<Memo> kPublicKeyBox{"UserPublicKey"};
constexpr ControlName<QPushButton> kCopyKeyButton{"CopyKeyButton"};
constexpr ControlName<Memo> kCorrespondentNameBox{"RemoteName"};
constexpr ControlName<Memo> kCorrespondentKeyBox{"RemotePublicKey"};
constexpr ControlName<Memo> kStatusLine{"StatusInformation"};
constexpr ControlName<Memo> kInputBox{"InputBox"};
constexpr ControlName<QPushButton> kEncryptButton{"EncryptButton"};
constexpr ControlName<QPushButton> kDecryptButton{"DecryptButton"};
constexpr ControlName<Memo> kOutputBox{"OutputBox"};
constexpr ControlName<QPushButton> kCopyOutputButton{"CopyOutputButton"};

// These names serve three times: for the item itself, as the parent of the items below it, and for
// the constructor's lookups.
constexpr MenuItemName kQuillnetMenu{"Quillnet1"};
constexpr MenuItemName kPersonalMenu{"Help1"};
constexpr MenuItemName kLoadAccountItem{"EnterNewPersonalData1"};
constexpr MenuItemName kCreateAccountItem{"Delete1"};
constexpr MenuItemName kMailSafeOutputItem{"MailSafeOutput1"};
constexpr MenuItemName kExitItem{"Exit1"};
constexpr MenuItemName kAddressBookMenu{"AddressBook1"};
constexpr MenuItemName kAddEntryItem{"AddEntry1"};
constexpr MenuItemName kViewBookItem{"ViewBook1"};
constexpr MenuItemName kHelpMenu{"Help2"};
constexpr MenuItemName kOnlineHelpItem{"Contents1"};
constexpr MenuItemName kAboutItem{"About1"};

// The name under which the choice is both read at start-up and written on a change; under another
// name, choices already stored would no longer be found.
const QString kMailSafeOutputSetting = QStringLiteral("MailSafeOutput");

// The length is passed along, so a zero byte inside a message does not cut it short.
QString FromUtf8(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string Utf8Of(const QString& text) {
  const QByteArray utf8 = ToUtf8Text(text);
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace

const FormLayout& MainWindow::Layout() {
  using enum ControlKind;
  // Follows gives the share of the window's growth that each edge moves by; an edge left out stays
  // put. When the window grows 100 wider, the screen name box goes from 161 to 211 and the remote
  // name box shifts by 50 and goes from 177 to 227. When it grows 40 higher, the input box goes
  // from 33 to 53, and the output box moves down 20 and goes from 129 to 149, so the gap between
  // them stays 15. The shares along a row or column must keep adding up, or controls would
  // overlap.
  static const FormLayout layout{
      .name = "Form1",
      .caption = "Quillnet",
      .client_width = 538,
      .client_height = 405,
      .main_window = true,
      .controls =
          {
              Control(Image, "Image1").At(12, 5).Size(517, 92).Spoken("Quillnet banner"),
              Control(kPersonalGroup, "Personal Information")
                  .At(8, 104)
                  .Size(529, 89)
                  .Follows({.right = 1}),
              Control(Label, "Label1", "User Public Key")
                  .In(kPersonalGroup)
                  .At(48, 16)
                  .Names(kPublicKeyBox),
              Control(Label, "Label2", "User Screen Name")
                  .In(kPersonalGroup)
                  .At(32, 40)
                  .Names(kScreenNameBox),
              Control(Label, "Label3", "Remote ")
                  .In(kPersonalGroup)
                  .At(304, 40)
                  .Names(kCorrespondentNameBox)
                  .Follows({.left = 0.5, .right = 0.5}),
              Control(Label, "Label4", "Remote Public Key")
                  .In(kPersonalGroup)
                  .At(32, 64)
                  .Names(kCorrespondentKeyBox),
              // The two names share the row and what it grows by.
              Control(kScreenNameBox, "UserName")
                  .In(kPersonalGroup)
                  .At(128, 40)
                  .Size(161, 17)
                  .ReadOnly()
                  .Follows({.right = 0.5}),
              Control(kCorrespondentNameBox, "RemoteName")
                  .In(kPersonalGroup)
                  .At(344, 40)
                  .Size(177, 17)
                  .Follows({.left = 0.5, .right = 1}),
              // The key box leaves room at its end for its Copy button, which comes after it
              // from the keyboard.
              Control(kPublicKeyBox, "UserPublicKey")
                  .In(kPersonalGroup)
                  .At(128, 16)
                  .Size(348, 17)
                  .ReadOnly()
                  .Follows({.right = 1}),
              Control(kCopyKeyButton, "Copy")
                  .In(kPersonalGroup)
                  .At(480, 15)
                  .Size(41, 19)
                  .Spoken("Copy User Public Key")
                  .Follows({.left = 1, .right = 1}),
              Control(kCorrespondentKeyBox, "RemotePublicKey")
                  .In(kPersonalGroup)
                  .At(128, 64)
                  .Size(393, 17)
                  .Follows({.right = 1}),
              Control(kStatusLine, "StatusInformation")
                  .At(8, 200)
                  .Size(521, 17)
                  .ReadOnly()
                  .Spoken("Status")
                  .Follows({.right = 1}),
              // The message and its result share the height the window grows by; the buttons
              // stay beside the message's end.
              Control(kInputBox, "InputBox")
                  .At(8, 224)
                  .Size(273, 33)
                  .Spoken("Input")
                  .CtrlReturnPresses(kEncryptButton)
                  .Follows({.right = 1, .bottom = 0.5}),
              Control(kEncryptButton, "Encrypt")
                  .At(320, 232)
                  .Size(75, 25)
                  .Follows({.left = 1, .top = 0.5, .right = 1, .bottom = 0.5}),
              Control(kDecryptButton, "Decrypt")
                  .At(424, 232)
                  .Size(75, 25)
                  .Follows({.left = 1, .top = 0.5, .right = 1, .bottom = 0.5}),
              // The result leaves room at its top right for its Copy button.
              Control(kOutputBox, "OutputBox")
                  .At(8, 272)
                  .Size(474, 129)
                  .ReadOnly()
                  .ScrollBar()
                  .Spoken("Output")
                  .Follows({.top = 0.5, .right = 1, .bottom = 1}),
              Control(kCopyOutputButton, "Copy")
                  .At(488, 272)
                  .Size(41, 25)
                  .Spoken("Copy output")
                  .Follows({.left = 1, .top = 0.5, .right = 1, .bottom = 0.5}),
          },
      .menu =
          {
              {.name = kQuillnetMenu.name, .caption = "Quillnet", .parent = "", .access_key = 'Q'},
              {.name = kPersonalMenu.name,
               .caption = "Personal Information",
               .parent = kQuillnetMenu.name,
               .access_key = 'P'},
              {.name = kLoadAccountItem.name,
               .caption = "Load Personal Account",
               .parent = kPersonalMenu.name,
               .access_key = 'L'},
              {.name = kCreateAccountItem.name,
               .caption = "Create A New Account",
               .parent = kPersonalMenu.name,
               .access_key = 'C'},
              {.name = kMailSafeOutputItem.name,
               .caption = "Mail-Safe Output",
               .parent = kQuillnetMenu.name,
               .checkable = true,
               .access_key = 'M'},
              {.name = kExitItem.name,
               .caption = "Exit",
               .parent = kQuillnetMenu.name,
               .access_key = 'x'},
              {.name = kAddressBookMenu.name,
               .caption = "Address Book",
               .parent = "",
               .access_key = 'A'},
              {.name = kAddEntryItem.name,
               .caption = "Add Entry",
               .parent = kAddressBookMenu.name,
               .access_key = 'A'},
              {.name = kViewBookItem.name,
               .caption = "View Book",
               .parent = kAddressBookMenu.name,
               .access_key = 'V'},
              {.name = kHelpMenu.name, .caption = "Help", .parent = "", .access_key = 'H'},
              {.name = kOnlineHelpItem.name,
               .caption = "Online Help",
               .parent = kHelpMenu.name,
               .access_key = 'O'},
              {.name = kAboutItem.name,
               .caption = "About",
               .parent = kHelpMenu.name,
               .access_key = 'A'},
          },
  };
  return layout;
}

// Members are set up in the order of their declaration, so the remote name box must be declared
// before the completer that is given it.
MainWindow::MainWindow(const Windows& windows)
    : Form(Layout()),
      screen_name_box_(Controls().Get(kScreenNameBox)),
      public_key_box_(Controls().Get(kPublicKeyBox)),
      copy_key_button_(Controls().Get(kCopyKeyButton)),
      correspondent_name_box_(Controls().Get(kCorrespondentNameBox)),
      correspondent_key_box_(Controls().Get(kCorrespondentKeyBox)),
      status_line_(Controls().Get(kStatusLine)),
      input_box_(Controls().Get(kInputBox)),
      encrypt_button_(Controls().Get(kEncryptButton)),
      decrypt_button_(Controls().Get(kDecryptButton)),
      output_box_(Controls().Get(kOutputBox)),
      copy_output_button_(Controls().Get(kCopyOutputButton)),
      mail_safe_output_item_(MenuItem(kMailSafeOutputItem)),
      windows_(windows),
      remote_names_(
          new CorrespondentCompleter(correspondent_name_box_, [this](const QString& name) {
            // The completer calls this from its event filter or a signal of its list, not through
            // OnClick, and the lookup can throw, so it is run through RunHandler. The inner lambda
            // holds the name by reference and must have run by the time this call returns.
            Application::RunHandler([this, &name] { OnRemoteNameGiven(name); });
          })) {
  // Mail-safe output unless the user chose otherwise: the block survives mail and knows its key.
  mail_safe_output_item_->setChecked(ReadUserChoice(kMailSafeOutputSetting, true));
  // Handlers are connected after the stored mail-safe choice has been set, so setting it cannot
  // come back as a new choice to be written.
  OnClick(encrypt_button_, &MainWindow::OnEncryptClicked);
  OnClick(decrypt_button_, &MainWindow::OnDecryptClicked);
  OnClick(copy_output_button_, &MainWindow::OnCopyOutputClicked);
  OnClick(copy_key_button_, &MainWindow::OnCopyKeyClicked);
  OnClick(MenuItem(kLoadAccountItem), &MainWindow::OnLoadAccountChosen);
  OnClick(MenuItem(kCreateAccountItem), &MainWindow::OnCreateAccountChosen);
  OnClick(mail_safe_output_item_, &MainWindow::OnMailSafeOutputChosen);
  OnClick(MenuItem(kExitItem), &MainWindow::OnExitChosen);
  OnClick(MenuItem(kAddEntryItem), &MainWindow::OnAddEntryChosen);
  OnClick(MenuItem(kViewBookItem), &MainWindow::OnViewBookChosen);
  OnClick(MenuItem(kOnlineHelpItem), &MainWindow::OnOnlineHelpChosen);
  OnClick(MenuItem(kAboutItem), &MainWindow::OnAboutChosen);
}

// Gives the key in the box, ready for use, in one of three ways. A good key is returned at once; a
// key with a problem is returned only if the user answers Yes to the question, and otherwise
// nothing is returned; a box with no key raises an error that ends with what_to_do. The caller
// need only stop on an empty result, as the status line already says why.
std::optional<std::string> MainWindow::KeyToUse(const Memo& box, const char* what_to_do,
                                                const char* question) {
  const std::string key = box.Text();
  // The key is read once, so what is checked is also what is returned, even though a question may
  // be asked in between.
  const KeyCheck check = CheckKey(key);
  if (check.ok()) return key;
  const std::string problem = KeyProblemMessage(box.objectName().toStdString(), check);
  // With no key there is nothing to go ahead with, so the user is told what to do instead of being
  // asked.
  if (check.verdict == KeyCheck::Verdict::kNoKey) {
    ShowStatus(problem + "; nothing was done.");
    throw Error(problem + ". " + what_to_do);
  }
  // Stands in the status line while the question is open. A No adds that nothing was done; after a
  // Yes the caller's own outcome replaces it.
  ShowStatus(problem + ".");
  if (!MessageBox::Ask(FromUtf8(problem + ".\n\n" + question), QStringLiteral("Quillnet"))) {
    ShowStatus(problem + "; nothing was done.");
    return std::nullopt;
  }
  // Returned just as the box holds it, neither trimmed nor padded here.
  return key;
}

// The completer goes first: the box it watches loses the focus while the window's widgets are
// destroyed, and it must not hand a name to a window that is no longer whole.
MainWindow::~MainWindow() { delete remote_names_; }

// Takes UTF-8, whereas names from the address book and accounts are single-byte text; the callers
// put those through BytesToDisplay first, or accented letters would come out wrong.
void MainWindow::ShowStatus(const std::string& utf8) { status_line_->setPlainText(FromUtf8(utf8)); }

// The message, in any language, scrambled for the correspondent whose key RemotePublicKey holds.
void MainWindow::OnEncryptClicked() {
  const std::optional<std::string> key = KeyToUse(
      *correspondent_key_box_, "Paste your correspondent's key of 32 digits of 0 and 1 there.",
      "Scramble with it all the same, as Quillnet has always read such a key?");
  // After a No the output box keeps what it held.
  if (!key) return;
  // Read once, so the form used and the form named in the status line are the same.
  const bool mail_safe = mail_safe_output_item_->isChecked();
  output_box_->setPlainText(
      FromUtf8(Scramble(Utf8Of(input_box_->toPlainText()), *key,
                        mail_safe ? ScrambledForm::kMailSafe : ScrambledForm::kClassic)));
  // Only the wording of the status line depends on this; the key alone decides how the message is
  // scrambled.
  const std::string whom = CorrespondentOfKey(*key);
  ShowStatus(mail_safe ? "Scrambled" + whom + ", mail-safe."
                       : "Scrambled" + whom + " in the classic form.");
}

// Gives " for " and the name, or an empty string, to be set right after "Scrambled": "Scrambled
// for river9, mail-safe." or "Scrambled, mail-safe." The name is given only while the key used and
// the name box both still match the last lookup. Either box can be edited after it, and the status
// line would then name someone whose key was not used.
std::string MainWindow::CorrespondentOfKey(const std::string& key) const {
  if (!correspondent_ || key != correspondent_->key ||
      remote_names_->Text() != ToDisplay(correspondent_->name)) {
    return "";
  }
  return " for " + BytesToDisplay(correspondent_->name);
}

// Called when the user picks a name, presses Return or leaves the changed box. A name that is
// empty or cannot be turned into the book's single-byte text is passed over without a message,
// since the user may still be typing or may mean to paste a key by hand.
void MainWindow::OnRemoteNameGiven(const QString& name) {
  std::string screen_name;
  try {
    screen_name = FromDisplay(name);
  } catch (const TextEncodingError&) {
    return;  // a name the book cannot hold
  }
  // The result is not needed: a name that is not in the book leaves the window as it was.
  if (!screen_name.empty()) ChooseCorrespondent(screen_name);
}

// Looks the name up and, when it is found, fills the boxes, remembers the choice and returns true.
// It returns false, with the boxes, the status line and the remembered choice unchanged, when the
// book has no such entry or does not exist. Other read errors go on to the caller, so a damaged
// book is not taken for an empty one.
bool MainWindow::ChooseCorrespondent(const std::string& screen_name) {
  std::optional<Correspondent> found;
  try {
    found = FindCorrespondent(screen_name);
  } catch (const IoError& e) {
    if (e.code() == IoError::kFileNotFound) return false;  // no book, so no such entry
    throw;
  }
  if (!found) return false;
  // The box can hold less than the name given: with "riv" typed and "river9" the only match,
  // Return hands over "river9", which is written out here. When the texts agree the box is left
  // alone, and with it the user's caret. The completer notes the box's text again after the
  // handler, so the name written here is not handed over a second time when the focus leaves.
  if (remote_names_->Text() != ToDisplay(screen_name)) {
    correspondent_name_box_->SetText(screen_name);
    correspondent_name_box_->MoveCaretToEnd();
  }
  correspondent_key_box_->SetText(found->key);
  // A copy of the name and key as looked up, which CorrespondentOfKey later compares with the key
  // used and the name box.
  correspondent_ = Chosen{screen_name, found->key};
  const std::string shown = BytesToDisplay(screen_name);
  // One name can stand in the book more than once. With three entries the line reads
  // "Correspondent river9: the last of 3 entries.", which tells the user which key was put in the
  // box.
  ShowStatus(found->entries > 1 ? "Correspondent " + shown + ": the last of " +
                                      std::to_string(found->entries) + " entries."
                                : "Correspondent " + shown + ".");
  return true;
}

// The input box holds a mail-safe block, wherever it stands in a pasted e-mail and whatever mail
// did to it, or the classic form of the scrambled bytes: restored exactly, or refused.
void MainWindow::OnDecryptClicked() {
  // Restoring takes the user's own key, from the box that loading an account fills, and not the
  // correspondent's key that encrypting uses.
  const std::optional<std::string> key =
      KeyToUse(*public_key_box_,
               "Load your account first: Quillnet > Personal Information > Load Personal Account.",
               "Restore with it all the same, as Quillnet has always read such a key?");
  if (!key) return;
  // Declared outside the try block because the result is shown after it.
  Restored restored;
  try {
    restored = Restore(Utf8Of(input_box_->toPlainText()), *key, "UserPublicKey");
  } catch (const Error&) {
    // No message at all rather than a wrong one beside the error.
    output_box_->SetText("");
    // Set before the error goes on, so the window already agrees with it when it is reported.
    ShowStatus("Nothing restored.");
    // Passes on the same error object, so a more special type than Error is kept.
    throw;
  }
  output_box_->setPlainText(FromUtf8(restored.message));
  // The first case that fits wins: a warning takes the place of the line about the form, and a
  // confirmed key is mentioned only for a mail-safe block.
  ShowStatus(!restored.warning.empty() ? WithFullStop(restored.warning)
             : restored.form == ScrambledForm::kMailSafe
                 ? (restored.key_confirmed ? "Restored from a mail-safe block; the key matches."
                                           : "Restored from a mail-safe block.")
                 : "Restored from the classic form.");
}

// The whole of a box's text on the clipboard, in one press; an empty box leaves the clipboard
// as it was.
void MainWindow::CopyToClipboard(const Memo& box, const char* copied, const char* nothing) {
  // Taken as Qt text and not through Text(), so a message in any language reaches the clipboard
  // without passing through the single-byte form.
  const QString text = box.toPlainText();
  // The status line still answers the press, so an empty box does not look like a dead button.
  if (text.isEmpty()) {
    ShowStatus(nothing);
    return;
  }
  QGuiApplication::clipboard()->setText(text);
  ShowStatus(copied);
}

void MainWindow::OnCopyOutputClicked() {
  CopyToClipboard(*output_box_, "Output copied.", "No output to copy.");
}

void MainWindow::OnCopyKeyClicked() {
  CopyToClipboard(*public_key_box_, "Key copied.", "No key to copy.");
}

void MainWindow::OnMailSafeOutputChosen() {
  // Written at each change and not on exit. Encrypting looks at the menu item itself, so the new
  // choice counts from the next message on.
  WriteUserChoice(kMailSafeOutputSetting, mail_safe_output_item_->isChecked());
}

void MainWindow::OnLoadAccountChosen() {
  // Closing the window without loading gives no account, and then the boxes and the status line
  // stay as they are.
  if (const auto account = windows_.Get<LoadAccountWindow>()->Ask()) {
    ShowAccount(*account);
    ShowStatus(BytesToDisplay(account->name) + " loaded.");
  }
}

// The key box is more than a display: OnDecryptClicked reads its key from there, so showing
// another account also changes the key that messages are restored with.
void MainWindow::ShowAccount(const LoadedAccount& account) {
  public_key_box_->SetText(account.key);
  screen_name_box_->SetText(account.name);
}

// Nothing comes back from this window, so a new account does not appear in the boxes here until
// the user loads it.
void MainWindow::OnCreateAccountChosen() { windows_.Get<CreateAccountWindow>()->ShowModal(); }

void MainWindow::OnExitChosen() { Close(); }

void MainWindow::OnAddEntryChosen() { windows_.Get<AddEntryWindow>()->ShowModal(); }

void MainWindow::OnViewBookChosen() { windows_.Get<ViewAddressBookWindow>()->ShowModal(); }

void MainWindow::OnOnlineHelpChosen() { windows_.Get<OnlineHelpWindow>()->ShowModal(); }

void MainWindow::OnAboutChosen() { windows_.Get<AboutWindow>()->ShowModal(); }

}  // namespace quillnet::ui
