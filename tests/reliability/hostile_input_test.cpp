// Hostile screen names, account files and address books given to the companion: each gives its
// designed result or a clear error, creates nothing outside the current directory and loses
// nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "account_file.h"
#include "display_codec.h"
#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::EntryBytes;
using testing::kDirectoryMark;
using testing::ListDirectory;
using testing::NestedScratchDir;
using testing::RunCli;
using testing::SnapshotTree;
using testing::Tree;

const std::string kKey = "10110011100011110000111111100001";
const std::string kAccount = EncodeAccountFile(kKey);
const std::string kBook = EntryBytes("ann", "1");
// Stands in an expected tree for an account file holding any well-formed key.
const std::string kAnyAccount = "<any account file>";

std::string WithByte26At(std::string bytes, std::size_t at) {
  bytes[at] = '\x1A';
  return bytes;
}

// Ten MiB of every byte value but 26, line breaks and lone CRs and LFs included.
std::string TenMebibytes() {
  std::string pattern;
  for (int b = 0; b < 256; ++b) {
    if (b != 26) pattern += static_cast<char>(b);
  }
  std::string big;
  big.reserve(10 << 20);
  while (big.size() + pattern.size() <= (10u << 20)) big += pattern;
  big.append(pattern, 0, (10u << 20) - big.size());
  return big;
}

bool IsAccountFile(const std::string& bytes) {
  try {
    return bytes.size() == kAccountFileSize && DecodeAccountText("X", bytes).size() == 32;
  } catch (const std::exception&) {
    return false;
  }
}

// What differs between two trees, by name and size; empty when they are the same.
std::string Difference(const Tree& expected, const Tree& actual) {
  std::string report;
  auto describe = [](const std::string& content) {
    return content == kDirectoryMark ? std::string("a directory")
                                     : std::to_string(content.size()) + " bytes";
  };
  for (const auto& [name, content] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      report += " missing " + name + ";";
    } else if (found->second != content) {
      report += " " + name + " has " + describe(found->second) + " where " + describe(content) +
                " were due;";
    }
  }
  for (const auto& [name, content] : actual) {
    if (!expected.count(name)) report += " unexpected " + name + ";";
  }
  return report;
}

struct HostileCase {
  std::string what;
  Tree before;
  std::vector<std::string> args;
  std::string out;    // the expected standard output
  std::string error;  // the expected message; empty when the command succeeds
  Tree after;         // the expected current directory afterwards
};

std::vector<HostileCase> Cases() {
  const std::string big = TenMebibytes();
  const std::string no_breaks = "a book with no line break at all \xE9\xE8";
  const std::string with_26 = kBook + "\x1A" + EntryBytes("lost", "0");
  const std::string refused = "Invalid filename.";
  const std::string damaged = "Account file ALICE is damaged.";
  const std::string long_name(300, 'q');
  const Tree account = {{"ALICE", kAccount}};
  std::vector<HostileCase> cases = {
      // Screen names for an account file.
      {"empty name", {}, {"create-account", ""}, "", refused, {}},
      {"dot", {}, {"create-account", "."}, "", refused, {}},
      {"dot dot", {}, {"create-account", ".."}, "", refused, {}},
      {"parent directory", {}, {"create-account", "../x"}, "", refused, {}},
      {"into a subdirectory",
       {{"A", kDirectoryMark}},
       {"create-account", "a/b"},
       "",
       refused,
       {{"A", kDirectoryMark}}},
      {"backslash", {}, {"create-account", "a\\b"}, "", refused, {}},
      {"control byte",
       {},
       {"create-account",
        "a\x01"
        "b"},
       "",
       refused,
       {}},
      {"tab", {}, {"create-account", "a\tb"}, "", refused, {}},
      {"control picture of byte 0", {}, {"create-account", "a\u2400b"}, "", refused, {}},
      {"character outside the code page",
       {},
       {"create-account", "\u0416"},
       "",
       "The character \"\u0416\" (U+0416) at position 1 cannot be written in the Windows-1252 "
       "code page.",
       {}},
      {"emoji",
       {},
       {"create-account", "ok\U0001F600"},
       "",
       "The character \"\U0001F600\" (U+1F600) at position 3 cannot be written in the "
       "Windows-1252 code page.",
       {}},
      {"not UTF-8",
       {},
       {"create-account", "caf\xE9"},
       "",
       "The text ends inside a UTF-8 character at byte 4.",
       {}},
      {"300 characters",
       {},
       {"create-account", long_name},
       "QQQQQQQQ\n",
       "",
       {{"QQQQQQQQ", kAnyAccount}}},
      {"path after the eighth character",
       {},
       {"create-account", "abcdefgh/../../x"},
       "ABCDEFGH\n",
       "",
       {{"ABCDEFGH", kAnyAccount}}},
      {"loading from the parent directory", {}, {"show-account", "../x"}, "", refused, {}},
      {"loading from a subdirectory",
       {{"A", kDirectoryMark}, {"A/B", kAccount}},
       {"show-account", "a/b"},
       "",
       refused,
       {{"A", kDirectoryMark}, {"A/B", kAccount}}},
      // Screen names in the address book are stored as typed.
      {"book entry named like a path",
       {{"address.dat", kBook}},
       {"add-entry", "../x", "1"},
       "",
       "",
       {{"address.dat", kBook + EntryBytes("../x", "1")}}},
      {"book entry of 300 characters",
       {{"address.dat", ""}},
       {"add-entry", long_name, kKey},
       "",
       "",
       {{"address.dat", EntryBytes(long_name, kKey)}}},
      {"book entry outside the code page",
       {{"address.dat", kBook}},
       {"add-entry", "\u0416", "1"},
       "",
       "The character \"\u0416\" (U+0416) at position 1 cannot be written in the Windows-1252 "
       "code page.",
       {{"address.dat", kBook}}},
      {"book entry with a line break",
       {{"address.dat", kBook}},
       {"add-entry", "a\nb", "1"},
       "",
       "A screen name or key cannot hold a line break or a Ctrl-Z (byte 26).",
       {{"address.dat", kBook}}},
      // Account files of every length around 32 and 34 bytes, and worse.
      {"account file of 0 bytes",
       {{"ALICE", ""}},
       {"show-account", "alice"},
       "",
       damaged,
       {{"ALICE", ""}}},
      {"account file of 1 byte",
       {{"ALICE", kAccount.substr(0, 1)}},
       {"show-account", "alice"},
       "",
       damaged,
       {{"ALICE", kAccount.substr(0, 1)}}},
      {"account file of 31 bytes",
       {{"ALICE", kAccount.substr(0, 31)}},
       {"show-account", "alice"},
       "",
       damaged,
       {{"ALICE", kAccount.substr(0, 31)}}},
      {"account file of 32 bytes",
       {{"ALICE", kAccount.substr(0, 32)}},
       {"show-account", "alice"},
       kKey + "\n",
       "",
       {{"ALICE", kAccount.substr(0, 32)}}},
      {"account file of 33 bytes",
       {{"ALICE", kAccount.substr(0, 33)}},
       {"show-account", "alice"},
       kKey + "\n",
       "",
       {{"ALICE", kAccount.substr(0, 33)}}},
      {"account file of 34 bytes", account, {"show-account", "alice"}, kKey + "\n", "", account},
      {"account file of 35 bytes",
       {{"ALICE", kAccount + "x"}},
       {"show-account", "alice"},
       kKey + "\n",
       "",
       {{"ALICE", kAccount + "x"}}},
      {"account file with a byte 26",
       {{"ALICE", WithByte26At(kAccount, 10)}},
       {"show-account", "alice"},
       "",
       damaged,
       {{"ALICE", WithByte26At(kAccount, 10)}}},
      {"account file with a byte 26 after the key",
       {{"ALICE", WithByte26At(kAccount, 32)}},
       {"show-account", "alice"},
       kKey + "\n",
       "",
       {{"ALICE", WithByte26At(kAccount, 32)}}},
      {"account file of other text",
       {{"ALICE", "This is no account file, is it?!\r\n"}},
       {"show-account", "alice"},
       "",
       damaged,
       {{"ALICE", "This is no account file, is it?!\r\n"}}},
      {"account file of plain digits",
       {{"ALICE", kKey + "\r\n"}},
       {"show-account", "alice"},
       "",
       damaged,
       {{"ALICE", kKey + "\r\n"}}},
      {"damaged account as the key to decrypt",
       {{"ALICE", kAccount.substr(0, 20)}},
       {"decrypt", "--account", "alice"},
       "",
       damaged,
       {{"ALICE", kAccount.substr(0, 20)}}},
      {"directory in place of the account file",
       {{"ALICE", kDirectoryMark}},
       {"show-account", "alice"},
       "",
       "ALICE is a folder, not a file.",
       {{"ALICE", kDirectoryMark}}},
      // Address books.
      {"book with a byte 26 shown",
       {{"address.dat", with_26}},
       {"show-book"},
       "\nann\n1\n",
       "",
       {{"address.dat", with_26}}},
      {"book with a byte 26 updated",
       {{"address.dat", with_26}},
       {"add-entry", "bob", "0"},
       "",
       "",
       {{"address.dat", kBook + EntryBytes("bob", "0")}}},
      {"book with no line break shown",
       {{"address.dat", no_breaks}},
       {"show-book"},
       BytesToDisplay(no_breaks),
       "",
       {{"address.dat", no_breaks}}},
      {"book with no line break updated",
       {{"address.dat", no_breaks}},
       {"add-entry", "bob", "0"},
       "",
       "",
       {{"address.dat", no_breaks + EntryBytes("bob", "0")}}},
      {"book of 10 MiB shown",
       {{"address.dat", big}},
       {"show-book"},
       BytesToDisplay(big),
       "",
       {{"address.dat", big}}},
      {"book of 10 MiB updated",
       {{"address.dat", big}},
       {"add-entry", "bob", "0"},
       "",
       "",
       {{"address.dat", big + EntryBytes("bob", "0")}}},
      {"directory in place of the book",
       {{"address.dat", kDirectoryMark}},
       {"add-entry", "bob", "0"},
       "",
       "address.dat is a folder, not a file.",
       {{"address.dat", kDirectoryMark}}},
      {"no book at all", {}, {"add-entry", "bob", "0"}, "", "File not found.", {}},
  };
  return cases;
}

TEST(HostileInputTest, EachGivesItsDesignedResultAndStaysInTheCurrentDirectory) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    NestedScratchDir scratch;
    testing::CreateTree(c.before);
    const auto result = RunCli(c.args);

    EXPECT_EQ(result.exit_code, c.error.empty() ? 0 : 1);
    EXPECT_EQ(result.err, c.error.empty() ? "" : "quillnet-cli: " + c.error + "\n");
    EXPECT_TRUE(result.out == c.out)
        << "standard output of " << result.out.size() << " bytes: " << result.out.substr(0, 80);
    Tree after = SnapshotTree();
    for (const auto& [name, content] : c.after) {
      if (content == kAnyAccount && after.count(name) && IsAccountFile(after[name])) {
        after[name] = kAnyAccount;
      }
    }
    EXPECT_EQ(Difference(c.after, after), "");
    EXPECT_EQ(ListDirectory(scratch.outer()), "work") << "something appeared outside";
  }
}

}  // namespace
}  // namespace quillnet
