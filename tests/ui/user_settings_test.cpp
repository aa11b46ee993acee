// The user's settings file against what may stand at its place: links to files and folders
// elsewhere, dangling links, named pipes, sockets, devices, folders, files too big or another
// user's. Nothing is written through a link, nothing outside the settings folder is touched, no
// call waits, and the fault is told once. And the file as it should be: created private with
// its folders, values back as written, a file edited by hand keeping its other lines.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/io_error.h"
#include "forms/main_window.h"
#include "platform/user_settings.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

namespace fs = std::filesystem;

// What a follower of links would read from the planted files, and what must stay in them.
constexpr char kPlanted[] = "[General]\nName=planted\nMailSafeOutput=true\n";

fs::path SettingsFile() { return fs::path(UserSettingsPath().toStdString()); }
fs::path SettingsFolder() { return SettingsFile().parent_path(); }

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

// Runs `call` on a thread of its own and gives back its error's message, or nullopt when it
// returned. A call that has not come back after a long while fails the test: the named pipes in
// `folder` are then opened from both sides and taken away, so that a call held in open returns
// (and finds no pipe when it tries again) instead of holding the test for ever; one that waits
// on anything else ends the run.
std::optional<std::string> ErrorOf(const std::function<void()>& call,
                                   const fs::path& folder = SettingsFolder()) {
  std::future<void> done = std::async(std::launch::async, call);
  std::vector<int> readers;
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waits on what stands in " << folder;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      if (!S_ISFIFO(ModeOf(entry.path()))) continue;
      // A reader, kept, lets a writer held in open go on; a writer, closed at once, lets a
      // reader held in open go on and find the pipe ended.
      readers.push_back(::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      const int writer = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ::unlink(entry.path().c_str());
      if (writer >= 0) ::close(writer);
    }
    // Still waiting (on a lock, say): the thread cannot be stopped, so the run ends here.
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      std::fprintf(stderr, "the call still waits; the tests end here\n");
      std::_Exit(1);
    }
  }
  std::optional<std::string> error;
  try {
    done.get();
  } catch (const Error& e) {
    error = e.what();
  }
  for (int fd : readers) {
    if (fd >= 0) ::close(fd);
  }
  return error;
}

std::optional<std::string> WriteError(const QString& key, const QString& value) {
  return ErrorOf([&] { WriteUserSetting(key, value); });
}

bool MakeSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool made =
      fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return made;
}

bool Planted(const fs::path& path, const std::string& bytes) {
  WriteFileBytes(path, bytes);
  return ReadFileBytes(path) == bytes;
}

// A user who is not the one running the tests; only root can give a file to one.
constexpr uid_t kOtherUser = 54321;

class UserSettingsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    outside_ = fs::current_path() / "outside";
    fs::create_directory(outside_);
  }
  void TearDown() override {
    // Removes a planted link as a name: the folder it leads to is the test's own.
    std::error_code ignored;
    fs::remove_all(SettingsFolder(), ignored);
    UiTest::TearDown();
  }

  fs::path outside_;
};

// ---- What may stand at the settings file's place ----

struct Hostile {
  const char* what;
  // Makes the state, in an existing empty settings folder; false where this system cannot.
  std::function<bool(const fs::path& outside)> plant;
  std::string words;  // what the message says stands there
  // What must still hold after the writes.
  std::function<void(const fs::path& outside)> unchanged;
};

std::vector<Hostile> HostileStates() {
  const fs::path file = SettingsFile();
  const fs::path folder = SettingsFolder();
  return {
      {"link_to_a_file",
       [=](const fs::path& outside) {
         fs::create_symlink(outside / "notes.ini", file);
         return Planted(outside / "notes.ini", kPlanted);
       },
       file.string() + " is a link",
       [=](const fs::path& outside) {
         EXPECT_EQ(ReadFileBytes(outside / "notes.ini"), kPlanted);
         EXPECT_TRUE(fs::is_symlink(file));
       }},
      {"dangling_link",
       [=](const fs::path& outside) {
         fs::create_symlink(outside / "absent.ini", file);
         return true;
       },
       file.string() + " is a link",
       [=](const fs::path& outside) {
         EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "absent.ini")));
         EXPECT_TRUE(fs::is_symlink(file));
       }},
      {"folder_is_a_link",
       [=](const fs::path& outside) {
         fs::create_directory(outside / "Quillnet");
         fs::remove(folder);
         fs::create_directory_symlink(outside / "Quillnet", folder);
         return Planted(outside / "Quillnet" / "quillnet.ini", kPlanted);
       },
       "its folder " + folder.string() + " is a link",
       [=](const fs::path& outside) {
         EXPECT_EQ(ListDirectory(outside / "Quillnet"), "quillnet.ini");
         EXPECT_EQ(ReadFileBytes(outside / "Quillnet" / "quillnet.ini"), kPlanted);
       }},
      {"folder_is_a_dangling_link",
       [=](const fs::path& outside) {
         fs::remove(folder);
         fs::create_directory_symlink(outside / "Quillnet", folder);
         return true;
       },
       "its folder " + folder.string() + " is a link",
       [=](const fs::path& outside) {
         EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "Quillnet")));
       }},
      {"folder_is_a_file",
       [=](const fs::path&) {
         fs::remove(folder);
         return Planted(folder, kPlanted);
       },
       "its folder " + folder.string() + " is a file, not a folder",
       [=](const fs::path&) { EXPECT_EQ(ReadFileBytes(folder), kPlanted); }},
      {"named_pipe", [=](const fs::path&) { return ::mkfifo(file.c_str(), 0600) == 0; },
       file.string() + " is a named pipe, not a file",
       [=](const fs::path&) { EXPECT_TRUE(S_ISFIFO(ModeOf(file))); }},
      {"socket", [=](const fs::path&) { return MakeSocket(file); },
       file.string() + " is a socket, not a file",
       [=](const fs::path&) { EXPECT_TRUE(S_ISSOCK(ModeOf(file))); }},
      {"device",
       [=](const fs::path&) { return ::mknod(file.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0; },
       file.string() + " is a device, not a file",
       [=](const fs::path&) { EXPECT_TRUE(S_ISCHR(ModeOf(file))); }},
      {"folder",
       [=](const fs::path&) {
         return fs::create_directory(file) && Planted(file / "inside.ini", kPlanted);
       },
       file.string() + " is a folder, not a file",
       [=](const fs::path&) { EXPECT_EQ(ListDirectory(file), "inside.ini"); }},
      {"too_big",
       [=](const fs::path&) {
         std::string big = kPlanted;
         big.resize(64 * 1024 + 1, ';');
         return Planted(file, big);
       },
       file.string() + " is too big to be a settings file",
       [=](const fs::path&) {
         EXPECT_EQ(fs::file_size(file), 64u * 1024 + 1);
         EXPECT_TRUE(ReadFileBytes(file).starts_with(kPlanted));
       }},
      {"another_users_file",
       [=](const fs::path&) {
         return Planted(file, kPlanted) && ::chown(file.c_str(), kOtherUser, kOtherUser) == 0;
       },
       file.string() + " belongs to another user",
       [=](const fs::path&) {
         EXPECT_EQ(ReadFileBytes(file), kPlanted);
         struct stat st {};
         EXPECT_EQ(::stat(file.c_str(), &st) == 0 ? st.st_uid : 0, kOtherUser);
       }},
      {"another_users_folder",
       [=](const fs::path&) {
         return Planted(file, kPlanted) && ::chown(folder.c_str(), kOtherUser, kOtherUser) == 0;
       },
       "its folder " + folder.string() + " belongs to another user",
       [=](const fs::path&) {
         EXPECT_EQ(ListDirectory(folder), "quillnet.ini");
         EXPECT_EQ(ReadFileBytes(file), kPlanted);
       }},
  };
}

// Reading gives the default, as if there were no file; writing says once, naming the file and
// what stands there, that the choice is not remembered, and leaves everything as it was.
TEST_F(UserSettingsTest, WhatIsNoSettingsFileOfTheUsersIsNeitherReadNorWritten) {
  for (const Hostile& state : HostileStates()) {
    SCOPED_TRACE(state.what);
    fs::remove_all(SettingsFolder());
    fs::remove_all(outside_);
    fs::create_directories(outside_);
    // Nothing there is a usable state: whatever was told before may be told again.
    EXPECT_EQ(ReadUserSetting("Name"), QString());
    fs::create_directories(SettingsFolder());
    if (!state.plant(outside_)) {
      std::printf("[ NOTE     ] %s cannot be made here\n", state.what);
      continue;
    }
    std::optional<QString> name;
    std::optional<bool> choice;
    EXPECT_EQ(ErrorOf([&] {
                name = ReadUserSetting("Name");
                choice = ReadUserChoice("MailSafeOutput");
              }),
              std::nullopt);
    EXPECT_EQ(name, QString());
    EXPECT_EQ(choice, false);

    const std::string error = WriteError("Name", "written").value_or("no error");
    EXPECT_TRUE(error.starts_with("The choice is not remembered: the settings file " +
                                  SettingsFile().string() + " "))
        << error;
    EXPECT_NE(error.find(state.words), std::string::npos) << error;
    // The same fault again is not told again, for a choice as for any setting.
    EXPECT_EQ(ErrorOf([] { WriteUserChoice("MailSafeOutput", false); }), std::nullopt);
    EXPECT_EQ(WriteError("Name", "again"), std::nullopt);
    state.unchanged(outside_);
    if (fs::is_directory(fs::symlink_status(SettingsFolder()))) {
      for (const auto& entry : fs::directory_iterator(SettingsFolder())) {
        EXPECT_EQ(entry.path(), SettingsFile()) << "left behind";
      }
    }
  }
}

// The program never opens a lock file or anything else beside the settings file.
TEST_F(UserSettingsTest, NothingBesideTheFileIsOpened) {
  const fs::path lock = SettingsFile().string() + ".lock";
  const std::vector<std::pair<const char*, std::function<bool()>>> plants = {
      {"named_pipe", [&] { return ::mkfifo(lock.c_str(), 0600) == 0; }},
      {"link_to_a_file",
       [&] {
         fs::create_symlink(outside_ / "notes.ini", lock);
         return Planted(outside_ / "notes.ini", kPlanted);
       }},
      {"socket", [&] { return MakeSocket(lock); }},
  };
  for (const auto& [what, plant] : plants) {
    SCOPED_TRACE(what);
    fs::remove_all(SettingsFolder());
    fs::create_directories(SettingsFolder());
    ASSERT_TRUE(plant());
    const mode_t kind = ModeOf(lock) & S_IFMT;
    EXPECT_EQ(WriteError("Name", "Alice"), std::nullopt);
    EXPECT_EQ(ReadUserSetting("Name"), QStringLiteral("Alice"));
    EXPECT_EQ(ReadFileBytes(SettingsFile()), "[General]\nName=Alice\n");
    EXPECT_EQ(ModeOf(lock) & S_IFMT, kind);
  }
  EXPECT_EQ(ReadFileBytes(outside_ / "notes.ini"), kPlanted);
}

// In the menu: the first failed choice shows one box, the choices after it none; once the file
// can be written again, a new fault is told again.
TEST_F(UserSettingsTest, TheMenuTellsAFaultOnce) {
  MainWindow* main = windows_.Get<MainWindow>();
  fs::create_directories(SettingsFolder());
  fs::create_symlink(outside_ / "notes.ini", SettingsFile());
  ASSERT_TRUE(Planted(outside_ / "notes.ini", kPlanted));
  for (int k = 0; k < 3; ++k) main->MailSafeOutputItem()->trigger();
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QString::fromStdString("The choice is not remembered: the settings "
                                                   "file " +
                                                   SettingsFile().string() + " is a link."));
  EXPECT_FALSE(
      main->MailSafeOutputItem()->isChecked());  // checked by default, then chosen three times
  EXPECT_EQ(ReadFileBytes(outside_ / "notes.ini"), kPlanted);

  fs::remove(SettingsFile());
  main->MailSafeOutputItem()->trigger();
  EXPECT_EQ(BoxCount(), 1u);
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[General]\nMailSafeOutput=true\n");

  fs::remove(SettingsFile());
  fs::create_symlink(outside_ / "notes.ini", SettingsFile());
  main->MailSafeOutputItem()->trigger();
  EXPECT_EQ(BoxCount(), 2u);
  EXPECT_EQ(ReadFileBytes(outside_ / "notes.ini"), kPlanted);
}

// ---- The file as it should be ----

// The configuration folder and the Quillnet folder are made where missing, for the user alone,
// and the file is written for the user alone, with nothing left beside it.
TEST_F(UserSettingsTest, MissingFoldersAreMadeForTheUserAlone) {
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  const fs::path config = fs::current_path() / "config";
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString(config.string())));
  const mode_t mask = ::umask(022);
  const std::optional<std::string> error = WriteError("Name", "Alice");
  ::umask(mask);
  const fs::path file = SettingsFile();
  const QString read = ReadUserSetting("Name");
  qputenv("XDG_CONFIG_HOME", before);
  ASSERT_EQ(file, config / "Quillnet" / "quillnet.ini");
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(read, QStringLiteral("Alice"));
  EXPECT_EQ(ModeOf(config), S_IFDIR | 0700);
  EXPECT_EQ(ModeOf(config / "Quillnet"), S_IFDIR | 0700);
  EXPECT_EQ(ModeOf(file), S_IFREG | 0600);
  EXPECT_EQ(ListDirectory(config / "Quillnet"), "quillnet.ini");
  EXPECT_EQ(ReadFileBytes(file), "[General]\nName=Alice\n");
}

// Every value the file takes comes back as it was written, one line each.
TEST_F(UserSettingsTest, ValuesComeBackAsWritten) {
  std::string euros;
  while (euros.size() + 3 <= kMostSettingBytes) euros += "\u20ac";
  const std::string cases[] = {
      "Alice",
      "",
      " two  spaces ",
      "\"quoted\"",
      "\"",
      "\"open",
      "closed\"",
      "back\\slash\\",
      "\" \\\" \\",
      "a=b; c # d",
      "[General]",
      "caf\u00e9 \u2713 \U0001F600",
      std::string(kMostSettingBytes, 'x'),
      euros,
  };
  for (const std::string& value : cases) {
    SCOPED_TRACE(value);
    ASSERT_EQ(WriteError("Name", QString::fromStdString(value)), std::nullopt);
    ASSERT_EQ(WriteError("Other", "kept"), std::nullopt);
    EXPECT_EQ(ReadUserSetting("Name"), QString::fromStdString(value));
    EXPECT_EQ(ReadUserSetting("Other"), QStringLiteral("kept"));
    const std::string bytes = ReadFileBytes(SettingsFile());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3) << bytes;
    EXPECT_EQ(ModeOf(SettingsFile()), S_IFREG | 0600);
  }
  EXPECT_EQ(ModeOf(SettingsFolder()), S_IFDIR | 0700);
  EXPECT_EQ(ListDirectory(SettingsFolder()), "quillnet.ini");
  for (const bool choice : {true, false, true}) {
    WriteUserChoice("MailSafeOutput", choice);
    EXPECT_EQ(ReadUserChoice("MailSafeOutput"), choice);
  }
}

// What is not one line of bounded text is refused, every time, and the file stays as it was.
TEST_F(UserSettingsTest, ValuesThatAreNoLineOfTextAreRefused) {
  const QString cases[] = {
      QStringLiteral("two\nlines"),
      QStringLiteral("carriage\rreturn"),
      QStringLiteral("tab\there"),
      QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
      QStringLiteral("delete\x7f"),
      QStringLiteral("next line\u0085"),
      QStringLiteral("line\u2028separator"),
      QStringLiteral("paragraph\u2029separator"),
      QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
      QString(kMostSettingBytes + 1, QLatin1Char('x')),
      QString(kMostSettingBytes / 2, QChar(0xE9)) + QStringLiteral("x"),
  };
  ASSERT_EQ(WriteError("Name", "old"), std::nullopt);
  const std::string before = ReadFileBytes(SettingsFile());
  for (const QString& value : cases) {
    SCOPED_TRACE(value.toStdString());
    for (int k = 0; k < 2; ++k) {
      const std::optional<std::string> error = WriteError("Name", value);
      ASSERT_TRUE(error.has_value());
      EXPECT_NE(error->find(SettingsFile().string() + " cannot hold"), std::string::npos) << *error;
    }
    EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
  }
}

// A file edited by hand: a choice is read only from [General] (or before any section) and only
// as "true"; writing changes the one line of its key and keeps every other byte.
TEST_F(UserSettingsTest, AFileEditedByHandKeepsItsOtherLines) {
  const struct {
    const char* what;
    const char* before;
    bool checked;
    const char* after;  // once the choice is set to true
  } cases[] = {
      {"as_earlier_versions_wrote_it", "[General]\nMailSafeOutput=true\n", true,
       "[General]\nMailSafeOutput=true\n"},
      {"off", "[General]\nMailSafeOutput=false\n", false, "[General]\nMailSafeOutput=true\n"},
      {"other_keys_and_sections",
       "; my notes\n[General]\nOther=1\nMailSafeOutput=false\nLast=x\n\n[Window]\nSize=3\n", false,
       "; my notes\n[General]\nOther=1\nMailSafeOutput=true\nLast=x\n\n[Window]\nSize=3\n"},
      {"blanks_and_crlf", "[General]\r\nOther=1\r\n  MailSafeOutput = true  \r\n", true,
       "[General]\r\nOther=1\r\nMailSafeOutput=true\r\n"},
      {"key_missing", "[General]\nOther=1\n\n[Window]\nSize=3\n", false,
       "[General]\nOther=1\nMailSafeOutput=true\n\n[Window]\nSize=3\n"},
      {"no_line_end_at_the_end", "[General]\nOther=1", false,
       "[General]\nOther=1\nMailSafeOutput=true\n"},
      {"only_in_another_section", "[Window]\nMailSafeOutput=true\n", false,
       "[General]\nMailSafeOutput=true\n[Window]\nMailSafeOutput=true\n"},
      {"before_any_section", "MailSafeOutput=false\nOther=1\n", false,
       "MailSafeOutput=true\nOther=1\n"},
      {"missing_before_any_section", "Other=1\n", false,
       "[General]\nMailSafeOutput=true\nOther=1\n"},
      {"true_before_any_section", "MailSafeOutput=true\n", true, "MailSafeOutput=true\n"},
      {"commented_out", "[General]\n;MailSafeOutput=true\n#MailSafeOutput=true\n", false,
       "[General]\nMailSafeOutput=true\n;MailSafeOutput=true\n#MailSafeOutput=true\n"},
      {"twice", "[General]\nMailSafeOutput=false\nOther=1\nMailSafeOutput=true\n", false,
       "[General]\nMailSafeOutput=true\nOther=1\n"},
      {"not_true", "[General]\nMailSafeOutput=yes\n", false, "[General]\nMailSafeOutput=true\n"},
      {"empty", "", false, "[General]\nMailSafeOutput=true\n"},
      {"garbage", "\x01\xff garbage\n", false,
       "[General]\nMailSafeOutput=true\n\x01\xff garbage\n"},
  };
  fs::create_directories(SettingsFolder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Planted(SettingsFile(), c.before));
    fs::permissions(SettingsFile(), fs::perms(0644));
    EXPECT_EQ(ReadUserChoice("MailSafeOutput"), c.checked);
    // The window checks the item unless the file says "false": mail-safe output is the default.
    MainWindow window(windows_);
    EXPECT_EQ(window.MailSafeOutputItem()->isChecked(),
              c.checked || std::string_view(c.before).find("MailSafeOutput=false") ==
                               std::string_view::npos);
    ASSERT_EQ(ErrorOf([] { WriteUserChoice("MailSafeOutput", true); }), std::nullopt);
    EXPECT_EQ(ReadFileBytes(SettingsFile()), c.after);
    EXPECT_EQ(ModeOf(SettingsFile()), S_IFREG | 0600);
    EXPECT_TRUE(ReadUserChoice("MailSafeOutput"));
  }
  EXPECT_EQ(BoxCount(), 0u);
}

// A file of exactly the size bound is read and written; a write that would take it past the
// bound is refused and leaves it as it was.
TEST_F(UserSettingsTest, TheFileStaysWithinItsBound) {
  std::string full = "[General]\nName=planted\n;";
  full.resize(64 * 1024 - 1, ';');
  full += '\n';
  fs::create_directories(SettingsFolder());
  ASSERT_TRUE(Planted(SettingsFile(), full));
  EXPECT_EQ(ReadUserSetting("Name"), QStringLiteral("planted"));
  const std::optional<std::string> error = WriteError("Name", "a longer name");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find(SettingsFile().string() + " would grow too big"), std::string::npos)
      << *error;
  EXPECT_EQ(ReadFileBytes(SettingsFile()), full);
  EXPECT_EQ(WriteError("Name", "short"), std::nullopt);
  EXPECT_EQ(ReadUserSetting("Name"), QStringLiteral("short"));
  EXPECT_EQ(fs::file_size(SettingsFile()), full.size() - 2);
}

}  // namespace
}  // namespace quillnet::ui::testing
