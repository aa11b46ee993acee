#include "ui_test.h"

#include <QApplication>
#include <QCoreApplication>

#include "platform/look.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace quillnet::ui::testing {

void UiTest::SetUp() {
  previous_directory_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "quillnet-ui-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;
  std::filesystem::current_path(directory_);

  MessageBox::SetNextAnswer(MessageBox::Button::Ok);
  MessageBox::ClearHistory();
  MessageBox::SetOnShown(nullptr);
  application_ = std::make_unique<Application>();
  CreateForms(*application_, forms_);
}

namespace {

constexpr const char* kThemedKinds[] = {"QPushButton",    "QLabel",    "QLineEdit",
                                        "QPlainTextEdit", "QGroupBox", "QMenuBar",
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

void UiTest::TearDown() {
  for (const char* kind : kThemedKinds) QApplication::setFont(FormFont(), kind);
  QApplication::setFont(FormFont());
  application_.reset();
  MessageBox::SetOnShown(nullptr);
  std::filesystem::current_path(previous_directory_);
  std::filesystem::remove_all(directory_);
}

MessageBox::Shown UiTest::LastBox() {
  const auto& history = MessageBox::History();
  return history.empty() ? MessageBox::Shown{} : history.back();
}

std::string UiTest::DirectoryListing() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const auto& name : names) listing += name + " ";
  return listing;
}

std::string UiTest::ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void UiTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

QString Display(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace quillnet::ui::testing
