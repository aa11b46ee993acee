/*
 * Encrypts and decrypts the text of the input box and opens the other windows from the menu. The
 * boxes hold the working state: encryption takes the key from RemotePublicKey, decryption from
 * UserPublicKey, and both write to OutputBox. Loading an account fills the user's boxes, so the
 * next decryption uses its key. The Mail-Safe Output mark chooses the form of encrypted output and
 * is kept in the user's settings.
 */
#include "forms/main_window.h"

#include <QByteArray>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail_safe.h"
#include "core/message_text.h"
#include "core/transform.h"
#include "forms/about_window.h"
#include "forms/add_entry_window.h"
#include "forms/create_account_window.h"
#include "forms/load_account_window.h"
#include "forms/online_help_window.h"
#include "forms/view_address_book_window.h"
#include "platform/single_byte_text.h"
#include "platform/user_settings.h"

namespace quillnet::ui {
namespace {

// The constructor reads and OnMailSafeOutputChosen writes under this one name; changing it loses
// sight of choices already stored.
const QString kMailSafeOutputSetting = QStringLiteral("MailSafeOutput");

}  // namespace

const FormLayout& MainWindow::Layout() {
  using enum ControlKind;
  // A menu row gives name, caption and parent, with an empty parent for a top-level menu; here
  // every parent stands before its children. Handlers are tied to the names, which may not match
  // the captions: Delete1 creates an account and Help1 is the personal information submenu.
  static const FormLayout layout{
      .name = "Form1",
      .caption = "Quillnet",
      .client_width = 538,
      .client_height = 405,
      .main_window = true,
      .controls =
          {
              Control(Image, "Image1").At(12, 5).Size(517, 92).Spoken("Quillnet banner"),
              Control(GroupBox, "GroupBox1", "Personal Information").At(8, 104).Size(529, 89),
              Control(Label, "Label1", "User Public Key")
                  .In("GroupBox1")
                  .At(48, 16)
                  .Names("UserPublicKey"),
              Control(Label, "Label2", "User Screen Name")
                  .In("GroupBox1")
                  .At(32, 40)
                  .Names("UserName"),
              Control(Label, "Label3", "Remote ").In("GroupBox1").At(304, 40).Names("RemoteName"),
              Control(Label, "Label4", "Remote Public Key")
                  .In("GroupBox1")
                  .At(32, 64)
                  .Names("RemotePublicKey"),
              Control(Memo, "UserName", "UserName")
                  .In("GroupBox1")
                  .At(128, 40)
                  .Size(161, 17)
                  .ReadOnly(),
              Control(Memo, "RemoteName", "RemoteName").In("GroupBox1").At(344, 40).Size(177, 17),
              Control(Memo, "UserPublicKey", "UserPublicKey")
                  .In("GroupBox1")
                  .At(128, 16)
                  .Size(393, 17)
                  .ReadOnly(),
              Control(Memo, "RemotePublicKey", "RemotePublicKey")
                  .In("GroupBox1")
                  .At(128, 64)
                  .Size(393, 17),
              Control(Memo, "StatusInformation", "StatusInformation")
                  .At(8, 200)
                  .Size(521, 17)
                  .ReadOnly()
                  .Spoken("Status"),
              Control(Memo, "InputBox", "InputBox").At(8, 224).Size(273, 33).Spoken("Input"),
              Control(Button, "EncryptButton", "Encrypt").At(320, 232).Size(75, 25),
              Control(Button, "DecryptButton", "Decrypt").At(424, 232).Size(75, 25),
              Control(Memo, "OutputBox", "OutputBox")
                  .At(8, 272)
                  .Size(521, 129)
                  .ReadOnly()
                  .ScrollBar()
                  .Spoken("Output"),
          },
      .menu =
          {
              {"Quillnet1", "Quillnet", ""},
              {"Help1", "Personal Information", "Quillnet1"},
              {"EnterNewPersonalData1", "Load Personal Account", "Help1"},
              {"Delete1", "Create A New Account", "Help1"},
              {.name = "MailSafeOutput1",
               .caption = "Mail-Safe Output",
               .parent = "Quillnet1",
               .checkable = true},
              {"Exit1", "Exit", "Quillnet1"},
              {"AddressBook1", "Address Book", ""},
              {"AddEntry1", "Add Entry", "AddressBook1"},
              {"ViewBook1", "View Book", "AddressBook1"},
              {"Help2", "Help", ""},
              {"Contents1", "Online Help", "Help2"},
              {"About1", "About", "Help2"},
          },
  };
  return layout;
}

// The constructor looks up no other window in windows; the handlers do so when chosen, so the
// other windows can be created after this one.
MainWindow::MainWindow(const Windows& windows)
    : Form(Layout()),
      UserName(Controls().Get<Memo>("UserName")),
      UserPublicKey(Controls().Get<Memo>("UserPublicKey")),
      RemotePublicKey(Controls().Get<Memo>("RemotePublicKey")),
      InputBox(Controls().Get<Memo>("InputBox")),
      OutputBox(Controls().Get<Memo>("OutputBox")),
      MailSafeOutput1(MenuItem("MailSafeOutput1")),
      windows_(windows) {
  // The stored choice is restored before the handler is attached, so setting the mark here cannot
  // write the setting back.
  MailSafeOutput1->setChecked(ReadUserChoice(kMailSafeOutputSetting));
  OnClick("EncryptButton", &MainWindow::OnEncryptClicked);
  OnClick("DecryptButton", &MainWindow::OnDecryptClicked);
  OnClick("EnterNewPersonalData1", &MainWindow::OnLoadPersonalAccountChosen);
  OnClick("Delete1", &MainWindow::OnCreateAccountChosen);
  OnClick("MailSafeOutput1", &MainWindow::OnMailSafeOutputChosen);
  OnClick("Exit1", &MainWindow::OnExitChosen);
  OnClick("AddEntry1", &MainWindow::OnAddEntryChosen);
  OnClick("ViewBook1", &MainWindow::OnViewBookChosen);
  OnClick("Contents1", &MainWindow::OnOnlineHelpChosen);
  OnClick("About1", &MainWindow::OnAboutChosen);
}

// A message whose characters the code page carries is scrambled as its single-byte text, as
// ever; any other as the UTF-8 text that MessageToBytes marks as such.
void MainWindow::OnEncryptClicked() {
  // The key is converted first, so an exception from KeyBits leaves the previous output untouched.
  const KeyBitArray bits = KeyBits(RemotePublicKey->Text());
  const std::string scrambled = EncryptText(MessageBytes(InputBox->toPlainText()), bits);
  if (MailSafeOutput1->isChecked()) {
    const std::string block = WriteMailSafe(scrambled);
    // The block is put in as ordinary text, one character per byte, whereas SetText in the other
    // branch is given the raw scrambled bytes.
    OutputBox->setPlainText(
        QString::fromLatin1(block.data(), static_cast<qsizetype>(block.size())));
  } else {
    OutputBox->SetText(scrambled);
  }
}

// The input box holds either a mail-safe block, wherever it stands in a pasted e-mail, or the
// display form of the scrambled bytes.
void MainWindow::OnDecryptClicked() {
  // Decryption uses the user's own key, not the remote one that OnEncryptClicked uses: a message
  // to someone is encrypted with the key that person has in UserPublicKey.
  const KeyBitArray bits = KeyBits(UserPublicKey->Text());
  std::optional<std::string> scrambled;
  // Only a text holding the word BEGIN can hold a block; a display form of many megabytes is not
  // converted twice to find that out.
  if (InputBox->toPlainText().contains(QLatin1String("BEGIN"))) {
    try {
      // The view passed to ReadMailSafe points into this array, so it needs a name that outlives
      // the call.
      const QByteArray pasted = ToUtf8Text(InputBox->toPlainText());
      scrambled = ReadMailSafe(
          std::string_view(pasted.constData(), static_cast<std::size_t>(pasted.size())));
    } catch (const MailSafeDamaged&) {
      // No message at all rather than a wrong one beside the error.
      OutputBox->SetText("");
      // The same exception goes on to the caller, and the decryption below is skipped.
      throw;
    }
  }
  // Without the word BEGIN, or when ReadMailSafe finds no block, scrambled is empty and the whole
  // input box is taken as display form. So a display form that happens to contain BEGIN still
  // reaches this fallback.
  const std::string restored = DecryptText(scrambled ? *scrambled : InputBox->Text(), bits);
  // The restored bytes themselves tell which form the sender's text had: code page text goes to
  // the box as bytes, while other text is first turned into UTF-8 and then into a QString.
  if (FormOfBytes(restored) == MessageForm::kCodePage) {
    OutputBox->SetText(restored);
  } else {
    const std::string shown = BytesToMessage(restored);
    OutputBox->setPlainText(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
  }
}

void MainWindow::OnMailSafeOutputChosen() {
  WriteUserChoice(kMailSafeOutputSetting, MailSafeOutput1->isChecked());
}

void MainWindow::OnLoadPersonalAccountChosen() {
  // Closing the window without loading gives no account, and the boxes then keep what they held.
  if (const auto account = windows_.Get<LoadAccountWindow>()->Ask()) ShowAccount(*account);
}

void MainWindow::ShowAccount(const LoadedAccount& account) {
  // No other copy of the key is kept in step here; OnDecryptClicked reads this box afresh at each
  // click.
  UserPublicKey->SetText(account.key);
  UserName->SetText(account.name);
}

// A newly saved account is not put into this window's boxes; it has to be loaded through "Load
// Personal Account".
void MainWindow::OnCreateAccountChosen() { windows_.Get<CreateAccountWindow>()->ShowModal(); }

void MainWindow::OnExitChosen() { Close(); }

void MainWindow::OnAddEntryChosen() { windows_.Get<AddEntryWindow>()->ShowModal(); }

void MainWindow::OnViewBookChosen() { windows_.Get<ViewAddressBookWindow>()->ShowModal(); }

void MainWindow::OnOnlineHelpChosen() { windows_.Get<OnlineHelpWindow>()->ShowModal(); }

void MainWindow::OnAboutChosen() { windows_.Get<AboutWindow>()->ShowModal(); }

}  // namespace quillnet::ui
