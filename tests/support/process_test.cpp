/*
 * Checks that an exception stays inside the forked child and that a timeout ends a program early.
 */
#include "support/process.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillnet::testing {
namespace {

TEST(ProcessTest, ForkedBodyThatThrowsEndsItsChildOnly) {
  int bodies_run = 0;
  const int code = RunInChildWithFileSizeLimit(1024, [&]() -> int {
    ++bodies_run;
    throw std::runtime_error("thrown in the child");
  });
  EXPECT_EQ(code, kChildThrew);
  // The child counts in its own copy of memory, so this process still sees 0.
  EXPECT_EQ(bodies_run, 0) << "the body ran in this process";
}

TEST(ProcessTest, ChildOutlivingItsTimeIsEnded) {
  const auto result = RunProcess("/bin/sleep", {"30"}, {.timeout_seconds = 1});
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, -1);
}

}  // namespace
}  // namespace quillnet::testing
