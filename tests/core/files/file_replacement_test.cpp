#include "core/files/file_replacement.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "core/io_error.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::ListDirectory;
using testing::ReadFileBytes;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

// Puts other bytes under a name the way another program's save does: a new file renamed over it.
void ReplacedByAnotherProgram(const char* name, const std::string& bytes) {
  WriteFileBytes("theirs", bytes);
  ASSERT_EQ(std::rename("theirs", name), 0);
}

TEST(FileReplacementTest, ReplacesTheTargetAndLeavesNoCopy) {
  ScopedTempCwd cwd;
  WriteFileBytes("book", "old");
  auto copy = FileReplacement::WithCopyNamed("book", "book.bkp", 0640);
  copy.Write("new");
  copy.Commit(EntryId("book"));
  EXPECT_EQ(ReadFileBytes("book"), "new");
  EXPECT_EQ(ListDirectory(), "book");
  EXPECT_EQ(std::filesystem::status("book").permissions(), std::filesystem::perms(0640));
}

TEST(FileReplacementTest, TargetChangedMeanwhileIsLeftAsTheOtherProgramMadeIt) {
  ScopedTempCwd cwd;
  WriteFileBytes("book", "old");
  const auto read = EntryId("book");
  auto copy = FileReplacement::WithUniqueCopy("book", ".copy-", 0600);
  copy.Write("new");
  ReplacedByAnotherProgram("book", "theirs");
  try {
    copy.Commit(read);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "book was changed by another program meanwhile and was left as it is");
  }
  EXPECT_EQ(ReadFileBytes("book"), "theirs");
  EXPECT_EQ(ListDirectory(), "book");
}

TEST(FileReplacementTest, NewFileNeverReplacesOneThatAppearedMeanwhile) {
  ScopedTempCwd cwd;
  auto copy = FileReplacement::WithUniqueCopy("ALICE", ".copy-", 0600);
  copy.Write("new");
  WriteFileBytes("ALICE", "made meanwhile");
  EXPECT_THROW(copy.Commit(std::nullopt), IoError);
  EXPECT_EQ(ReadFileBytes("ALICE"), "made meanwhile");
  EXPECT_EQ(ListDirectory(), "ALICE");
}

// Another program renames its own file over the copy's name before the copy takes its place: that
// file would otherwise go in the target's place.
TEST(FileReplacementTest, CopyWhoseNameWasTakenOverIsNotRenamed) {
  struct Case {
    const char* what;
    bool unique;  // a copy under a hidden name of its own, or under a given name
  } cases[] = {{"named copy", false}, {"unique copy", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes("book", "old");
    const auto read = EntryId("book");
    auto copy = c.unique ? FileReplacement::WithUniqueCopy("book", ".copy-", 0600)
                         : FileReplacement::WithCopyNamed("book", "book.bkp", 0600);
    copy.Write("new");
    const std::string copy_name = copy.copy_name();
    ReplacedByAnotherProgram(copy_name.c_str(), "theirs");
    try {
      copy.Commit(read);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.what(), copy_name +
                              " was replaced by another program before it could take its place; "
                              "nothing was renamed");
    }
    EXPECT_EQ(ReadFileBytes("book"), "old");
    EXPECT_EQ(EntryId("book"), read);
    // The other program's file is theirs: it stays.
    EXPECT_EQ(ReadFileBytes(copy_name), "theirs");
    EXPECT_EQ(ListDirectory(), c.unique ? copy_name + " book" : "book " + copy_name);
  }
}

TEST(FileReplacementTest, TerminationSignalRemovesTheCopyBeforeTheProcessEnds) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScopedTempCwd cwd;
    WriteFileBytes("book", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveCopiesOnTerminationSignals();
      auto copy = FileReplacement::WithCopyNamed("book", "book.bkp", 0600);
      copy.Write("half of the new");
      ::raise(signal);
      ::_exit(0);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(ListDirectory(), "book");
    EXPECT_EQ(ReadFileBytes("book"), "old");
  }
}

// A termination signal removes every copy under way, however many replacements are under way at
// once, and leaves alone the file of one that was done in between: the handler's list of pending
// copies loses none when one leaves it from the middle.
TEST(FileReplacementTest, TerminationSignalRemovesEveryPendingCopy) {
  ScopedTempCwd cwd;
  WriteFileBytes("book", "old");
  WriteFileBytes("notes", "old notes");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RemoveCopiesOnTerminationSignals();
    auto first = FileReplacement::WithCopyNamed("book", "book.bkp", 0600);
    first.Write("half of the new");
    auto middle = FileReplacement::WithUniqueCopy("ALICE", ".copy-", 0600);
    middle.Write("alice");
    auto last = FileReplacement::WithUniqueCopy("notes", ".copy-", 0600);
    last.Write("half of the new notes");
    middle.Commit(std::nullopt);
    ::raise(SIGTERM);
    ::_exit(0);  // not reached: the signal ends the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ListDirectory(), "ALICE book notes");
  EXPECT_EQ(ReadFileBytes("ALICE"), "alice");
  EXPECT_EQ(ReadFileBytes("book"), "old");
  EXPECT_EQ(ReadFileBytes("notes"), "old notes");
}

}  // namespace
}  // namespace quillnet
