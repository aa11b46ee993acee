/*
 * Pins down the number and the words an I/O error carries, whether it is built from a run-time
 * code or from an errno. The two number ranges overlap, so an errno goes through FromErrno, which
 * either translates it to a run-time code or gives it the code SystemCode makes for it. Tables fix
 * chosen pairs, then sweeps over errno values check that nothing else slips into the run-time set.
 * The tests share no state and can run in any order.
 */
#include "core/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

namespace quillnet {
namespace {

// Code 32 stands for codes without words of their own: the message falls back to the bare number,
// and code() still returns what was passed in.
TEST(IoErrorTest, MessagesFollowTheRunTimeTable) {
  struct Case {
    int code;
    const char* message;
  } cases[] = {{2, "File not found"},
               {3, "Invalid filename"},
               {4, "Too many open files"},
               {5, "File access denied"},
               {100, "Read beyond end of file"},
               {101, "Disk full"},
               {106, "Invalid numeric input"},
               {32, "I/O error 32"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(IoError(c.code).what(), c.message);
    EXPECT_EQ(IoError(c.code).code(), c.code);
  }
}

TEST(IoErrorTest, SystemErrorsGetTheirRunTimeCodeOrAMessageOfTheirOwn) {
  struct Case {
    int err;
    // Several errnos may share one run-time code, as EACCES and EISDIR share 5, so the errno can't
    // always be recovered from it.
    int code;
    const char* message;
  } cases[] = {
      {ENOENT, 2, "File not found"},
      {ENOTDIR, 3, "Invalid filename"},
      {EMFILE, 4, "Too many open files"},
      {EACCES, 5, "File access denied"},
      {EISDIR, 5, "File access denied"},
      {EEXIST, IoError::SystemCode(EEXIST), "File already exists"},
      {ENOSPC, 101, "Disk full"},
      {EFBIG, 101, "Disk full"},
      // errno values that equal one of the run time's codes take neither its code nor its message.
      {ESRCH, IoError::SystemCode(ESRCH), "I/O error 3 (No such process)"},
      {EINTR, IoError::SystemCode(EINTR), "The operation was interrupted"},
      {EIO, IoError::SystemCode(EIO), "The disk reported an input/output error"},
      {ENETDOWN, IoError::SystemCode(ENETDOWN), "I/O error 100 (Network is down)"},
      {ENETUNREACH, IoError::SystemCode(ENETUNREACH), "I/O error 101 (Network is unreachable)"},
      {EISCONN, IoError::SystemCode(EISCONN),
       "I/O error 106 (Transport endpoint is already connected)"},
      {EBADF, IoError::SystemCode(EBADF), "The file is not open"},
      {ESTALE, IoError::SystemCode(ESTALE),
       "The file is on a network share that is no longer there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(IoError::FromErrno(c.err).code(), c.code);
    EXPECT_STREQ(IoError::FromErrno(c.err).what(), c.message);
  }
}

// Each count is 0 or 1, so comparing them checks both directions: a listed errno must land in the
// run-time set, and an unlisted one must stay out. On Linux EIO is 5, yet it must not come out as
// code 5, "File access denied".
TEST(IoErrorTest, OnlyErrorsOfTheRunTimesKindsTakeItsMessagesAndCodes) {
  const std::set<int> run_time_kinds = {ENOENT,  ENOTDIR,   ENAMETOOLONG, EINVAL, ELOOP,  EMFILE,
                                        ENFILE,  EACCES,    EPERM,        EROFS,  EISDIR, EBUSY,
                                        ETXTBSY, ENOTEMPTY, ENOSPC,       EFBIG,  EDQUOT};
  const std::set<std::string> run_time_messages = {
      "File not found", "Invalid filename",        "Too many open files",  "File access denied",
      "Disk full",      "Read beyond end of file", "Invalid numeric input"};
  const std::set<int> run_time_codes = {2, 3, 4, 5, 100, 101, 106};
  // Starts at 1 because errno 0 means no error; 133 is the highest errno Linux defines on common
  // architectures.
  for (int err = 1; err < 134; ++err) {
    const IoError error = IoError::FromErrno(err);
    const std::string message = error.what();
    EXPECT_EQ(run_time_messages.count(message), run_time_kinds.count(err))
        << "errno " << err << " reads \"" << message << "\"";
    EXPECT_EQ(run_time_codes.count(error.code()), run_time_kinds.count(err))
        << "errno " << err << " has the code " << error.code();
  }
}

// A name that is taken is not a lack of permission: its error has a code and words of its own,
// none of the run time's.
TEST(IoErrorTest, ExistingNameHasACodeOfItsOwn) {
  const IoError exists = IoError::FromErrno(EEXIST);
  for (int code : {2, 3, 4, 5, 100, 101, 106}) {
    EXPECT_NE(exists.code(), code);
    EXPECT_NE(exists.what(), IoError::MessageFor(code));
  }
  for (int err = 1; err < 134; ++err) {
    // EEXIST would only be compared with itself here.
    if (err == EEXIST) continue;
    EXPECT_NE(IoError::FromErrno(err).code(), exists.code()) << "errno " << err;
  }
}

// Empty text has no last character to look at and still gets its stop.
TEST(IoErrorTest, FullStopIsAddedOnce) {
  EXPECT_EQ(WithFullStop("File not found"), "File not found.");
  EXPECT_EQ(WithFullStop("Done."), "Done.");
  EXPECT_EQ(WithFullStop(""), ".");
}

}  // namespace
}  // namespace quillnet
