/*
 * Takes a screen name and a public key and adds them as an entry to the address book, creating the
 * book first if there is none. Layout() describes the window, the constructor fetches its named
 * controls, and OnAddEntryClicked() does the work: it checks the input, asks about doubtful cases,
 * writes, then reports. All questions come before the write, so declining one leaves the book as
 * it was.
 */
#include "forms/add_entry_window.h"

#include <QDir>
#include <optional>
#include <string>

#include "core/files/address_book.h"
#include "core/files/file_system.h"
#include "core/io_error.h"
#include "core/keys/key_check.h"
#include "core/message/display_codec.h"
#include "forms/main_window.h"
#include "platform/message_box.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

// The key box as the label beside it names it.
constexpr char kKeyBoxName[] = "User's Public Key";

QString FromUtf8(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool Ask(const std::string& question) {
  return MessageBox::Ask(FromUtf8(question), QStringLiteral("Add Entry"));
}

// A key copied with the end of its line keeps that line break, which is no part of the key.
std::string WithoutLineBreakAtEnd(std::string key) {
  // The order matters: "key\r\n" loses "\n" first and then "\r", leaving "key". At most one line
  // break goes, so "key\n\n" keeps its first.
  if (key.ends_with('\n')) key.pop_back();
  if (key.ends_with('\r')) key.pop_back();
  return key;
}

// Layout() and the constructor share these constants, so a control's name and type agree in the
// table and in the lookup.
constexpr ControlName<Edit> kScreenNameBox{"User"};
constexpr ControlName<Edit> kPublicKeyBox{"userkey"};
constexpr ControlName<QPushButton> kAddButton{"Button1"};

}  // namespace

std::string AddressBookFolder() {
  return QDir::toNativeSeparators(QDir::currentPath()).toStdString();
}

const FormLayout& AddEntryWindow::Layout() {
  using enum ControlKind;
  static const FormLayout layout{
      .name = "Form6",
      .caption = "Add Entry",
      .client_width = 386,
      .client_height = 185,
      .main_window = false,
      .controls =
          {
              Control(Label, "Label4", "Note:  ").At(32, 24).Coloured(Colour::Red).Bold(),
              Control(Label, "Label3",
                      "Enter the Screen Name and Public Key to add to your Addresses")
                  .At(72, 24),
              Control(Label, "Label1", "User's Screen Name").At(8, 80).Names(kScreenNameBox),
              Control(kScreenNameBox).At(112, 72).Size(89, 21),
              Control(Label, "Label2", "User's Public Key").At(24, 120).Names(kPublicKeyBox),
              Control(kPublicKeyBox).At(112, 112).Size(265, 21),
              Control(kAddButton, "Add Entry").At(96, 152).Size(75, 25).Default(),
              Control(Button, "Button2", "Cancel").At(224, 152).Size(75, 25).ClosesWindow(),
          },
      .menu = {},
  };
  return layout;
}

// The base is built from Layout() before the members are initialised, so the controls can be
// fetched by name here.
AddEntryWindow::AddEntryWindow(const Windows& windows)
    : Form(Layout()),
      screen_name_box_(Controls().Get(kScreenNameBox)),
      public_key_box_(Controls().Get(kPublicKeyBox)),
      add_button_(Controls().Get(kAddButton)),
      windows_(windows) {
  OnClick(add_button_, &AddEntryWindow::OnAddEntryClicked);
}

void AddEntryWindow::OnAddEntryClicked() {
  const std::string name = screen_name_box_->Text();
  const std::string key = WithoutLineBreakAtEnd(public_key_box_->Text());
  CheckAddressEntry(name, key);
  if (name.empty()) {
    throw Error("User's Screen Name is empty: type your correspondent's screen name there");
  }
  const KeyCheck check = CheckKey(key);
  // A missing key ends the attempt; any other failed check below can be overruled by the user.
  if (check.verdict == KeyCheck::Verdict::kNoKey) {
    throw Error(KeyProblemMessage(kKeyBoxName, check) +
                ". Paste the key your correspondent sent you there");
  }
  if (!check.ok() && !Ask(KeyProblemMessage(kKeyBoxName, check) + ".\n\nAdd it all the same?")) {
    return;
  }

  const std::string folder = AddressBookFolder();
  // Decided once, before anything is written: the answer selects the question, the search for
  // earlier entries, the write and the closing message.
  const bool create = !EntryId(kAddressBookFile);
  if (create && !Ask("There is no address book (" + std::string(kAddressBookFile) + ") in " +
                     folder + ".\n\nCreate an empty one there, readable by you alone?")) {
    return;
  }
  const std::string shown = BytesToDisplay(name);
  std::size_t entries = 1;  // of the name, once this one is added
  if (!create) {
    std::optional<Correspondent> found;
    try {
      found = FindCorrespondent(name);
    } catch (const Error&) {
      // Spellings that disagree are no entry of this name; a book that cannot be read is
      // reported by the update.
    }
    // Only an exact match counts as a duplicate. With two entries already there, the count becomes
    // 1 + 2 = 3 and the status says "the last of 3 entries".
    if (found && found->exact) {
      if (!Ask(shown + " is in the address book already; add another entry? The last one added "
                       "is the one used.")) {
        return;
      }
      entries += found->entries;
    }
  }

  // Another program may hold the book for a few seconds; the window is not held up meanwhile.
  RunAside([&name, &key, create] {
    // A new book must exist before the entry is appended. The name and key are captured by
    // reference, so this work must not outlive the method's locals.
    if (create) CreateAddressBook();
    AppendAddressEntry(name, key);
  });
  MessageBox::Show(ToDisplay("Address Book is updated."), ToDisplay("Update Complete"));
  std::string done = shown + " added to the address book.";
  if (create) {
    done = "Address book created in " + folder + "; " + shown + " added.";
  } else if (entries > 1) {
    done = shown + " added to the address book: the last of " + std::to_string(entries) +
           " entries, the one used.";
  }
  windows_.Get<MainWindow>()->ShowStatus(done);
  // The boxes are emptied only after success; a refusal or an error above leaves the typed text to
  // be corrected.
  screen_name_box_->clear();
  public_key_box_->clear();
  screen_name_box_->setFocus();
  Close();
}

}  // namespace quillnet::ui
