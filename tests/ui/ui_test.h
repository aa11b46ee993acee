#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <memory>
#include <string>

#include "forms/forms.h"
#include "platform/application.h"
#include "platform/message_box.h"

// Test failures show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quillnet::ui::testing {

// Each test gets the seven windows freshly created, its own empty current directory, and message
// boxes that are answered at once and recorded.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The last message box shown, or an empty record when none was.
  static MessageBox::Shown LastBox();
  static std::size_t BoxCount() { return MessageBox::History().size(); }

  // Names of the files in the current directory, sorted.
  static std::string DirectoryListing();
  static std::string ReadFile(const std::string& name);
  static void WriteFile(const std::string& name, const std::string& bytes);

  std::unique_ptr<Application> application_;
  Forms forms_;

 private:
  std::filesystem::path previous_directory_;
  std::filesystem::path directory_;
};

QString Display(const std::string& utf8);

// Changes the application's fonts once the windows exist, as a desktop theme such as qt6ct does
// (a large bold italic serif, for the application and for each kind of control); the fonts are
// put back after each test.
void ApplyAThemesFonts();

}  // namespace quillnet::ui::testing
