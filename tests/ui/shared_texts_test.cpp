// The windows show the texts of texts/*.txt whole: Online Help's and About's labels, line by
// line, and the notices. The files are read here on their own, not through the generated header.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QStringList>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/version.h"
#include "forms/about_window.h"
#include "forms/create_account_window.h"
#include "forms/online_help_window.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Parses the shared text files into entries, each a kind with its lines, and compares them with
// what the windows' labels and message boxes hold. DesktopEntries reads the file anew at each
// call; Lines flattens its entries into one list while LabelTexts gathers the window's side, so
// the two must agree in order and in length. The test of looks pairs lines with labels by position
// instead, and the test of notices finds entries by their kind.
struct Entry {
  std::string kind;
  std::vector<std::string> lines;
};

// The desktop's entries of texts/NAME.txt.
std::vector<Entry> DesktopEntries(const std::string& name) {
  std::ifstream file(std::string(QUILLNET_SOURCE_DIR) + "/texts/" + name + ".txt");
  if (!file) throw std::runtime_error("cannot read texts/" + name + ".txt");
  std::vector<Entry> entries;
  // Turns true only where an entry is pushed, so back() below has an entry to return; lines ahead
  // of the first header are dropped.
  bool shown = false;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Cuts the first and last characters, so the closing bracket must end the line. "[text
      // desktop]" and "[text]" both give an entry of kind "text"; any other word after the space
      // drops the lines up to the next header.
      const std::string header = line.substr(1, line.size() - 2);
      const auto space = header.find(' ');
      shown = space == std::string::npos || header.substr(space + 1) == "desktop";
      if (shown) entries.push_back({header.substr(0, space), {}});
    } else if (shown) {
      entries.back().lines.push_back(line);
    }
  }
  return entries;
}

QStringList Lines(const std::vector<Entry>& entries) {
  QStringList lines;
  for (const Entry& entry : entries) {
    for (const std::string& line : entry.lines) {
      lines << QString::fromStdString(line).replace(QStringLiteral("@VERSION@"),
                                                    QString::fromLatin1(kVersion));
    }
  }
  return lines;
}

// The texts of a window's labels, in the order of its layout table.
QStringList LabelTexts(const Form* window) {
  QStringList texts;
  for (const ControlRow& row : window->LayoutTable().controls) {
    if (row.kind == ControlKind::Label) texts << Find<QLabel>(window, row.name.c_str())->text();
  }
  return texts;
}

using SharedTextsTest = UiTest;

TEST_F(SharedTextsTest, OnlineHelpShowsItsFileLineByLine) {
  EXPECT_EQ(LabelTexts(windows_.Get<OnlineHelpWindow>()), Lines(DesktopEntries("online-help")));
}

TEST_F(SharedTextsTest, AboutShowsItsFileLineByLine) {
  EXPECT_EQ(LabelTexts(windows_.Get<AboutWindow>()), Lines(DesktopEntries("about")));
}

// Each kind of entry has its look: the same kind looks the same wherever it stands.
TEST_F(SharedTextsTest, EachKindOfHelpLineHasOneLook) {
  const auto* help = windows_.Get<OnlineHelpWindow>();
  std::vector<const QLabel*> labels;
  for (const ControlRow& row : help->LayoutTable().controls) {
    if (row.kind == ControlKind::Label) labels.push_back(Find<QLabel>(help, row.name.c_str()));
  }
  std::map<std::string, std::pair<QColor, QFont>> looks;
  // Runs on across entries: with entries of two and three lines, the first takes labels 0 and 1,
  // the second 2 to 4.
  std::size_t at = 0;
  for (const Entry& entry : DesktopEntries("online-help")) {
    for (std::size_t i = 0; i < entry.lines.size(); ++i, ++at) {
      ASSERT_LT(at, labels.size());
      const auto look =
          std::pair(labels[at]->palette().color(QPalette::WindowText), labels[at]->font());
      // emplace leaves a kind already present as it is, so the first line of a kind sets the look
      // that its later lines must equal.
      const auto known = looks.emplace(entry.kind, look).first;
      EXPECT_TRUE(known->second == look)
          << entry.kind << " at " << labels[at]->objectName().toStdString();
    }
  }
  EXPECT_NE(looks.at("important").first, looks.at("text").first);
  EXPECT_TRUE(looks.at("important").second.bold());
  EXPECT_FALSE(looks.at("text").second.bold());
}

TEST_F(SharedTextsTest, TheNoticesAreTheirFilesText) {
  std::map<std::string, QString> notices;
  for (const Entry& entry : DesktopEntries("notices")) {
    std::ostringstream joined;
    // Lines "a" and "b" become "a b", with no space at either end.
    for (std::size_t i = 0; i < entry.lines.size(); ++i) joined << (i ? " " : "") << entry.lines[i];
    notices[entry.kind] = QString::fromStdString(joined.str());
  }
  auto* create = windows_.Get<CreateAccountWindow>();
  Button(create, "Button2")->click();  // saving before a key is generated
  EXPECT_EQ(LastBox().text, notices.at("no-key"));
  Button(create, "Button1")->click();
  // The second click may open more than one box, so its first is read by index, which must exist.
  ASSERT_GE(BoxCount(), 2u);
  EXPECT_EQ(MessageBox::History().at(1).text, notices.at("generation"));
}

}  // namespace
}  // namespace quillnet::ui::testing
