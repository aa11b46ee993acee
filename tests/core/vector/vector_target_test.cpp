#include "core/vector/vector_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quillnet {
namespace {

// A table of the kind vector code keeps: an entry for each path this processor runs, best first,
// each usable unless the test says otherwise.
std::vector<std::int64_t> refused;

bool Allowed(std::int64_t target) {
  for (const std::int64_t r : refused) {
    if (r == target) return false;
  }
  return true;
}

template <int K>
bool UsableAt() {
  const std::vector<std::int64_t> paths = RunnableVectorPaths();
  return K >= static_cast<int>(paths.size()) || Allowed(paths[K]);
}

struct Entry {
  std::int64_t target;
  int index;
  bool (*usable)() = nullptr;
};

class ForVectorPathTest : public ::testing::Test {
 protected:
  void TearDown() override {
    refused.clear();
    UseVectorPathForTest(0);
  }
};

TEST_F(ForVectorPathTest, TakesTheBestUsableEntryOnThePathAndKeepsItUntilAskedAgain) {
  const std::vector<std::int64_t> paths = RunnableVectorPaths();
  ASSERT_LE(paths.size(), 6u);
  // Entries for the runnable paths (the last, none, always usable), padded with copies of it.
  auto target_of = [&](std::size_t k) { return paths[std::min(k, paths.size() - 1)]; };
  const Entry built[] = {{target_of(0), 0, &UsableAt<0>}, {target_of(1), 1, &UsableAt<1>},
                         {target_of(2), 2, &UsableAt<2>}, {target_of(3), 3, &UsableAt<3>},
                         {target_of(4), 4, &UsableAt<4>}, {target_of(paths.size() - 1), 5}};
  ForVectorPath<Entry> table(built);
  for (std::size_t k = 0; k + 1 < paths.size(); ++k) {
    SCOPED_TRACE(std::string(VectorPathName(paths[k])));
    UseVectorPathForTest(paths[k]);
    EXPECT_EQ(table.Get().index, static_cast<int>(k));
    // The processor "lacks" what the path's entry needs: the next one down serves, once the
    // tables are told to choose again, and not before.
    refused.push_back(paths[k]);
    EXPECT_EQ(table.Get().index, static_cast<int>(k));
    ChooseVectorCodeAgainForTest();
    EXPECT_EQ(table.Get().index, static_cast<int>(k + 1));
    refused.clear();
    ChooseVectorCodeAgainForTest();
    EXPECT_EQ(table.Get().index, static_cast<int>(k));
  }
  // With every entry refused but the portable one, that one serves.
  UseVectorPathForTest(paths.front());
  refused = paths;
  ChooseVectorCodeAgainForTest();
  EXPECT_EQ(table.Get().target, paths.back());
}

}  // namespace
}  // namespace quillnet
