#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidgetList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "forms/windows.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

// Test failures show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quillnet::ui::testing {

using quillnet::testing::AllBytes;
using quillnet::testing::IsKey;
using quillnet::testing::ListDirectory;
using quillnet::testing::ReadFileBytes;
using quillnet::testing::WriteFileBytes;

// Each test gets the program's windows freshly created, its own empty current directory, and
// message boxes that are answered at once and recorded.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The last message box shown, or an empty record when none was.
  static MessageBox::Shown LastBox();
  static std::size_t BoxCount() { return MessageBox::History().size(); }

  std::unique_ptr<Application> application_;
  Windows windows_;

 private:
  std::optional<quillnet::testing::ScopedTempCwd> directory_;
  QWidgetList widgets_before_;
};

QString Display(const std::string& utf8);

// The control of that name in a window's layout table, found by its object name; a window without
// a control of that name and kind fails the test, naming it.
template <class T>
T* Find(const QWidget* window, const char* name) {
  T* control = window->findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) {
    throw std::logic_error(window->objectName().toStdString() + " has no control " + name +
                           " of the expected kind");
  }
  return control;
}

inline QPushButton* Button(const QWidget* window, const char* name) {
  return Find<QPushButton>(window, name);
}

// Shows `window` and makes it the active window, waiting until it is: the keys a test presses go
// to the active window. The offscreen platform keeps a window it hid as the focus window and takes
// a request to activate that one again for nothing, so a window of the test's own is made active
// in between.
[[nodiscard]] bool ShowActive(QWidget* window);

// Makes a shown window the active one, as a window manager does when the window over it closes;
// the offscreen platform leaves that to the program, and on an X server it comes a moment later.
// An activation asked for earlier, of the window that opened a dialog, may come late: the window
// is asked for again until it has stayed active for a while.
void Activate(QWidget* window);

// Changes the application's fonts once the windows exist, as a desktop theme such as qt6ct does
// (a large bold italic serif, for the application and for each kind of control); the fonts are
// put back after each test.
void ApplyAThemesFonts();

}  // namespace quillnet::ui::testing
