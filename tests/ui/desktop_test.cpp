// How the windows meet the desktop around them: icon and desktop entry, message boxes whose
// captions fit a title bar, the Return key, and fonts that a desktop theme cannot take away.

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "forms/add_entry_window.h"
#include "forms/create_account_window.h"
#include "forms/main_window.h"
#include "platform/look.h"
#include "platform/memo.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

using DesktopTest = UiTest;

TEST_F(DesktopTest, EveryWindowShowsTheEmblemAndTheProgramNamesItsDesktopEntry) {
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.example.quillnet"));
  for (Form* form : application_->Forms()) {
    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull()) << form->objectName().toStdString();
    // The emblem: a dark rounded square, not Qt's generic icon.
    const QImage picture = icon.pixmap(QSize(64, 64), 1.0).toImage();
    EXPECT_EQ(picture.size(), QSize(64, 64));
    EXPECT_LT(qGray(picture.pixel(32, 6)), 100) << form->objectName().toStdString();
  }
}

TEST_F(DesktopTest, MessageBoxesAreAsWideAsTheirCaptionNeeds) {
  const std::pair<QString, QString> boxes[] = {
      {QStringLiteral("ALICE"), QStringLiteral("FILE SAVED AS")},
      {QStringLiteral("File not found."), QStringLiteral("Quillnet")},
      {QStringLiteral("Address Book is updated."), QStringLiteral("Update Complete")},
      {QStringLiteral("x"), QStringLiteral("A caption far longer than the text of its box")},
  };
  for (const auto& [text, caption] : boxes) {
    SCOPED_TRACE(caption.toStdString());
    auto box = MessageBox::Build(text, caption, MessageBox::Icon::None);
    box->show();
    QTest::qWait(1);
    // No wider than the screen, though.
    const int screen = box->screen()->availableGeometry().width();
    EXPECT_GE(box->width(), std::min(MessageBox::TitleBarWidth(caption), screen));
    // A title bar needs at least the caption in a bold font larger than the box's text.
    QFont title = box->font();
    title.setBold(true);
    EXPECT_GT(MessageBox::TitleBarWidth(caption), QFontMetrics(title).horizontalAdvance(caption));
    box->close();
  }
}

TEST_F(DesktopTest, ReturnPressesTheFocusedButtonAndInAOneLineBoxTheDefault) {
  AddEntryWindow* add = windows_.Get<AddEntryWindow>();
  WriteFileBytes("address.dat", "");
  add->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(add));
  add->ScreenNameBox()->SetText("bob");
  add->PublicKeyBox()->SetText("1");
  // In a one-line box, Return presses the default button, "Add Entry", which adds and confirms.
  add->ScreenNameBox()->setFocus();
  QTest::keyClick(add->ScreenNameBox(), Qt::Key_Return);
  EXPECT_EQ(ReadFileBytes("address.dat"), "\r\nbob\r\n1\r\n");
  EXPECT_EQ(LastBox().caption, QStringLiteral("Update Complete"));
  EXPECT_FALSE(add->isVisible());
  // On a button, Return presses that button: Enter on the keypad on "Cancel" closes the window
  // and adds nothing.
  add->show();
  Button(add, "Button2")->setFocus();
  QTest::keyClick(Button(add, "Button2"), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(add->isVisible());
  EXPECT_EQ(ReadFileBytes("address.dat"), "\r\nbob\r\n1\r\n");
}

TEST_F(DesktopTest, TheStatusBoxKeepsItsLatestProgressMarkInSight) {
  CreateAccountWindow* add = windows_.Get<CreateAccountWindow>();
  add->SetKeyClock([] { return 43'200'000u; });
  add->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(add));
  int passes_seen = 0;
  int passes_in_sight = 0;
  // Each time the box is painted during generation, its last character must be in sight.
  class Watcher : public QObject {
   public:
    Watcher(Memo* box, int& seen, int& in_sight) : box_(box), seen_(seen), in_sight_(in_sight) {
      box->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && box_->Text().find('>') != std::string::npos) {
        ++seen_;
        const QRect end = box_->CharacterRect(box_->toPlainText().size());
        if (box_->viewport()->rect().contains(end.center())) ++in_sight_;
      }
      return QObject::eventFilter(watched, event);
    }

   private:
    Memo* box_;
    int& seen_;
    int& in_sight_;
  } watcher(add->ProgressBox(), passes_seen, passes_in_sight);
  Button(add, "Button1")->click();
  EXPECT_EQ(passes_seen, 32);
  EXPECT_EQ(passes_in_sight, passes_seen);
}

TEST_F(DesktopTest, TheMenusAreReachedFromTheKeyboard) {
  MainWindow* main = windows_.Get<MainWindow>();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  auto* bar = main->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  main->InputBox()->setFocus();
  QTest::keyClick(main->InputBox(), Qt::Key_F10);
  EXPECT_EQ(bar->activeAction(), main->MenuItem("Quillnet1"));
  // From there the arrow keys go on to the other menus.
  QTest::keyClick(bar, Qt::Key_Right);
  EXPECT_EQ(bar->activeAction(), main->MenuItem("AddressBook1"));
  QTest::keyClick(bar, Qt::Key_Escape);
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation), 1);
}

// Every font of every window, by window and control.
std::map<std::string, QFont> FontsOf(const std::vector<Form*>& forms) {
  std::map<std::string, QFont> fonts;
  for (Form* form : forms) {
    for (QWidget* widget : form->findChildren<QWidget*>()) {
      fonts[form->objectName().toStdString() + "." + widget->objectName().toStdString() + "#" +
            widget->metaObject()->className()] = widget->font();
    }
  }
  return fonts;
}

TEST_F(DesktopTest, WindowsKeepTheirFontsWhenTheDesktopThemeChangesThem) {
  const auto before = FontsOf(application_->Forms());
  ApplyAThemesFonts();
  const auto after = FontsOf(application_->Forms());
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [control, font] : before) {
    EXPECT_EQ(after.at(control), font)
        << control << " now " << after.at(control).toString().toStdString();
  }
}

}  // namespace
}  // namespace quillnet::ui::testing
