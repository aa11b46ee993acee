// The keyboard as on every desktop: Escape closes a dialog as its Cancel or OK does, Return in a
// one-line box presses the default button, Ctrl+Return in the message encrypts it, and the menus
// have access keys, underlined while Alt is held and while the menus are used from the keyboard.

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/add_entry_window.h"
#include "forms/create_account_window.h"
#include "forms/main_window.h"
#include "forms/windows.h"
#include "platform/memo.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Counts the presses of every button of a window.
class Presses {
 public:
  explicit Presses(const Form* window) {
    for (QAbstractButton* button : window->ClientArea()->findChildren<QAbstractButton*>()) {
      spies_[button->objectName().toStdString()] =
          std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
    }
  }
  // The buttons pressed, by name, each as often as it was.
  std::vector<std::string> Pressed() const {
    std::vector<std::string> pressed;
    for (const auto& [name, spy] : spies_) {
      for (qsizetype i = 0; i < spy->count(); ++i) pressed.push_back(name);
    }
    return pressed;
  }

 private:
  std::map<std::string, std::unique_ptr<QSignalSpy>> spies_;
};

// The button that Escape presses in a window, as its table says: the last row that only closes
// the window; none in the main window.
const ControlRow* EscapeButtonRow(const FormLayout& layout) {
  const ControlRow* last = nullptr;
  for (const ControlRow& row : layout.controls) {
    if (row.closes_window) last = &row;
  }
  return last;
}

// The button whose row says it is the window's default, or none.
const ControlRow* DefaultButtonRow(const FormLayout& layout) {
  for (const ControlRow& row : layout.controls) {
    if (row.default_button) return &row;
  }
  return nullptr;
}

// The controls of a window that Tab reaches, in its order.
std::vector<QWidget*> TabChain(const Form* window) {
  std::vector<QWidget*> chain;
  for (QWidget* control : window->ClientArea()->findChildren<QWidget*>()) {
    if ((control->focusPolicy() & Qt::TabFocus) && control->isVisibleTo(window)) {
      chain.push_back(control);
    }
  }
  return chain;
}

class KeyboardTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    windows_.Get<CreateAccountWindow>()->SetKeyClock([] { return 43'200'000u; });
  }
  static void Show(Form* window) { ASSERT_TRUE(ShowActive(window)); }
};

// ---- Escape ----

// Every window the user opens closes by Escape: in each of its controls, Escape presses the button
// its table names for it, the last that only closes the window (Cancel, not OK, where it has both),
// and only that one.
TEST_F(KeyboardTest, EscapeInEveryControlOfADialogPressesItsCancelOrOk) {
  int dialogs = 0;
  for (const WindowEntry& entry : ListedWindows()) {
    if (entry.opener.window == nullptr) continue;  // the main window, which Escape leaves open
    SCOPED_TRACE(entry.object_name);
    ++dialogs;
    const ControlRow* closing = EscapeButtonRow(entry.layout());
    if (closing == nullptr) {
      ADD_FAILURE()
          << entry.object_name
          << " has no button that only closes it (.ClosesWindow()): Escape cannot close it";
      continue;
    }
    Form* window = entry.get(windows_);
    Show(window);
    const std::vector<QWidget*> chain = TabChain(window);
    ASSERT_FALSE(chain.empty());
    for (QWidget* control : chain) {
      SCOPED_TRACE(control->objectName().toStdString());
      Show(window);
      control->setFocus();
      const Presses presses(window);
      QTest::keyClick(control, Qt::Key_Escape);
      EXPECT_EQ(presses.Pressed(), std::vector<std::string>{closing->name});
      EXPECT_FALSE(window->isVisible());
    }
  }
  EXPECT_GT(dialogs, 0);
}

TEST_F(KeyboardTest, EscapeLeavesTheMainWindowOpen) {
  MainWindow* main = windows_.Get<MainWindow>();
  Show(main);
  for (QWidget* control : TabChain(main)) {
    SCOPED_TRACE(control->objectName().toStdString());
    control->setFocus();
    const Presses presses(main);
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_TRUE(presses.Pressed().empty());
    EXPECT_TRUE(main->isVisible());
  }
}

// While a window runs work aside its buttons are disabled, and Escape closes nothing.
TEST_F(KeyboardTest, EscapeDoesNotCloseAWindowWhileItWorks) {
  AddEntryWindow* add = windows_.Get<AddEntryWindow>();
  Show(add);
  std::promise<void> go_on;
  bool open_while_working = false;
  QTimer::singleShot(0, add, [&] {
    QTest::keyClick(add, Qt::Key_Escape);
    open_while_working = add->isVisible();
    go_on.set_value();
  });
  std::shared_future<void> went_on = go_on.get_future().share();
  add->RunAside([went_on] { went_on.wait(); });
  EXPECT_TRUE(open_while_working);
  EXPECT_TRUE(add->isVisible());
}

// ---- Return and Ctrl+Return ----

// Return (or the keypad's Enter) in any one-line box of any window presses its table's default
// button and nothing else; in a window without one it presses nothing.
TEST_F(KeyboardTest, ReturnInAOneLineBoxPressesTheDefaultButton) {
  WriteFileBytes("address.dat", "");
  int boxes = 0;
  for (const WindowEntry& entry : ListedWindows()) {
    const ControlRow* default_button = DefaultButtonRow(entry.layout());
    const std::vector<std::string> expected = default_button != nullptr
                                                  ? std::vector<std::string>{default_button->name}
                                                  : std::vector<std::string>{};
    Form* window = entry.get(windows_);
    for (const ControlRow& row : entry.layout().controls) {
      if (row.kind != ControlKind::Edit) continue;
      ++boxes;
      for (const Qt::KeyboardModifiers keypad : {Qt::NoModifier, Qt::KeypadModifier}) {
        SCOPED_TRACE(std::string(entry.object_name) + "." + row.name +
                     (keypad ? " Enter" : " Return"));
        Show(window);
        auto* box = Find<QLineEdit>(window, row.name.c_str());
        box->setFocus();
        const Presses presses(window);
        QTest::keyClick(box, keypad ? Qt::Key_Enter : Qt::Key_Return, keypad);
        EXPECT_EQ(presses.Pressed(), expected);
        window->hide();
      }
    }
  }
  EXPECT_GT(boxes, 0);
}

// The default is drawn as such, and it is the only one of its window: the button whose row says
// Default(), of which a table has at most one.
TEST_F(KeyboardTest, TheDefaultButtonsAreTheTablesOnes) {
  for (const WindowEntry& entry : ListedWindows()) {
    const FormLayout& layout = entry.layout();
    const auto defaults = std::count_if(layout.controls.begin(), layout.controls.end(),
                                        [](const ControlRow& row) { return row.default_button; });
    EXPECT_LE(defaults, 1) << entry.object_name;
    const Form* form = entry.get(windows_);
    for (const QPushButton* button : form->ClientArea()->findChildren<QPushButton*>()) {
      const std::string name = button->objectName().toStdString();
      const auto row = std::find_if(layout.controls.begin(), layout.controls.end(),
                                    [&name](const ControlRow& r) { return r.name == name; });
      const bool expected = row != layout.controls.end() && row->default_button;
      EXPECT_EQ(button->isDefault(), expected) << entry.object_name << "." << name;
    }
  }
}

// Return in a box of many lines is the box's own, a read-only one's too: it presses nothing.
TEST_F(KeyboardTest, ReturnInAMultiLineBoxPressesNothing) {
  CreateAccountWindow* add = windows_.Get<CreateAccountWindow>();
  MainWindow* main = windows_.Get<MainWindow>();
  for (const auto& [window, box] : {std::pair<Form*, Memo*>(add, add->ProgressBox()),
                                    std::pair<Form*, Memo*>(add, add->NewKeyBox()),
                                    std::pair<Form*, Memo*>(main, main->OutputBox())}) {
    SCOPED_TRACE(box->objectName().toStdString());
    Show(window);
    box->setFocus();
    const Presses presses(window);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(presses.Pressed().empty());
    EXPECT_TRUE(window->isVisible());
  }
}

TEST_F(KeyboardTest, CtrlReturnInTheMessagePressesEncrypt) {
  MainWindow* main = windows_.Get<MainWindow>();
  struct Case {
    const char* what;
    Memo* box;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool encrypts;
    const char* text_after;  // what the box holds after the key, from "ab"
  } cases[] = {
      {"Ctrl+Return", main->InputBox(), Qt::Key_Return, Qt::ControlModifier, true, "ab"},
      {"Ctrl+Enter", main->InputBox(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier,
       true, "ab"},
      {"Return", main->InputBox(), Qt::Key_Return, Qt::NoModifier, false, "ab\r\n"},
      {"Shift+Return", main->InputBox(), Qt::Key_Return, Qt::ShiftModifier, false, "ab\r\n"},
      {"Ctrl+Return elsewhere", main->CorrespondentKeyBox(), Qt::Key_Return, Qt::ControlModifier,
       false, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(main);
    c.box->SetText("ab");
    c.box->setFocus();
    c.box->MoveCaretToEnd();
    const Presses presses(main);
    QTest::keyClick(c.box, c.key, c.modifiers);
    EXPECT_EQ(presses.Pressed(),
              c.encrypts ? std::vector<std::string>{"EncryptButton"} : std::vector<std::string>{});
    EXPECT_EQ(c.box->Text(), c.text_after);
  }
}

// ---- Access keys ----

// Each menu entry's caption marks its access key, and the key is the table's.
TEST_F(KeyboardTest, EveryMenuEntryHasTheAccessKeyOfItsRow) {
  const MainWindow* main = windows_.Get<MainWindow>();
  for (const MenuEntry& entry : main->LayoutTable().menu) {
    SCOPED_TRACE(entry.name);
    ASSERT_NE(entry.access_key, 0);
    const QString text = main->MenuItem(entry.name)->text();
    EXPECT_EQ(QString(text).remove(QLatin1Char('&')), QString::fromStdString(entry.caption));
    EXPECT_EQ(text.count(QLatin1Char('&')), 1);
    EXPECT_EQ(QKeySequence::mnemonic(text),
              QKeySequence(QKeyCombination(Qt::AltModifier,
                                           Qt::Key(QChar(entry.access_key).toUpper().unicode()))));
  }
}

// Alt and a menu's key open it, and the keys of the entries along the way choose an item; each
// item of the menu is chosen this way, and only it.
TEST_F(KeyboardTest, EveryMenuItemIsChosenByItsAccessKeys) {
  MainWindow* main = windows_.Get<MainWindow>();
  const std::vector<MenuEntry>& menu = main->LayoutTable().menu;
  const auto entry_named = [&menu](const std::string& name) -> const MenuEntry& {
    for (const MenuEntry& entry : menu) {
      if (entry.name == name) return entry;
    }
    throw std::logic_error("no menu entry " + name);
  };
  std::map<std::string, std::unique_ptr<QSignalSpy>> chosen;
  for (const MenuEntry& entry : menu) {
    chosen[entry.name] =
        std::make_unique<QSignalSpy>(main->MenuItem(entry.name), &QAction::triggered);
  }
  int items = 0;
  for (const MenuEntry& item : menu) {
    if (main->MenuItem(item.name)->menu() != nullptr) continue;
    SCOPED_TRACE(item.name);
    ++items;
    std::vector<char> keys;
    for (const MenuEntry* at = &item;; at = &entry_named(at->parent)) {
      keys.insert(keys.begin(), at->access_key);
      if (at->parent.empty()) break;
    }
    Show(main);
    for (auto& [name, spy] : chosen) spy->clear();
    // A window the item opens is closed as soon as it is up.
    QTimer::singleShot(0, main, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    QTest::keyClick(main, Qt::Key(QChar(keys.front()).toUpper().unicode()), Qt::AltModifier);
    for (std::size_t i = 1; i < keys.size(); ++i) {
      QWidget* popup = QApplication::activePopupWidget();
      ASSERT_NE(popup, nullptr) << "no menu open for key " << keys[i];
      QTest::keyClick(popup, Qt::Key(QChar(keys[i]).toUpper().unicode()));
    }
    for (const auto& [name, spy] : chosen) {
      EXPECT_EQ(spy->count(), name == item.name ? 1 : 0) << name;
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  EXPECT_EQ(items, 8);
}

bool UnderlinesAccessKeys(const QWidget* widget) {
  return QApplication::style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, widget) != 0;
}

// The access keys show while Alt is held, and while the menus are used from the keyboard after
// it; a click puts them away, as does leaving the menus.
TEST_F(KeyboardTest, TheAccessKeysAreUnderlinedWhileAltIsHeld) {
  MainWindow* main = windows_.Get<MainWindow>();
  Show(main);
  auto* bar = main->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  main->InputBox()->setFocus();
  const QImage plain = bar->grab().toImage();
  EXPECT_FALSE(UnderlinesAccessKeys(bar));

  QTest::keyPress(main->InputBox(), Qt::Key_Alt, Qt::AltModifier);
  EXPECT_TRUE(UnderlinesAccessKeys(bar));
  const QImage held = bar->grab().toImage();
  EXPECT_NE(held, plain);
  // Only the letters changed: the underlines lie within the titles, below the middle of the bar.
  const QRect titles = bar->actionGeometry(main->MenuItem("Quillnet1"))
                           .united(bar->actionGeometry(main->MenuItem("Help2")));
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (held.pixel(x, y) == plain.pixel(x, y)) continue;
      EXPECT_TRUE(titles.contains(x, y) && y > plain.height() / 2) << x << "," << y;
    }
  }
  // Released, Alt leaves the first menu selected from the keyboard: the keys stay in sight.
  QTest::keyRelease(main->InputBox(), Qt::Key_Alt);
  EXPECT_EQ(bar->activeAction(), main->MenuItem("Quillnet1"));
  EXPECT_TRUE(UnderlinesAccessKeys(bar));
  // Down opens the menu; its items show their keys too.
  QTest::keyClick(bar, Qt::Key_Down);
  ASSERT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
  EXPECT_TRUE(UnderlinesAccessKeys(QApplication::activePopupWidget()));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  if (QApplication::activePopupWidget() != nullptr) {
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  }
  QTest::keyClick(bar, Qt::Key_Escape);
  EXPECT_EQ(bar->activeAction(), nullptr);
  EXPECT_FALSE(UnderlinesAccessKeys(bar));
  EXPECT_EQ(bar->grab().toImage(), plain);

  // A menu opened with the mouse shows no keys, even after Alt was pressed before.
  QTest::keyClick(main->InputBox(), Qt::Key_F10);
  EXPECT_TRUE(UnderlinesAccessKeys(bar));
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                    bar->actionGeometry(main->MenuItem("AddressBook1")).center());
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(UnderlinesAccessKeys(popup));
  popup->close();
}

}  // namespace
}  // namespace quillnet::ui::testing
