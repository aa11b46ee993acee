#include "forms/main_window.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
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

const QString kMailSafeOutputSetting = QStringLiteral("MailSafeOutput");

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
  static const FormLayout layout{
      .name = "Form1",
      .caption = "Quillnet",
      .client_width = 538,
      .client_height = 405,
      .main_window = true,
      .controls =
          {
              Control(Image, "Image1").At(12, 5).Size(517, 92).Spoken("Quillnet banner"),
              Control(GroupBox, "GroupBox1", "Personal Information")
                  .At(8, 104)
                  .Size(529, 89)
                  .Follows({.right = 1}),
              Control(Label, "Label1", "User Public Key")
                  .In("GroupBox1")
                  .At(48, 16)
                  .Names("UserPublicKey"),
              Control(Label, "Label2", "User Screen Name")
                  .In("GroupBox1")
                  .At(32, 40)
                  .Names("UserName"),
              Control(Label, "Label3", "Remote ")
                  .In("GroupBox1")
                  .At(304, 40)
                  .Names("RemoteName")
                  .Follows({.left = 0.5, .right = 0.5}),
              Control(Label, "Label4", "Remote Public Key")
                  .In("GroupBox1")
                  .At(32, 64)
                  .Names("RemotePublicKey"),
              // The two names share the row and what it grows by.
              Control(Memo, "UserName", "UserName")
                  .In("GroupBox1")
                  .At(128, 40)
                  .Size(161, 17)
                  .ReadOnly()
                  .Follows({.right = 0.5}),
              Control(Memo, "RemoteName", "RemoteName")
                  .In("GroupBox1")
                  .At(344, 40)
                  .Size(177, 17)
                  .Follows({.left = 0.5, .right = 1}),
              // The key box leaves room at its end for its Copy button, which comes after it
              // from the keyboard.
              Control(Memo, "UserPublicKey", "UserPublicKey")
                  .In("GroupBox1")
                  .At(128, 16)
                  .Size(348, 17)
                  .ReadOnly()
                  .Follows({.right = 1}),
              Control(Button, "CopyKeyButton", "Copy")
                  .In("GroupBox1")
                  .At(480, 15)
                  .Size(41, 19)
                  .Spoken("Copy User Public Key")
                  .Follows({.left = 1, .right = 1}),
              Control(Memo, "RemotePublicKey", "RemotePublicKey")
                  .In("GroupBox1")
                  .At(128, 64)
                  .Size(393, 17)
                  .Follows({.right = 1}),
              Control(Memo, "StatusInformation", "StatusInformation")
                  .At(8, 200)
                  .Size(521, 17)
                  .ReadOnly()
                  .Spoken("Status")
                  .Follows({.right = 1}),
              // The message and its result share the height the window grows by; the buttons
              // stay beside the message's end.
              Control(Memo, "InputBox", "InputBox")
                  .At(8, 224)
                  .Size(273, 33)
                  .Spoken("Input")
                  .CtrlReturnPresses("EncryptButton")
                  .Follows({.right = 1, .bottom = 0.5}),
              Control(Button, "EncryptButton", "Encrypt")
                  .At(320, 232)
                  .Size(75, 25)
                  .Follows({.left = 1, .top = 0.5, .right = 1, .bottom = 0.5}),
              Control(Button, "DecryptButton", "Decrypt")
                  .At(424, 232)
                  .Size(75, 25)
                  .Follows({.left = 1, .top = 0.5, .right = 1, .bottom = 0.5}),
              // The result leaves room at its top right for its Copy button.
              Control(Memo, "OutputBox", "OutputBox")
                  .At(8, 272)
                  .Size(474, 129)
                  .ReadOnly()
                  .ScrollBar()
                  .Spoken("Output")
                  .Follows({.top = 0.5, .right = 1, .bottom = 1}),
              Control(Button, "CopyOutputButton", "Copy")
                  .At(488, 272)
                  .Size(41, 25)
                  .Spoken("Copy output")
                  .Follows({.left = 1, .top = 0.5, .right = 1, .bottom = 0.5}),
          },
      .menu =
          {
              {.name = "Quillnet1", .caption = "Quillnet", .parent = "", .access_key = 'Q'},
              {.name = "Help1",
               .caption = "Personal Information",
               .parent = "Quillnet1",
               .access_key = 'P'},
              {.name = "EnterNewPersonalData1",
               .caption = "Load Personal Account",
               .parent = "Help1",
               .access_key = 'L'},
              {.name = "Delete1",
               .caption = "Create A New Account",
               .parent = "Help1",
               .access_key = 'C'},
              {.name = "MailSafeOutput1",
               .caption = "Mail-Safe Output",
               .parent = "Quillnet1",
               .checkable = true,
               .access_key = 'M'},
              {.name = "Exit1", .caption = "Exit", .parent = "Quillnet1", .access_key = 'x'},
              {.name = "AddressBook1", .caption = "Address Book", .parent = "", .access_key = 'A'},
              {.name = "AddEntry1",
               .caption = "Add Entry",
               .parent = "AddressBook1",
               .access_key = 'A'},
              {.name = "ViewBook1",
               .caption = "View Book",
               .parent = "AddressBook1",
               .access_key = 'V'},
              {.name = "Help2", .caption = "Help", .parent = "", .access_key = 'H'},
              {.name = "Contents1", .caption = "Online Help", .parent = "Help2", .access_key = 'O'},
              {.name = "About1", .caption = "About", .parent = "Help2", .access_key = 'A'},
          },
  };
  return layout;
}

MainWindow::MainWindow(const Windows& windows)
    : Form(Layout()),
      UserName(Controls().Get<Memo>("UserName")),
      UserPublicKey(Controls().Get<Memo>("UserPublicKey")),
      RemoteName(Controls().Get<Memo>("RemoteName")),
      RemotePublicKey(Controls().Get<Memo>("RemotePublicKey")),
      InputBox(Controls().Get<Memo>("InputBox")),
      OutputBox(Controls().Get<Memo>("OutputBox")),
      MailSafeOutput1(MenuItem("MailSafeOutput1")),
      windows_(windows),
      remote_names_(new CorrespondentCompleter(RemoteName, [this](const QString& name) {
        Application::RunHandler([this, &name] { OnRemoteNameGiven(name); });
      })) {
  // Mail-safe output unless the user chose otherwise: the block survives mail and knows its key.
  MailSafeOutput1->setChecked(ReadUserChoice(kMailSafeOutputSetting, true));
  OnClick("EncryptButton", &MainWindow::OnEncryptClicked);
  OnClick("DecryptButton", &MainWindow::OnDecryptClicked);
  OnClick("CopyOutputButton", &MainWindow::OnCopyOutputClicked);
  OnClick("CopyKeyButton", &MainWindow::OnCopyKeyClicked);
  OnClick("EnterNewPersonalData1", &MainWindow::OnLoadPersonalAccountChosen);
  OnClick("Delete1", &MainWindow::OnCreateAccountChosen);
  OnClick("MailSafeOutput1", &MainWindow::OnMailSafeOutputChosen);
  OnClick("Exit1", &MainWindow::OnExitChosen);
  OnClick("AddEntry1", &MainWindow::OnAddEntryChosen);
  OnClick("ViewBook1", &MainWindow::OnViewBookChosen);
  OnClick("Contents1", &MainWindow::OnOnlineHelpChosen);
  OnClick("About1", &MainWindow::OnAboutChosen);
}

std::optional<std::string> MainWindow::KeyToUse(const Memo& box, const char* what_to_do,
                                                const char* question) {
  const std::string key = box.Text();
  const KeyCheck check = CheckKey(key);
  if (check.ok()) return key;
  const std::string problem = KeyProblemMessage(box.objectName().toStdString(), check);
  if (check.verdict == KeyCheck::Verdict::kNoKey) {
    ShowStatus(problem + "; nothing was done.");
    throw Error(problem + ". " + what_to_do);
  }
  ShowStatus(problem + ".");
  if (!MessageBox::Ask(FromUtf8(problem + ".\n\n" + question), QStringLiteral("Quillnet"))) {
    ShowStatus(problem + "; nothing was done.");
    return std::nullopt;
  }
  return key;
}

void MainWindow::ShowStatus(const std::string& utf8) {
  if (auto* status = Controls().Get<Memo>("StatusInformation"))
    status->setPlainText(FromUtf8(utf8));
}

// The message, in any language, scrambled for the correspondent whose key RemotePublicKey holds.
void MainWindow::OnEncryptClicked() {
  const std::optional<std::string> key =
      KeyToUse(*RemotePublicKey, "Paste your correspondent's key of 32 digits of 0 and 1 there.",
               "Scramble with it all the same, as Quillnet has always read such a key?");
  if (!key) return;
  const bool mail_safe = MailSafeOutput1->isChecked();
  OutputBox->setPlainText(
      FromUtf8(Scramble(Utf8Of(InputBox->toPlainText()), *key,
                        mail_safe ? ScrambledForm::kMailSafe : ScrambledForm::kClassic)));
  const std::string whom = CorrespondentOfKey(*key);
  ShowStatus(mail_safe ? "Scrambled" + whom + ", mail-safe."
                       : "Scrambled" + whom + " in the classic form.");
}

std::string MainWindow::CorrespondentOfKey(const std::string& key) const {
  if (!correspondent_ || key != correspondent_->key ||
      remote_names_->Text() != ToDisplay(correspondent_->name)) {
    return "";
  }
  return " for " + BytesToDisplay(correspondent_->name);
}

void MainWindow::OnRemoteNameGiven(const QString& name) {
  std::string screen_name;
  try {
    screen_name = FromDisplay(name);
  } catch (const TextEncodingError&) {
    return;  // a name the book cannot hold
  }
  if (!screen_name.empty()) ChooseCorrespondent(screen_name);
}

bool MainWindow::ChooseCorrespondent(const std::string& screen_name) {
  std::optional<Correspondent> found;
  try {
    found = FindCorrespondent(screen_name);
  } catch (const IoError& e) {
    if (e.code() == IoError::kFileNotFound) return false;  // no book, so no such entry
    throw;
  }
  if (!found) return false;
  if (remote_names_->Text() != ToDisplay(screen_name)) {
    RemoteName->SetText(screen_name);
    RemoteName->MoveCaretToEnd();
  }
  RemotePublicKey->SetText(found->key);
  correspondent_ = Chosen{screen_name, found->key};
  const std::string shown = BytesToDisplay(screen_name);
  ShowStatus(found->entries > 1 ? "Correspondent " + shown + ": the last of " +
                                      std::to_string(found->entries) + " entries."
                                : "Correspondent " + shown + ".");
  return true;
}

// The input box holds a mail-safe block, wherever it stands in a pasted e-mail and whatever mail
// did to it, or the classic form of the scrambled bytes: restored exactly, or refused.
void MainWindow::OnDecryptClicked() {
  const std::optional<std::string> key =
      KeyToUse(*UserPublicKey,
               "Load your account first: Quillnet > Personal Information > Load Personal Account.",
               "Restore with it all the same, as Quillnet has always read such a key?");
  if (!key) return;
  Restored restored;
  try {
    restored = Restore(Utf8Of(InputBox->toPlainText()), *key, "UserPublicKey");
  } catch (const Error&) {
    // No message at all rather than a wrong one beside the error.
    OutputBox->SetText("");
    ShowStatus("Nothing restored.");
    throw;
  }
  OutputBox->setPlainText(FromUtf8(restored.message));
  ShowStatus(!restored.warning.empty() ? WithFullStop(restored.warning)
             : restored.form == ScrambledForm::kMailSafe
                 ? (restored.key_confirmed ? "Restored from a mail-safe block; the key matches."
                                           : "Restored from a mail-safe block.")
                 : "Restored from the classic form.");
}

// The whole of a box's text on the clipboard, in one press; an empty box leaves the clipboard
// as it was.
void MainWindow::CopyToClipboard(const Memo& box, const char* copied, const char* nothing) {
  const QString text = box.toPlainText();
  if (text.isEmpty()) {
    ShowStatus(nothing);
    return;
  }
  QGuiApplication::clipboard()->setText(text);
  ShowStatus(copied);
}

void MainWindow::OnCopyOutputClicked() {
  CopyToClipboard(*OutputBox, "Output copied.", "No output to copy.");
}

void MainWindow::OnCopyKeyClicked() {
  CopyToClipboard(*UserPublicKey, "Key copied.", "No key to copy.");
}

void MainWindow::OnMailSafeOutputChosen() {
  WriteUserChoice(kMailSafeOutputSetting, MailSafeOutput1->isChecked());
}

void MainWindow::OnLoadPersonalAccountChosen() {
  if (const auto account = windows_.Get<LoadAccountWindow>()->Ask()) {
    ShowAccount(*account);
    ShowStatus(BytesToDisplay(account->name) + " loaded.");
  }
}

void MainWindow::ShowAccount(const LoadedAccount& account) {
  UserPublicKey->SetText(account.key);
  UserName->SetText(account.name);
}

void MainWindow::OnCreateAccountChosen() { windows_.Get<CreateAccountWindow>()->ShowModal(); }

void MainWindow::OnExitChosen() { Close(); }

void MainWindow::OnAddEntryChosen() { windows_.Get<AddEntryWindow>()->ShowModal(); }

void MainWindow::OnViewBookChosen() { windows_.Get<ViewAddressBookWindow>()->ShowModal(); }

void MainWindow::OnOnlineHelpChosen() { windows_.Get<OnlineHelpWindow>()->ShowModal(); }

void MainWindow::OnAboutChosen() { windows_.Get<AboutWindow>()->ShowModal(); }

}  // namespace quillnet::ui
