#include "io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quillnet {
namespace {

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

TEST(IoErrorTest, SystemErrorsMapToRunTimeCodes) {
  EXPECT_EQ(IoError::FromErrno(ENOENT).code(), 2);
  EXPECT_EQ(IoError::FromErrno(EACCES).code(), 5);
  EXPECT_EQ(IoError::FromErrno(EISDIR).code(), 5);
  EXPECT_EQ(IoError::FromErrno(ENOSPC).code(), 101);
  EXPECT_EQ(IoError::FromErrno(EFBIG).code(), 101);
  EXPECT_EQ(IoError::FromErrno(EMFILE).code(), 4);
  EXPECT_EQ(IoError::FromErrno(EIO).code(), EIO);
}

TEST(IoErrorTest, FullStopIsAddedOnce) {
  EXPECT_EQ(WithFullStop("File not found"), "File not found.");
  EXPECT_EQ(WithFullStop("Done."), "Done.");
  EXPECT_EQ(WithFullStop(""), ".");
}

}  // namespace
}  // namespace quillnet
