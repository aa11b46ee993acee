#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/account_format.h"
#include "forms/add_entry_window.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "forms/view_address_book_window.h"
#include "platform/user_settings.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kBob[] = "01101001011010010110100101101001";
constexpr char kBobLater[] = "10010110100101101001011010010110";
constexpr char kBobby[] = "11001100110011001100110011001100";
constexpr char kCarol[] = "00001111000011110000111100001111";

std::string Entry(const std::string& name, const std::string& key) {
  return "\r\n" + name + "\r\n" + key + "\r\n";
}

// What a box held before a step, to see that the step left it alone.
constexpr char kUntouched[] = "untouched";

std::string CurrentFolder() { return fs::current_path().string(); }

// The book of a case: its bytes, or no book at all.
void PutBook(const std::optional<std::string>& book) {
  std::error_code ignored;
  fs::remove("address.dat", ignored);
  if (book) WriteFileBytes("address.dat", *book);
}

class CorrespondentsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main_ = windows_.Get<MainWindow>();
    add_ = windows_.Get<AddEntryWindow>();
    view_ = windows_.Get<ViewAddressBookWindow>();
    load_ = windows_.Get<LoadAccountWindow>();
    main_->show();
    Activate(main_);
  }

  QString Status() const { return main_->Controls().Get<Memo>("StatusInformation")->toPlainText(); }
  // RemoteName empty and left, RemotePublicKey and the Status line as a step may leave them
  // alone.
  void Untouch() {
    main_->InputBox()->setFocus();
    main_->CorrespondentNameBox()->SetText("");
    main_->CorrespondentKeyBox()->SetText(kUntouched);
    main_->ShowStatus(kUntouched);
    MessageBox::ClearHistory();
  }

  // The list of names that RemoteName offers, a window of its own.
  static QAbstractItemView* List() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QStringLiteral("RemoteNameCompletions")) {
        return qobject_cast<QAbstractItemView*>(top);
      }
    }
    throw std::logic_error("RemoteName offers no list");
  }
  static QStringList Offered() {
    QStringList offered;
    QAbstractItemView* list = List();
    if (!list->isVisible()) return offered;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      offered.append(list->model()->index(row, 0).data().toString());
    }
    return offered;
  }
  static void ClickOffered(int row) {
    QAbstractItemView* list = List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
  }

  // Keys go where the keyboard sends them: to the list while it is open, else to the control
  // with the focus.
  static QWidget* KeyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::focusWidget();
  }
  static void Type(const QString& text) {
    for (const QChar c : text) QTest::keyClicks(KeyTarget(), QString(c));
  }
  static void Press(Qt::Key key) { QTest::keyClick(KeyTarget(), key); }

  MainWindow* main_ = nullptr;
  AddEntryWindow* add_ = nullptr;
  ViewAddressBookWindow* view_ = nullptr;
  LoadAccountWindow* load_ = nullptr;
};

// ---- RemoteName ----

// Typing into RemoteName offers the book's names that start with what it holds; choosing one,
// Return, or leaving the box puts that name's key into RemotePublicKey, the key of its last entry
// when there are several. Names are matched as the companion's --to matches them.
TEST_F(CorrespondentsTest, RemoteNameCompletesNamesAndFillsTheKey) {
  const std::string several = Entry("bob", kBob) + Entry("carol", kCarol) + Entry("bob", kBobLater);
  const struct Case {
    const char* what;
    std::optional<std::string> book;
    QString typed;
    std::function<void()> then;
    QStringList offered;  // after typing
    QString name;         // RemoteName then
    std::string key;      // RemotePublicKey then
    QString status;
    QString error;
  } cases[] = {
      {"typed in part, Return takes the only name offered",
       Entry("bob", kBob),
       "b",
       [] { Press(Qt::Key_Return); },
       {"bob"},
       "bob",
       kBob,
       "Correspondent bob.",
       ""},
      {"picked in the list with the arrows",
       Entry("bob", kBob) + Entry("Boris", kCarol) + Entry("bobby", kBobby) +
           Entry("carol", kCarol),
       "bo",
       [] {
         Press(Qt::Key_Down);
         Press(Qt::Key_Down);
         Press(Qt::Key_Return);
       },
       {"bob", "bobby", "Boris"},
       "bobby",
       kBobby,
       "Correspondent bobby.",
       ""},
      {"clicked in the list",
       Entry("bob", kBob) + Entry("bobby", kBobby),
       "BO",
       [] { ClickOffered(0); },
       {"bob", "bobby"},
       "bob",
       kBob,
       "Correspondent bob.",
       ""},
      {"typed whole and left with Tab",
       Entry("bob", kBob),
       "bob",
       [] { Press(Qt::Key_Tab); },
       {},
       "bob",
       kBob,
       "Correspondent bob.",
       ""},
      {"several entries under one name: the last one added",
       several,
       "bob",
       [] { Press(Qt::Key_Return); },
       {},
       "bob",
       kBobLater,
       "Correspondent bob: the last of 2 entries.",
       ""},
      {"written in another case, as --to takes it",
       Entry("Bob", kBob),
       "BOB",
       [] { Press(Qt::Key_Tab); },
       {"Bob"},
       "BOB",
       kBob,
       "Correspondent BOB.",
       ""},
      {"a name not in the book changes nothing",
       several,
       "zed",
       [] { Press(Qt::Key_Return); },
       {},
       "zed",
       kUntouched,
       kUntouched,
       ""},
      {"Return while several names are offered and none is picked changes nothing",
       Entry("bob", kBob) + Entry("bobby", kBobby),
       "bo",
       [] { Press(Qt::Key_Return); },
       {"bob", "bobby"},
       "bo",
       kUntouched,
       kUntouched,
       ""},
      {"no book at all changes nothing",
       std::nullopt,
       "bob",
       [] { Press(Qt::Key_Tab); },
       {},
       "bob",
       kUntouched,
       kUntouched,
       ""},
      {"spellings with different keys are refused",
       Entry("Bob", kBob) + Entry("BOB", kCarol),
       "bob",
       [] { Press(Qt::Key_Tab); },
       {},
       "bob",
       kUntouched,
       kUntouched,
       "The address book has entries for \"BOB\", \"Bob\" with different keys; give \"bob\" as "
       "written in one of them."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutBook(c.book);
    Untouch();
    main_->CorrespondentNameBox()->setFocus();
    Type(c.typed);
    if (c.error.isEmpty()) {
      EXPECT_EQ(Offered(), c.offered);
    }
    c.then();
    EXPECT_FALSE(List()->isVisible());
    EXPECT_EQ(main_->CorrespondentNameBox()->toPlainText(), c.name);
    EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), c.key);
    EXPECT_EQ(Status(), c.status);
    if (c.error.isEmpty()) {
      EXPECT_EQ(BoxCount(), 0u);
    } else {
      ASSERT_EQ(BoxCount(), 1u);
      EXPECT_EQ(LastBox().text, c.error);
      EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
    }
  }
}

// Return never starts a second line in RemoteName, and a box left unchanged, or given its focus
// back, hands nothing over again: a key pasted by hand stays.
TEST_F(CorrespondentsTest, RemoteNameKeepsOneLineAndALeftBoxHandsItsNameOverOnce) {
  PutBook(Entry("bob", kBob));
  Untouch();
  main_->CorrespondentNameBox()->setFocus();
  Type("bob");
  Press(Qt::Key_Return);
  Press(Qt::Key_Return);
  EXPECT_EQ(main_->CorrespondentNameBox()->Text(), "bob");
  EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), kBob);

  main_->CorrespondentKeyBox()->SetText(kCarol);
  Press(Qt::Key_Tab);
  EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), kCarol);
  main_->CorrespondentNameBox()->setFocus();
  Press(Qt::Key_Tab);
  EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), kCarol);
}

// The names offered follow the book: a book changed between two uses of the box offers its new
// names, and the key chosen is the one the book holds now.
TEST_F(CorrespondentsTest, ABookChangedBetweenTwoUsesIsReadAgain) {
  PutBook(Entry("bob", kBob));
  Untouch();
  main_->CorrespondentNameBox()->setFocus();
  Type("b");
  EXPECT_EQ(Offered(), QStringList{"bob"});
  Press(Qt::Key_Return);
  EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), kBob);

  // Another program adds entries and renames the book into place, as Add Entry does.
  WriteFileBytes("address.new", Entry("bob", kBob) + Entry("bobby", kBobby) +
                                    Entry("bob", kBobLater) + Entry("carol", kCarol));
  fs::rename("address.new", "address.dat");
  main_->CorrespondentNameBox()->selectAll();
  Type("b");
  EXPECT_EQ(Offered(), (QStringList{"bob", "bobby"}));
  Press(Qt::Key_Escape);
  EXPECT_FALSE(List()->isVisible());
  Type("ob");
  Press(Qt::Key_Return);
  EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), kBobLater);
  EXPECT_EQ(Status(), QStringLiteral("Correspondent bob: the last of 2 entries."));

  // The book gone, nothing is offered.
  fs::remove("address.dat");
  main_->CorrespondentNameBox()->selectAll();
  Type("b");
  EXPECT_EQ(Offered(), QStringList{});
}

// ---- Encrypt's and the other windows' Status lines ----

// Each step says in the Status line what it did; Encrypt names the correspondent only while
// RemotePublicKey holds the key that came with the name RemoteName shows.
TEST_F(CorrespondentsTest, TheStatusLineSaysWhatEachStepDid) {
  WriteFileBytes("ALICE", EncodeAccountFile(kCarol));
  PutBook(Entry("bob", kBob));
  main_->InputBox()->SetText("Meet at noon.");
  const struct Step {
    const char* what;
    std::function<void()> step;
    QString status;
  } steps[] = {
      {"the account loaded",
       [this] {
         QTimer::singleShot(0, load_, [this] {
           load_->ScreenNameBox()->SetText("alice");
           Button(load_, "Button1")->click();
         });
         main_->MenuItem("EnterNewPersonalData1")->trigger();
         Activate(main_);
       },
       "ALICE loaded."},
      {"the correspondent chosen",
       [this] {
         main_->CorrespondentNameBox()->setFocus();
         main_->CorrespondentNameBox()->selectAll();
         Type("bob");
         Press(Qt::Key_Return);
       },
       "Correspondent bob."},
      {"scrambled for the correspondent", [this] { Button(main_, "EncryptButton")->click(); },
       "Scrambled for bob, mail-safe."},
      {"in the classic form",
       [this] {
         main_->MailSafeOutputItem()->trigger();
         Button(main_, "EncryptButton")->click();
         main_->MailSafeOutputItem()->trigger();
       },
       "Scrambled for bob in the classic form."},
      {"a key pasted by hand is nobody's",
       [this] {
         main_->CorrespondentKeyBox()->SetText(kCarol);
         Button(main_, "EncryptButton")->click();
       },
       "Scrambled, mail-safe."},
      {"chosen again, then a name typed that the book lacks",
       [this] {
         main_->CorrespondentNameBox()->setFocus();
         main_->CorrespondentNameBox()->selectAll();
         Type("bob");
         Press(Qt::Key_Return);
         main_->CorrespondentNameBox()->selectAll();
         Type("zed");
         Button(main_, "EncryptButton")->click();
       },
       "Scrambled, mail-safe."},
      {"an entry added",
       [this] {
         add_->show();
         add_->ScreenNameBox()->SetText("carol");
         add_->PublicKeyBox()->SetText(kCarol);
         Button(add_, "Button1")->click();
       },
       "carol added to the address book."},
      {"an entry added under a name the book holds",
       [this] {
         add_->show();
         add_->ScreenNameBox()->SetText("bob");
         add_->PublicKeyBox()->SetText(kBobLater);
         Button(add_, "Button1")->click();
       },
       "bob added to the address book: the last of 2 entries, the one used."},
      {"a first book made",
       [this] {
         fs::remove("address.dat");
         add_->show();
         add_->ScreenNameBox()->SetText("bob");
         add_->PublicKeyBox()->SetText(kBob);
         Button(add_, "Button1")->click();
       },
       QString::fromStdString("Address book created in " + CurrentFolder() + "; bob added.")},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.step();
    EXPECT_EQ(Status(), s.status);
  }
}

// ---- View Address Book ----

// A double click on a line of an entry, or Return on it, makes that name the correspondent and
// closes the window; on a line of no entry it does nothing.
TEST_F(CorrespondentsTest, ViewAddressBookHandsTheEntryOfALineToTheMainWindow) {
  // Lines: 0 the head, 1 to 3 bob, 4 to 6 carol, 7 to 9 bob again.
  const std::string book =
      "my friends\r\n" + Entry("bob", kBob) + Entry("carol", kCarol) + Entry("bob", kBobLater);
  PutBook(book);
  const struct Case {
    const char* what;
    int line;
    bool double_click;  // else Return
    QString name;       // RemoteName afterwards, empty for nothing chosen
    std::string key;
    QString status;
  } cases[] = {
      {"a name, double-clicked", 5, true, "carol", kCarol, "Correspondent carol."},
      {"a key, double-clicked", 6, true, "carol", kCarol, "Correspondent carol."},
      {"an entry's empty line, Return", 4, false, "carol", kCarol, "Correspondent carol."},
      {"a key, Return", 6, false, "carol", kCarol, "Correspondent carol."},
      {"an earlier entry of a name: its last entry", 3, true, "bob", kBobLater,
       "Correspondent bob: the last of 2 entries."},
      {"the head, double-clicked", 0, true, "", kUntouched, kUntouched},
      {"the head, Return", 0, false, "", kUntouched, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Untouch();
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
    Button(view_, "Button1")->click();
    Memo* box = view_->BookBox();
    qsizetype position = 0;
    for (int line = 0; line < c.line; ++line) {
      position = box->toPlainText().indexOf(QLatin1Char('\n'), position) + 1;
    }
    if (c.double_click) {
      // On the second character of the line, or on an empty line's start.
      const qsizetype at =
          box->toPlainText()[position] == QLatin1Char('\n') ? position : position + 1;
      QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->CharacterRect(at).center());
    } else {
      box->setFocus();
      box->SetSelection(position, position);
      QTest::keyClick(box, Qt::Key_Return);
    }
    EXPECT_EQ(main_->CorrespondentNameBox()->toPlainText(), c.name);
    EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), c.key);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(view_->isVisible(), c.name.isEmpty());
    EXPECT_EQ(box->Text(), book) << "the box changed";
    EXPECT_EQ(BoxCount(), 0u);
    view_->Close();
  }
}

// ---- Add Entry ----

// Where there is no address book, Add Entry asks, naming the folder, whether to create one; Yes
// creates it for the user alone, with the entry; No leaves everything as it was.
TEST_F(CorrespondentsTest, AFirstAddressBookIsMadeOnlyWhenTheUserSaysYes) {
  const QString question =
      QString::fromStdString("There is no address book (address.dat) in " + CurrentFolder() +
                             ".\n\nCreate an empty one there, readable by you alone?");
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    PutBook(std::nullopt);
    Untouch();
    MessageBox::SetNextAnswer(yes ? MessageBox::Button::Yes : MessageBox::Button::No);
    // Whatever the user's file creation mask, the book is the user's alone.
    const mode_t mask = ::umask(0);
    add_->show();
    add_->ScreenNameBox()->SetText("bob");
    add_->PublicKeyBox()->SetText(kBob);
    Button(add_, "Button1")->click();
    ::umask(mask);
    ASSERT_GE(BoxCount(), 1u);
    EXPECT_EQ(MessageBox::History()[0].text, question);
    EXPECT_EQ(MessageBox::History()[0].caption, QStringLiteral("Add Entry"));
    EXPECT_EQ(MessageBox::History()[0].icon, MessageBox::Icon::Question);
    if (yes) {
      ASSERT_EQ(BoxCount(), 2u);
      EXPECT_EQ(LastBox().text, QStringLiteral("Address Book is updated."));
      EXPECT_EQ(ReadFileBytes("address.dat"), Entry("bob", kBob));
      struct stat st {};
      ASSERT_EQ(::stat("address.dat", &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(ListDirectory(), "address.dat");
      EXPECT_FALSE(add_->isVisible());
    } else {
      EXPECT_EQ(BoxCount(), 1u);
      EXPECT_EQ(ListDirectory(), "");
      EXPECT_TRUE(add_->isVisible());
      EXPECT_EQ(add_->ScreenNameBox()->Text(), "bob");
      EXPECT_EQ(add_->PublicKeyBox()->Text(), kBob);
      EXPECT_EQ(Status(), kUntouched);
    }
    add_->Close();
  }
}

// Add Entry refuses what is no entry, and asks before adding a key of another shape or a name the
// book holds already; No to any question adds nothing.
TEST_F(CorrespondentsTest, AddEntryRefusesWhatIsNoEntryAndAsksAboutWhatMayBeAMistake) {
  const std::string ann = Entry("ann", kCarol);
  const QString short_key = QStringLiteral(
      "User's Public Key is not a key of 32 digits of 0 and 1: it has 4 digits; a key has "
      "32.\n\nAdd it all the same?");
  const QString bob_again = QStringLiteral(
      "bob is in the address book already; add another entry? The last one added is the one "
      "used.");
  const struct Case {
    const char* what;
    std::string book;
    std::string name;
    std::string key;
    MessageBox::Button answer;
    std::vector<QString> questions;  // asked, in order
    QString error;
    std::string added;  // the book's new end
  } cases[] = {
      {"a key", ann, "bob", kBob, MessageBox::Button::Yes, {}, "", Entry("bob", kBob)},
      {"a key of another shape, Yes",
       ann,
       "bob",
       "0110",
       MessageBox::Button::Yes,
       {short_key},
       "",
       Entry("bob", "0110")},
      {"a key of another shape, No",
       ann,
       "bob",
       "0110",
       MessageBox::Button::No,
       {short_key},
       "",
       ""},
      {"an empty key",
       ann,
       "bob",
       "",
       MessageBox::Button::Yes,
       {},
       "User's Public Key holds no key: it is empty. Paste the key your correspondent sent you "
       "there.",
       ""},
      {"a key without a digit",
       ann,
       "bob",
       "none",
       MessageBox::Button::Yes,
       {},
       "User's Public Key holds no key: it holds no digit 0 or 1. Paste the key your "
       "correspondent sent you there.",
       ""},
      {"an empty name",
       ann,
       "",
       kBob,
       MessageBox::Button::Yes,
       {},
       "User's Screen Name is empty: type your correspondent's screen name there.",
       ""},
      {"a name the book holds, Yes",
       ann + Entry("bob", kBob),
       "bob",
       kBobLater,
       MessageBox::Button::Yes,
       {bob_again},
       "",
       Entry("bob", kBobLater)},
      {"a name the book holds, No",
       ann + Entry("bob", kBob),
       "bob",
       kBobLater,
       MessageBox::Button::No,
       {bob_again},
       "",
       ""},
      {"a name the book holds in another case",
       ann + Entry("Bob", kBob),
       "bob",
       kBobLater,
       MessageBox::Button::Yes,
       {},
       "",
       Entry("bob", kBobLater)},
      {"both, each asked",
       ann + Entry("bob", kBob),
       "bob",
       "0110",
       MessageBox::Button::Yes,
       {short_key, bob_again},
       "",
       Entry("bob", "0110")},
      {"a key copied with the end of its line",
       ann,
       "bob",
       std::string(kBob) + "\r\n",
       MessageBox::Button::Yes,
       {},
       "",
       Entry("bob", kBob)},
      {"a line break inside a name, refused before anything is asked",
       ann,
       "bob\r\nsmith",
       "0110",
       MessageBox::Button::Yes,
       {},
       "A screen name or key cannot hold a line break or a Ctrl-Z (byte 26).",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutBook(c.book);
    MessageBox::SetNextAnswer(c.answer);
    MessageBox::ClearHistory();
    add_->show();
    add_->ScreenNameBox()->SetText(c.name);
    add_->PublicKeyBox()->SetText(c.key);
    ASSERT_EQ(add_->PublicKeyBox()->Text(), c.key);
    Button(add_, "Button1")->click();
    std::vector<QString> questions;
    QString error;
    QString notice;
    for (const MessageBox::Shown& box : MessageBox::History()) {
      if (box.icon == MessageBox::Icon::Question) questions.push_back(box.text);
      if (box.icon == MessageBox::Icon::Critical) error = box.text;
      if (box.icon == MessageBox::Icon::None) notice = box.text;
    }
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ReadFileBytes("address.dat"), c.book + c.added);
    const bool added = !c.added.empty();
    EXPECT_EQ(notice, added ? QStringLiteral("Address Book is updated.") : QString());
    EXPECT_EQ(add_->isVisible(), !added);
    add_->Close();
  }
}

// Once an entry is added, the boxes are empty and the name box has the focus at the next
// opening, ready for the next entry.
TEST_F(CorrespondentsTest, AfterAnEntryIsAddedTheBoxesAreEmptyAndTheNameBoxHasTheFocus) {
  PutBook("");
  const auto open_add_entry = [this](const std::function<void()>& inside) {
    QTimer::singleShot(0, add_, inside);
    main_->MenuItem("AddEntry1")->trigger();
  };
  open_add_entry([this] {
    QTest::keyClicks(add_->ScreenNameBox(), QStringLiteral("bob"));
    add_->PublicKeyBox()->SetText(kBob);
    Button(add_, "Button1")->setFocus();
    Button(add_, "Button1")->click();
  });
  ASSERT_EQ(ReadFileBytes("address.dat"), Entry("bob", kBob));
  QWidget* focused = nullptr;
  QString name;
  QString key;
  open_add_entry([&] {
    Activate(add_);
    focused = QApplication::focusWidget();
    name = add_->ScreenNameBox()->text();
    key = add_->PublicKeyBox()->text();
    add_->Close();
  });
  EXPECT_EQ(focused, add_->ScreenNameBox());
  EXPECT_EQ(name, QString());
  EXPECT_EQ(key, QString());
}

// ---- Load Account ----

// Load Account offers the screen name last loaded, selected, at the next start of the program:
// Return loads it again, typing replaces it. Nothing is offered before a name was loaded.
TEST_F(CorrespondentsTest, LoadAccountOffersTheScreenNameLastLoaded) {
  WriteFileBytes("ALICE", EncodeAccountFile(kCarol));
  WriteFileBytes("BOB", EncodeAccountFile(kBob));
  struct Offer {
    QString text;
    QString selected;
    bool focused = false;
    bool stayed_open = false;
  };
  // Opens Load Account from `windows`, notes what it offers, and does `then` in it. With
  // `activated_late`, the window is activated, the main window activated over it and the window
  // activated again before the offer is noted, as a window manager may do.
  const auto load = [](const Windows& windows, const std::function<void()>& then,
                       bool activated_late = false) {
    auto* load = windows.Get<LoadAccountWindow>();
    Offer offer;
    QTimer::singleShot(0, load, [&] {
      if (activated_late) {
        load->activateWindow();
        windows.Get<MainWindow>()->activateWindow();
        QCoreApplication::processEvents();
      }
      Activate(load);
      offer = {load->ScreenNameBox()->text(), load->ScreenNameBox()->selectedText(),
               QApplication::focusWidget() == load->ScreenNameBox()};
      then();
      // A step that does not load leaves the window open; it is closed, so that the test goes on.
      offer.stayed_open = load->isVisible();
      if (offer.stayed_open) load->Close();
    });
    windows.Get<MainWindow>()->MenuItem("EnterNewPersonalData1")->trigger();
    EXPECT_FALSE(offer.stayed_open);
    return offer;
  };
  const auto type = [](const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
  };
  const auto press_return = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };

  Offer offer = load(windows_, [&] {
    type("alice");
    press_return();
  });
  EXPECT_EQ(offer.text, QString());
  EXPECT_EQ(main_->ScreenNameBox()->Text(), "ALICE");

  // The program started again.
  Application restarted;
  Windows windows;
  CreateWindows(restarted, windows);
  MainWindow* main = windows.Get<MainWindow>();
  main->show();
  offer = load(windows, press_return, true);
  EXPECT_EQ(offer.text, QStringLiteral("alice"));
  EXPECT_EQ(offer.selected, QStringLiteral("alice"));
  EXPECT_TRUE(offer.focused);
  EXPECT_EQ(main->ScreenNameBox()->Text(), "ALICE");

  offer = load(windows, [&] {
    type("bob");
    press_return();
  });
  EXPECT_EQ(offer.selected, QStringLiteral("alice"));
  EXPECT_EQ(main->ScreenNameBox()->Text(), "BOB");
  EXPECT_EQ(ReadUserSetting(QStringLiteral("LastScreenName")), QStringLiteral("bob"));
  EXPECT_EQ(BoxCount(), 0u);
}

// A settings file that cannot be written is told of once, and the account is loaded all the same.
TEST_F(CorrespondentsTest, ASettingThatCannotBeWrittenDoesNotStopTheLoad) {
  WriteFileBytes("ALICE", EncodeAccountFile(kCarol));
  const fs::path settings = UserSettingsPath().toStdString();
  fs::create_directories(settings.parent_path());
  WriteFileBytes("notes.ini", "the user's notes\n");
  fs::create_symlink(fs::current_path() / "notes.ini", settings);
  for (int k = 0; k < 2; ++k) {
    main_->ScreenNameBox()->SetText(kUntouched);
    QTimer::singleShot(0, load_, [this] {
      load_->ScreenNameBox()->SetText("alice");
      Button(load_, "Button1")->click();
    });
    main_->MenuItem("EnterNewPersonalData1")->trigger();
    EXPECT_EQ(main_->ScreenNameBox()->Text(), "ALICE");
    EXPECT_EQ(Status(), QStringLiteral("ALICE loaded."));
  }
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text,
            QString::fromStdString("The choice is not remembered: the settings file " +
                                   settings.string() + " is a link."));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
  EXPECT_EQ(ReadFileBytes("notes.ini"), "the user's notes\n");
  fs::remove(settings);
}

}  // namespace
}  // namespace quillnet::ui::testing
