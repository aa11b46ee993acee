// After a notice is dismissed, its window is active again with the focus on the control that
// makes sense next: where the focus was, or for the notice before a key is generated, the box
// after the Generate button, which then shows the progress. The boxes here are shown for real and
// answered with Return, as a user does; with no window manager to give the focus back (offscreen,
// and a bare X server, ui.x11_notice_focus), it would be nowhere.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "forms/add_entry_window.h"
#include "forms/create_account_window.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "platform/memo.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

constexpr char kKey[] = "01100110011001100110011001100110";

// Answers each message box that comes up with Return, once it is up, and counts them.
class ReturnToEveryBox : public QObject {
 public:
  ReturnToEveryBox() { qApp->installEventFilter(this); }
  int answered() const { return answered_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
      QTimer::singleShot(0, watched, [this, box = static_cast<QMessageBox*>(watched)] {
        ++answered_;
        QTest::keyClick(box, Qt::Key_Return);
      });
    }
    return false;
  }

 private:
  int answered_ = 0;
};

class NoticeFocusTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MessageBox::ClearNextAnswer();
    windows_.Get<CreateAccountWindow>()->SetKeyClock([] { return 43'200'000u; });
  }
  void TearDown() override {
    MessageBox::SetNextAnswer(MessageBox::Button::Ok);
    UiTest::TearDown();
  }
  static void Show(Form* window) { ASSERT_TRUE(ShowActive(window)); }
  // Waits until `control` has the focus in the active window, or until it is clear it will not.
  static bool FocusComesTo(QWidget* control) {
    return QTest::qWaitFor([control] { return QApplication::focusWidget() == control; });
  }
};

TEST_F(NoticeFocusTest, TheFocusGoesBackToTheControlThatMakesSenseNext) {
  auto* main = windows_.Get<MainWindow>();
  auto* add = windows_.Get<CreateAccountWindow>();
  auto* load = windows_.Get<LoadAccountWindow>();
  struct Case {
    const char* what;
    Form* window;
    QWidget* focused;  // the control the key is pressed in
    Qt::Key key;
    std::function<void()> prepare;
    QWidget* focused_after;
    const char* status_after;  // what Add Account's Status shows once done; "" for no matter
  } cases[] = {
      {"Generate New Key: on to the progress", add, Button(add, "Button1"), Qt::Key_Space, [] {},
       add->ProgressBox(), "Complete."},
      {"Generate New Key from the name box", add, add->ScreenNameBox(), Qt::Key_Return, [] {},
       add->ProgressBox(), "Complete."},
      {"Save New Account without a key: back to the button", add, Button(add, "Button2"),
       Qt::Key_Space,
       [add] {
         add->ScreenNameBox()->SetText("alice");
         add->NewKeyBox()->SetText(add->NewKeyBox()->InitialText());
       },
       Button(add, "Button2"), ""},
      {"Load Account of no account: back to the name", load, load->ScreenNameBox(), Qt::Key_Return,
       [load] { load->ScreenNameBox()->SetText("nobody"); }, load->ScreenNameBox(), ""},
      {"Encrypt without a key: back to Encrypt", main, Button(main, "EncryptButton"), Qt::Key_Space,
       [main] { main->CorrespondentKeyBox()->SetText(""); }, Button(main, "EncryptButton"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(c.window);
    c.prepare();
    c.focused->setFocus();
    ASSERT_TRUE(FocusComesTo(c.focused));
    ReturnToEveryBox answers;
    QTest::keyClick(c.focused, c.key);
    EXPECT_EQ(answers.answered(), 1);
    EXPECT_TRUE(FocusComesTo(c.focused_after))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("nothing"));
    EXPECT_EQ(QApplication::activeWindow(), c.window);
    if (*c.status_after != '\0') {
      EXPECT_EQ(add->ProgressBox()->Text(), c.status_after);
    }
    c.window->hide();
  }
}

// A notice that ends with its window closing gives the focus back to the window that opened it.
TEST_F(NoticeFocusTest, AfterAnEntryIsAddedTheMainWindowHasTheFocusAgain) {
  auto* main = windows_.Get<MainWindow>();
  auto* add = windows_.Get<AddEntryWindow>();
  WriteFileBytes("address.dat", "");
  Show(main);
  main->InputBox()->setFocus();
  ASSERT_TRUE(FocusComesTo(main->InputBox()));
  ReturnToEveryBox answers;
  // Once Add Entry is up: Return in its key box adds the entry; the window closes after the box.
  QTimer::singleShot(0, add, [add] {
    add->ScreenNameBox()->SetText("bob");
    add->PublicKeyBox()->SetText(kKey);
    add->PublicKeyBox()->setFocus();
    QTest::keyClick(add->PublicKeyBox(), Qt::Key_Return);
    if (add->isVisible()) add->Close();  // a failure, told below, rather than a wait for ever
  });
  main->MenuItem("AddEntry1")->trigger();
  EXPECT_EQ(answers.answered(), 1);
  EXPECT_FALSE(add->isVisible());
  EXPECT_EQ(ReadFileBytes("address.dat"), std::string("\r\nbob\r\n") + kKey + "\r\n");
  EXPECT_TRUE(FocusComesTo(main->InputBox()));
  EXPECT_EQ(QApplication::activeWindow(), main);
}

}  // namespace
}  // namespace quillnet::ui::testing
