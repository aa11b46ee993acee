#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "forms/add_entry_window.h"
#include "forms/create_account_window.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

namespace fs = std::filesystem;

// The most actions it may take, from opening Add Entry to having the scrambled message on the
// clipboard, to write to someone whose key has just arrived.
constexpr int kMostActions = 12;

// Keys go where the keyboard sends them: to an open list, else to the control with the focus.
QWidget* KeyTarget() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::focusWidget();
}

// What a user does, counted as it is done. Each of these is one action: a click or a double
// click, a key pressed (Tab, Return, Ctrl+V to paste), a word typed however long it is (so that a
// name's length does not change the count), and a message box answered. Choosing a menu item is
// two: its menu, then the item.
class Counted {
 public:
  void Click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton);
    ++actions_;
  }
  // A double click on a box's first word, which selects it.
  void DoubleClickFirstWord(Memo* box) {
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->CharacterRect(1).center());
    ++actions_;
  }
  void Type(const QString& word) {
    QTest::keyClicks(KeyTarget(), word);
    ++actions_;
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(), key, modifiers);
    ++actions_;
  }
  void Choose(QAction* item) {
    actions_ += 2;
    item->trigger();
  }
  int Actions() const { return actions_ + static_cast<int>(MessageBox::History().size() - boxes_); }

 private:
  int actions_ = 0;
  std::size_t boxes_ = MessageBox::History().size();
};

// One user: a copy of Quillnet started in a folder of its own.
struct Person {
  std::string name;
  fs::path folder;
  std::unique_ptr<Application> own_application;  // for the second person
  Windows windows;

  MainWindow* Main() const { return windows.Get<MainWindow>(); }
  QString Status() const {
    return Main()->Controls().Get<Memo>("StatusInformation")->toPlainText();
  }
  // The person's turn: the program's files are those of the person's folder.
  void Turn() const {
    fs::current_path(folder);
    Main()->show();
    Activate(Main());
  }
};

class UserStoryTest : public UiTest {
 protected:
  // Makes the account and loads it, as the person would, uncounted.
  static void CreateAndLoadAccount(const Person& person) {
    person.Turn();
    auto* create = person.windows.Get<CreateAccountWindow>();
    QTimer::singleShot(0, create, [&] {
      create->ScreenNameBox()->SetText(person.name);
      Button(create, "Button1")->click();
      Button(create, "Button2")->click();
      Button(create, "Button3")->click();
    });
    person.Main()->MenuItem("Delete1")->trigger();
    auto* load = person.windows.Get<LoadAccountWindow>();
    QTimer::singleShot(0, load, [&] {
      load->ScreenNameBox()->SetText(person.name);
      Button(load, "Button1")->click();
    });
    person.Main()->MenuItem("EnterNewPersonalData1")->trigger();
    Activate(person.Main());
  }

  // Writes to `to`, whose key is on the clipboard and not yet in the address book; returns the
  // actions it took from opening Add Entry to the scrambled message on the clipboard.
  static int WriteToANewCorrespondent(const Person& from, const Person& to,
                                      const std::string& message) {
    from.Turn();
    MainWindow* main = from.Main();
    main->InputBox()->setPlainText(QString::fromStdString(message));
    Counted user;
    auto* add = from.windows.Get<AddEntryWindow>();
    QTimer::singleShot(0, add, [&] {
      Activate(add);
      EXPECT_EQ(QApplication::focusWidget(), add->ScreenNameBox());
      user.Type(QString::fromStdString(to.name));
      user.Press(Qt::Key_Tab);
      user.Press(Qt::Key_V, Qt::ControlModifier);
      user.Click(Button(add, "Button1"));
    });
    user.Choose(main->MenuItem("AddEntry1"));
    EXPECT_FALSE(add->isVisible());
    Activate(main);
    user.DoubleClickFirstWord(main->CorrespondentNameBox());
    user.Type(QString::fromStdString(to.name.substr(0, 1)));
    user.Press(Qt::Key_Return);
    EXPECT_EQ(from.Status(), QString::fromStdString("Correspondent " + to.name + "."));
    user.Click(Button(main, "EncryptButton"));
    EXPECT_EQ(from.Status(), QString::fromStdString("Scrambled for " + to.name + ", mail-safe."));
    user.Click(Button(main, "CopyOutputButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), main->OutputBox()->toPlainText());
    return user.Actions();
  }

  // The message on the clipboard, restored by `to`, uncounted.
  static QString Read(const Person& to) {
    to.Turn();
    to.Main()->InputBox()->setPlainText(QGuiApplication::clipboard()->text());
    Button(to.Main(), "DecryptButton")->click();
    return to.Main()->OutputBox()->toPlainText();
  }

  // A person's key on the clipboard, as the person copies it to send it.
  static void HandOutKey(const Person& person) {
    person.Turn();
    Button(person.Main(), "CopyKeyButton")->click();
    ASSERT_TRUE(IsKey(QGuiApplication::clipboard()->text().toStdString()));
  }
};

// Two people, each with Quillnet in a folder of its own and the empty address book the menu entry
// makes there, exchange keys and a message each way.
TEST_F(UserStoryTest, TwoPeopleExchangeKeysAndAMessageEachWay) {
  Person alice{"alice", fs::current_path() / "alice", nullptr, windows_};
  Person bob{"bob", fs::current_path() / "bob", std::make_unique<Application>(), {}};
  CreateWindows(*bob.own_application, bob.windows);
  for (const Person* person : {&alice, &bob}) {
    fs::create_directory(person->folder);
    WriteFileBytes(person->folder / "address.dat", "");
    CreateAndLoadAccount(*person);
  }
  EXPECT_EQ(alice.Main()->ScreenNameBox()->Text(), "ALICE");
  EXPECT_EQ(bob.Main()->ScreenNameBox()->Text(), "BOB");

  HandOutKey(alice);
  const int bob_actions =
      WriteToANewCorrespondent(bob, alice, "Dear Alice, the caf\u00e9 at noon?");
  EXPECT_EQ(Read(alice), QStringLiteral("Dear Alice, the caf\u00e9 at noon?"));

  HandOutKey(bob);
  const int alice_actions = WriteToANewCorrespondent(alice, bob, "Yes, Bob, at noon.");
  EXPECT_EQ(Read(bob), QStringLiteral("Yes, Bob, at noon."));

  EXPECT_LE(bob_actions, kMostActions);
  EXPECT_LE(alice_actions, kMostActions);
  std::printf("[figures] to write to a new correspondent: %d actions (bob), %d (alice)\n",
              bob_actions, alice_actions);
  EXPECT_EQ(ReadFileBytes(alice.folder / "address.dat").find("\r\nbob\r\n"), 0u);
  EXPECT_EQ(ReadFileBytes(bob.folder / "address.dat").find("\r\nalice\r\n"), 0u);
  fs::current_path(alice.folder.parent_path());
}

}  // namespace
}  // namespace quillnet::ui::testing
