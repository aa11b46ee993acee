// Online Help's "Read QUILLNET.DOC": which copy of the guide it shows, what it refuses to read,
// and the guide itself, which names every window and menu item of the program.

#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "forms/online_help_window.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

namespace fs = std::filesystem;

std::string SourceGuide() {
  std::ifstream file(std::string(QUILLNET_SOURCE_DIR) + "/QUILLNET.DOC", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class UserGuideTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    help_ = windows_.Get<OnlineHelpWindow>();
    // The installed copy, in a folder beside the working folder, where each case puts it.
    installed_dir_ = fs::current_path() / "installed";
    fs::create_directory(installed_dir_);
    help_->SetInstalledGuide((installed_dir_ / "QUILLNET.DOC").string());
    help_->show();
  }

  // Presses "Read QUILLNET.DOC"; the guide's text as its window showed it, or nothing when no
  // window was shown.
  std::optional<QString> Read() {
    std::optional<QString> shown;
    GuideWindow& guide = help_->Guide();
    QTimer::singleShot(0, &guide, [&] {
      if (guide.isVisible()) shown = guide.GuideBox()->toPlainText();
      Button(&guide, "Button1")->click();
    });
    Button(help_, "ReadGuideButton")->click();
    EXPECT_FALSE(guide.isVisible());
    return shown;
  }

  OnlineHelpWindow* help_ = nullptr;
  fs::path installed_dir_;
};

TEST_F(UserGuideTest, ShowsTheWorkingFoldersCopyFirstElseTheInstalledOne) {
  WriteFileBytes("installed/QUILLNET.DOC", "the installed guide\n");
  EXPECT_EQ(Read(), QStringLiteral("the installed guide\n"));
  WriteFileBytes("QUILLNET.DOC", "the folder's guide\r\nsecond line\r\n");
  EXPECT_EQ(Read(), QStringLiteral("the folder's guide\nsecond line\n"));
  EXPECT_EQ(BoxCount(), 0u);
}

// The guide's window is read as the other windows are: its box, which has no caption, by a name.
TEST_F(UserGuideTest, TheGuidesBoxIsReadAsUserGuide) {
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(help_->Guide().GuideBox());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("User guide"));
  EXPECT_TRUE(box->state().readOnly);
  EXPECT_EQ(help_->Guide().windowTitle(), QStringLiteral("QUILLNET.DOC"));
}

TEST_F(UserGuideTest, ShowsTheGuideOfThisSourceWhole) {
  help_->SetInstalledGuide(std::string(QUILLNET_SOURCE_DIR) + "/QUILLNET.DOC");
  const std::string guide = SourceGuide();
  ASSERT_GT(guide.size(), 10000u);
  EXPECT_EQ(Read(), QString::fromStdString(guide));
}

struct Refusal {
  const char* what;
  void (*plant)(const fs::path& installed_dir);
  const char* message;  // %I stands for the installed copy's path
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.what; }

class RefusedGuideTest : public UserGuideTest, public ::testing::WithParamInterface<Refusal> {};

// Nothing is shown but the error, which names the file and its fault; nothing waits on a pipe.
TEST_P(RefusedGuideTest, IsNotShown) {
  WriteFileBytes("secret", "another user's file\n");
  GetParam().plant(installed_dir_);
  EXPECT_EQ(Read(), std::nullopt);
  ASSERT_EQ(BoxCount(), 1u);
  QString message = QString::fromLatin1(GetParam().message);
  message.replace(QStringLiteral("%I"),
                  QString::fromStdString((installed_dir_ / "QUILLNET.DOC").string()));
  EXPECT_EQ(LastBox().text, message);
  EXPECT_EQ(LastBox().caption, QStringLiteral("Quillnet"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedGuideTest,
    ::testing::Values(
        Refusal{"nowhere", [](const fs::path&) {},
                "QUILLNET.DOC is neither in the current folder nor at %I."},
        Refusal{"link_out_of_the_folder",
                [](const fs::path&) { fs::create_symlink("/etc/passwd", "QUILLNET.DOC"); },
                "QUILLNET.DOC is a link that leads outside the current folder."},
        Refusal{"pipe_in_the_folder", [](const fs::path&) { ::mkfifo("QUILLNET.DOC", 0600); },
                "QUILLNET.DOC is a named pipe, not a file."},
        Refusal{"socket_in_the_folder",
                [](const fs::path&) { quillnet::testing::MakeSocket("QUILLNET.DOC"); },
                "QUILLNET.DOC is a socket, not a file."},
        Refusal{"folder_in_the_folder",
                [](const fs::path&) { fs::create_directory("QUILLNET.DOC"); },
                "QUILLNET.DOC is a folder, not a file."},
        Refusal{"too_big_in_the_folder",
                [](const fs::path&) {
                  WriteFileBytes("QUILLNET.DOC", std::string((1 << 20) + 1, 'x'));
                },
                "QUILLNET.DOC is larger than 1 MiB; it is not a user guide."},
        Refusal{"installed_link",
                [](const fs::path& dir) {
                  fs::create_symlink(fs::absolute("secret"), dir / "QUILLNET.DOC");
                },
                "%I is a symbolic link; it is not read."},
        Refusal{"installed_pipe",
                [](const fs::path& dir) { ::mkfifo((dir / "QUILLNET.DOC").c_str(), 0600); },
                "%I is a named pipe, not a file."},
        Refusal{"installed_socket",
                [](const fs::path& dir) {
                  quillnet::testing::MakeSocket((dir / "QUILLNET.DOC").string());
                },
                "%I is a socket, not a file."}),
    [](const auto& info) { return std::string(info.param.what); });

// The guide tells how to use every window and every menu item, by the captions a user sees.
TEST(UserGuideContentTest, NamesEveryWindowMenuItemAndButton) {
  const std::string guide = SourceGuide();
  std::vector<std::string> captions;
  for (const WindowEntry& window : ListedWindows()) {
    const FormLayout* layout = &window.layout();
    // The main window is the program itself; the others are named by their captions.
    if (window.opener.window != nullptr) captions.push_back(layout->caption);
    for (const MenuEntry& entry : layout->menu) captions.push_back(entry.caption);
    for (const ControlRow& row : layout->controls) {
      if (row.kind == ControlKind::Button && row.text != "OK") captions.push_back(row.text);
    }
  }
  for (const std::string& caption : captions) {
    EXPECT_NE(guide.find(caption), std::string::npos) << caption;
  }
  EXPECT_NE(guide.find("NOT STRONG ENCRYPTION"), std::string::npos);
  for (const char* command :
       {"generate-key", "create-account", "show-account", "add-entry", "show-book", "encrypt",
        "decrypt", "--key-file", "--to", "--account", "--armor", "--raw", "--output",
        "--trim-final-newline", "--directory"}) {
    EXPECT_NE(guide.find(command), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace quillnet::ui::testing
