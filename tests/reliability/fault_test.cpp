// Faults injected into the address-book update and the account save, run through the
// companion: each must be reported with its message and leave the directory exactly as it was,
// the old bytes in place and no temporary file behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/files/account_file.h"
#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::CreateTree;
using testing::EntryBytes;
using testing::ImmutableFile;
using testing::kDirectoryMark;
using testing::ListDirectory;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::RunProcess;
using testing::ScopedTempCwd;
using testing::SmallTmpfs;
using testing::SnapshotTree;
using testing::Tree;
using testing::WriteFileBytes;

const std::string kOldKey = "10110011100011110000111111100001";
const std::string kBook = EntryBytes("ann", "0101") + EntryBytes("carl", "1100");

ProcessResult RunCliLimited(const std::vector<std::string>& args, long file_size_limit) {
  ProcessOptions options;
  options.file_size_limit = file_size_limit;
  return RunProcess(testing::CliPath(), args, options);
}

// Runs a command that must fail: checks its message and that the current directory is exactly
// as it was before.
void ExpectFailsAndChangesNothing(const std::vector<std::string>& args, const std::string& message,
                                  const std::function<ProcessResult()>& run = {}) {
  const Tree before = SnapshotTree();
  const ProcessResult result = run ? run() : RunCli(args);
  EXPECT_EQ(result.exit_code, 1) << args[0];
  EXPECT_EQ(result.err, "quillnet-cli: " + message + "\n") << args[0];
  EXPECT_EQ(result.out, "") << args[0];
  EXPECT_EQ(SnapshotTree(), before) << args[0] << " changed the directory";
}

// A well-formed account file, whatever its key.
bool IsAccountFile(const std::string& bytes) {
  try {
    return bytes.size() == kAccountFileSize && !DecodeAccountFile("X", bytes).empty();
  } catch (const std::exception&) {
    return false;
  }
}

int faults_injected = 0;

// Every file-size limit below the size of the new book makes the update fail as a full disk;
// from that size on it succeeds. Either way "address.dat" is whole.
TEST(FaultTest, FileSizeLimitDuringTheBookUpdate) {
  ScopedTempCwd cwd;
  WriteFileBytes("address.dat", kBook);
  const std::string added = kBook + EntryBytes("bob", kOldKey);
  for (long limit = 0; limit <= static_cast<long>(added.size()); ++limit) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    const std::vector<std::string> args = {"add-entry", "bob", kOldKey};
    if (limit < static_cast<long>(added.size())) {
      ExpectFailsAndChangesNothing(args, "Disk full.", [&] { return RunCliLimited(args, limit); });
      ++faults_injected;
    } else {
      const auto result = RunCliLimited(args, limit);
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(ReadFileBytes("address.dat"), added);
      EXPECT_EQ(ListDirectory(), "address.dat");
    }
  }
}

TEST(FaultTest, FileSizeLimitDuringTheAccountSave) {
  ScopedTempCwd cwd;
  WriteFileBytes("ALICE", EncodeAccountFile(kOldKey));
  for (long limit = 0; limit <= static_cast<long>(kAccountFileSize); ++limit) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    const std::vector<std::string> args = {"create-account", "alice"};
    if (limit < static_cast<long>(kAccountFileSize)) {
      ExpectFailsAndChangesNothing(args, "Disk full.", [&] { return RunCliLimited(args, limit); });
      ++faults_injected;
    } else {
      const auto result = RunCliLimited(args, limit);
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(result.out, "ALICE\n");
      EXPECT_TRUE(IsAccountFile(ReadFileBytes("ALICE")));
      EXPECT_EQ(ListDirectory(), "ALICE");
    }
  }
}

// A real full disk: a small tmpfs, filled up outside the working directory.
TEST(FaultTest, FullFileSystem) {
  ScopedTempCwd cwd;
  SmallTmpfs disk(cwd.path() / "disk", 512 * 1024);
  if (!disk.skip_reason().empty()) GTEST_SKIP() << "no small tmpfs: " << disk.skip_reason();
  const auto work = cwd.path() / "disk" / "work";
  std::filesystem::create_directory(work);
  std::filesystem::current_path(work);

  // A book of about 100 KiB and room for a good part of it, not all of it.
  std::string book;
  for (int i = 0; book.size() < 100 * 1024; ++i)
    book += EntryBytes("n" + std::to_string(i), kOldKey);
  WriteFileBytes("address.dat", book);
  WriteFileBytes("ALICE", EncodeAccountFile(kOldKey));
  ASSERT_TRUE(disk.FillLeaving(cwd.path() / "disk" / "filler", 40 * 1024));
  ExpectFailsAndChangesNothing({"add-entry", "bob", kOldKey}, "Disk full.");
  ++faults_injected;

  ASSERT_TRUE(disk.FillLeaving(cwd.path() / "disk" / "filler", 0));
  ExpectFailsAndChangesNothing({"create-account", "alice"}, "Disk full.");
  ++faults_injected;

  // With room again the same commands succeed: the disk was the only obstacle.
  std::filesystem::remove(cwd.path() / "disk" / "filler");
  EXPECT_EQ(RunCli({"add-entry", "bob", kOldKey}).exit_code, 0);
  EXPECT_EQ(ReadFileBytes("address.dat"), book + EntryBytes("bob", kOldKey));
  EXPECT_EQ(RunCli({"create-account", "alice"}).exit_code, 0);
  EXPECT_EQ(ListDirectory(), "ALICE address.dat");
  std::filesystem::current_path(cwd.path());
}

// A file system turned read-only under the files: nothing can be created or renamed there, root
// included.
TEST(FaultTest, ReadOnlyFileSystem) {
  ScopedTempCwd cwd;
  SmallTmpfs disk(cwd.path() / "disk", 64 * 1024);
  if (!disk.skip_reason().empty()) GTEST_SKIP() << "no small tmpfs: " << disk.skip_reason();
  std::filesystem::current_path(cwd.path() / "disk");
  WriteFileBytes("address.dat", kBook);
  WriteFileBytes("ALICE", EncodeAccountFile(kOldKey));
  ASSERT_TRUE(disk.RemountReadOnly()) << "cannot remount the tmpfs read-only";
  ExpectFailsAndChangesNothing({"add-entry", "bob", kOldKey}, "File access denied.");
  ExpectFailsAndChangesNothing({"create-account", "alice"}, "File access denied.");
  faults_injected += 2;
  std::filesystem::current_path(cwd.path());
}

// Renames that cannot happen: the target held by an immutable file or by a directory; and a
// leftover copy that cannot be removed, which the message names.
TEST(FaultTest, RenameThatCannotHappen) {
  struct Case {
    const char* what;
    Tree files;
    const char* immutable;  // a file to make immutable, or nullptr
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"book immutable",
       {{"address.dat", kBook}},
       "address.dat",
       {"add-entry", "bob", kOldKey},
       "File access denied."},
      {"account immutable",
       {{"ALICE", EncodeAccountFile(kOldKey)}},
       "ALICE",
       {"create-account", "alice"},
       "File access denied."},
      {"leftover copy immutable",
       {{"address.dat", kBook}, {"address.bkp", "left over"}},
       "address.bkp",
       {"add-entry", "bob", kOldKey},
       "address.bkp could not be removed: File access denied."},
      {"account name held by a directory",
       {{"ALICE", kDirectoryMark}, {"ALICE/x", "kept"}},
       nullptr,
       {"create-account", "alice"},
       "ALICE is a folder, not a file."},
      {"book is a directory",
       {{"address.dat", kDirectoryMark}},
       nullptr,
       {"add-entry", "bob", kOldKey},
       "address.dat is a folder, not a file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    CreateTree(c.files);
    std::optional<ImmutableFile> pinned;
    if (c.immutable) {
      pinned.emplace(c.immutable);
      if (!pinned->ok()) {
        std::printf("skipped \"%s\": the immutable attribute cannot be set here (%s)\n", c.what,
                    pinned->error().c_str());
        continue;
      }
    }
    ExpectFailsAndChangesNothing(c.args, c.message);
    ++faults_injected;
  }
}

TEST(FaultTest, ReadOnlyDirectory) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root, for whom directory permissions are not enforced; the "
                    "read-only file system case covers the same ground";
  }
  ScopedTempCwd cwd;
  WriteFileBytes("address.dat", kBook);
  WriteFileBytes("ALICE", EncodeAccountFile(kOldKey));
  std::filesystem::permissions(
      ".", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ExpectFailsAndChangesNothing({"add-entry", "bob", kOldKey}, "File access denied.");
  ExpectFailsAndChangesNothing({"create-account", "alice"}, "File access denied.");
  faults_injected += 2;
}

class FaultFigures : public ::testing::Environment {
 public:
  void TearDown() override {
    if (faults_injected > 0) std::printf("[figures] faults: %d injected\n", faults_injected);
  }
};
const auto* const kFigures = ::testing::AddGlobalTestEnvironment(new FaultFigures);

}  // namespace
}  // namespace quillnet
