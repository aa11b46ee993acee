#include "ui_test.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <string>

#include "platform/look.h"
#include "platform/user_settings.h"

namespace quillnet::ui::testing {

void UiTest::SetUp() {
  widgets_before_ = QApplication::allWidgets();
  directory_.emplace();
  // Each test starts with no settings remembered (the test run keeps them in a folder of its own).
  QDir(QFileInfo(UserSettingsPath()).path()).removeRecursively();
  MessageBox::SetNextAnswer(MessageBox::Button::Ok);
  MessageBox::ClearHistory();
  MessageBox::SetOnShown(nullptr);
  application_ = std::make_unique<Application>();
  CreateWindows(*application_, windows_);
}

namespace {

constexpr const char* kThemedKinds[] = {"QPushButton",         "QLabel",    "QLineEdit",
                                        "QAbstractScrollArea", "QGroupBox", "QMenuBar",
                                        "QAbstractButton"};

}  // namespace

void ApplyAThemesFonts() {
  QFont large(QStringLiteral("DejaVu Serif"));
  large.setPointSize(20);
  large.setBold(true);
  large.setItalic(true);
  QApplication::setFont(large);
  for (const char* kind : kThemedKinds) QApplication::setFont(large, kind);
  QCoreApplication::processEvents();
}

bool ShowActive(QWidget* window) {
  window->show();
  if (QGuiApplication::focusWindow() == window->windowHandle() &&
      QApplication::activeWindow() != window) {
    QWidget between;
    between.show();
    between.activateWindow();
    if (!QTest::qWaitFor([&between] { return QApplication::activeWindow() == &between; })) {
      return false;
    }
  }
  window->activateWindow();
  return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

void Activate(QWidget* window) {
  QElapsedTimer waited;
  waited.start();
  for (int steady = 0; steady < 20 && waited.elapsed() < 5000;) {
    if (QApplication::activeWindow() != window) {
      steady = 0;
      window->activateWindow();
      QTest::qWait(5);
    } else {
      ++steady;
      QCoreApplication::processEvents();
    }
  }
  ASSERT_EQ(QApplication::activeWindow(), window);
}

void UiTest::TearDown() {
  for (const char* kind : kThemedKinds) QApplication::setFont(FormFont(), kind);
  QApplication::setFont(FormFont());
  application_.reset();
  MessageBox::SetOnShown(nullptr);
  directory_.reset();
  // A widget the windows made and never deleted outlives them. The leak checker does not report
  // one (a leaked widget stays reachable from Qt's own records until the process ends), so the
  // widgets are compared here with those there were before the test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::string left;
  for (const QWidget* widget : QApplication::allWidgets()) {
    // Qt's own widget for a screen, made once when first asked for (on X11, by a menu bar).
    if (widgets_before_.contains(widget) || widget->windowType() == Qt::Desktop) continue;
    left += std::string(" ") + widget->metaObject()->className() + " \"" +
            widget->objectName().toStdString() + "\"";
  }
  EXPECT_EQ(left, "") << "widgets outlived the windows";
}

MessageBox::Shown UiTest::LastBox() {
  const auto& history = MessageBox::History();
  return history.empty() ? MessageBox::Shown{} : history.back();
}

QString Display(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace quillnet::ui::testing
