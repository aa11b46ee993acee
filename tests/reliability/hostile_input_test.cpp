// Hostile screen names, account files and address books given to the companion: each gives its
// designed result or a clear error, creates nothing outside the current directory and loses
// nothing.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/files/account_file.h"
#include "core/message/display_codec.h"
#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::BookWithEntry;
using testing::EntryBytes;
using testing::kDirectoryMark;
using testing::kSpecialMark;
using testing::LinkMark;
using testing::ListDirectory;
using testing::NestedScratchDir;
using testing::RunCli;
using testing::SnapshotTree;
using testing::Tree;

// The three constants are built in the order they are written, and the two below read this one, so
// it has to stay first. It is 32 binary digits long, the length IsAccountFile demands of a decoded
// key.
const std::string kKey = "10110011100011110000111111100001";
const std::string kAccount = EncodeAccountFile(kKey);
// Most book cases start from this one-entry book. An update is then expected to be these bytes
// followed by those of the new entry, so a lost or altered old entry shows up as a difference.
const std::string kBook = EntryBytes("ann", "1");

// A book's bytes as show-book prints them: the display form, with the five bytes that form shows
// as C1 controls printed as U+FFFD, which no terminal obeys.
std::string ShownOnATerminal(std::string_view bytes) {
  const std::string display = BytesToDisplay(bytes);
  // The result is built apart from the input because U+FFFD takes three bytes in UTF-8 where a C1
  // control takes two, so the text can outgrow the space reserved here. The string then simply
  // grows.
  std::string shown;
  shown.reserve(display.size());
  for (std::size_t at = 0; at < display.size(); ++at) {
    // At the last byte there is no next one, and 0 stands in for it; 0 is below 0x80, so the last
    // byte is copied as it is. The cast matters because a plain char may be signed, and 0x85 would
    // then compare as a negative number.
    const auto next = at + 1 < display.size() ? static_cast<unsigned char>(display[at + 1]) : 0;
    // UTF-8 writes U+0080 to U+009F as C2 followed by 80 to 9F. C2 85 is therefore replaced, while
    // C2 A0, the no-break space, is an ordinary character and stays.
    if (display[at] == '\xC2' && next >= 0x80 && next < 0xA0) {
      shown += "\uFFFD";
      // Steps over the second byte of the pair; the loop's own step then leaves the first. Without
      // it the second byte would be copied on its own after the U+FFFD and break the UTF-8.
      ++at;
    } else {
      shown += display[at];
    }
  }
  return shown;
}
// Stands in an expected tree for an account file holding any well-formed key.
const std::string kAnyAccount = "<any account file>";

// Takes its own copy of the bytes, so the shared kAccount stays whole. The position must lie
// inside the string. Position 10 falls within the key's 32 bytes and makes the file damaged;
// position 32 is the first byte after them and the key still loads.
std::string WithByte26At(std::string bytes, std::size_t at) {
  bytes[at] = '\x1A';
  return bytes;
}

// Ten MiB of every byte value but 26, line breaks and lone CRs and LFs included.
std::string TenMebibytes() {
  // The pattern holds 255 bytes. Byte 26 is left out because a book is read only up to it: with
  // one in the pattern, the expected output and the updated book would stop after the first 26
  // bytes instead of covering all ten MiB.
  std::string pattern;
  for (int b = 0; b < 256; ++b) {
    if (b != 26) pattern += static_cast<char>(b);
  }
  std::string big;
  big.reserve(10 << 20);
  while (big.size() + pattern.size() <= (10u << 20)) big += pattern;
  // Fills up to exactly 10,485,760 bytes: 41,120 whole patterns make 10,485,600, and the first 160
  // bytes of another make the rest. The book thus ends in the middle of a pattern, on byte 160 and
  // not on a line break, which also tries how an entry is added after an unfinished line.
  big.append(pattern, 0, (10u << 20) - big.size());
  return big;
}

// Judges bytes by decoding them, since a newly created account's key is not known beforehand. The
// exact size is asked for first, because decoding alone also accepts longer files: the cases below
// load a key from 35 bytes.
bool IsAccountFile(const std::string& bytes) {
  try {
    return bytes.size() == kAccountFileSize && DecodeAccountFile("X", bytes).size() == 32;
  } catch (const std::exception&) {
    // Decoding reports damage by throwing. Here that is merely the answer no, so the file keeps
    // its real bytes in the tree and Difference reports it, instead of the exception ending the
    // test.
    return false;
  }
}

// A sound account file stands here, its permission bits as given.
std::string AccountWithMode(mode_t mode) { return kAnyAccount + " mode " + std::to_string(mode); }

// What differs between two trees, by name and size; empty when they are the same.
std::string Difference(const Tree& expected, const Tree& actual) {
  // Findings are gathered as short phrases, because a plain comparison of two trees would print
  // whole books of ten MiB on a failure.
  std::string report;
  auto describe = [](const std::string& content) {
    return content.front() == '<' ? content : std::to_string(content.size()) + " bytes";
  };
  // This pass finds what is missing or changed; the one after it finds names that were not
  // expected. Both are needed, as neither tree need contain the other's names.
  for (const auto& [name, content] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      report += " missing " + name + ";";
    } else if (found->second != content) {
      // Sizes may be equal here: "ALICE has 34 bytes where 34 bytes were due" means that the bytes
      // differ, not their number.
      report += " " + name + " has " + describe(found->second) + " where " + describe(content) +
                " were due;";
    }
  }
  for (const auto& [name, content] : actual) {
    if (!expected.count(name)) report += " unexpected " + name + ";";
  }
  return report;
}

// One row of the table in Cases. The rows fill the fields by position, so a new field belongs at
// the end or every row must change. The error is given without the program's name and the line
// end, which the test adds, and whether it is empty also decides the expected exit code, 0 or 1.
struct HostileCase {
  std::string what;
  Tree before;
  std::vector<std::string> args;
  std::string out;    // the expected standard output
  std::string error;  // the expected message; empty when the command succeeds
  Tree after;         // the expected current directory afterwards
};

std::vector<HostileCase> Cases() {
  // Made once and copied into the rows for showing and updating it, both as the input and as the
  // expected result.
  const std::string big = TenMebibytes();
  // The two last bytes are not valid UTF-8, so the book can only be shown by converting it; the
  // expected output goes through ShownOnATerminal for that reason.
  const std::string no_breaks = "a book with no line break at all \xE9\xE8";
  // Everything from byte 26 on counts as past the end of the book. Showing it must print ann and
  // not lost, and adding bob must give ann followed by bob, with byte 26 and the entry behind it
  // gone.
  const std::string with_26 = kBook + "\x1A" + EntryBytes("lost", "0");
  const std::string refused = "Invalid filename.";
  const std::string damaged = "Account file ALICE is damaged.";
  // The same name serves two rules. As an account name it is cut to eight characters and put in
  // capitals, giving QQQQQQQQ; as a name in the book it is stored at its full 300 characters.
  const std::string long_name(300, 'q');
  // Used for both the tree before and the tree after, which states that loading an account leaves
  // its file as it was.
  const Tree account = {{"ALICE", kAccount}};
  // Account names are cut to eight characters before they are checked: "abcdefgh/../../x" becomes
  // ABCDEFGH and succeeds, while "../x" still has its slash within the first eight and is refused.
  // Positions in messages count from 1, in characters for U+1F600 at position 3, but in bytes for
  // text that is not UTF-8. For account files the first 32 bytes decide: 0, 1 and 31 bytes are
  // damaged, 32 to 35 load the same key.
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
       {"add-entry", "../x", kKey},
       "",
       "",
       {{"address.dat", kBook + EntryBytes("../x", kKey)}}},
      {"book entry of 300 characters",
       {{"address.dat", ""}},
       {"add-entry", long_name, kKey},
       "",
       "",
       {{"address.dat", EntryBytes(long_name, kKey)}}},
      {"book entry outside the code page",
       {{"address.dat", kBook}},
       {"add-entry", "\u0416", kKey},
       "",
       "The character \"\u0416\" (U+0416) at position 1 cannot be written in the Windows-1252 "
       "code page.",
       {{"address.dat", kBook}}},
      {"book entry with a line break",
       {{"address.dat", kBook}},
       {"add-entry", "a\nb", kKey},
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
       {"add-entry", "bob", kKey},
       "",
       "",
       {{"address.dat", kBook + EntryBytes("bob", kKey)}}},
      {"book with no line break shown",
       {{"address.dat", no_breaks}},
       {"show-book"},
       ShownOnATerminal(no_breaks),
       "",
       {{"address.dat", no_breaks}}},
      {"book with no line break updated",
       {{"address.dat", no_breaks}},
       {"add-entry", "bob", kKey},
       "",
       "",
       {{"address.dat", BookWithEntry(no_breaks, "bob", kKey)}}},
      {"book of 10 MiB shown",
       {{"address.dat", big}},
       {"show-book"},
       ShownOnATerminal(big),
       "",
       {{"address.dat", big}}},
      {"book of 10 MiB updated",
       {{"address.dat", big}},
       {"add-entry", "bob", kKey},
       "",
       "",
       {{"address.dat", BookWithEntry(big, "bob", kKey)}}},
      {"directory in place of the book",
       {{"address.dat", kDirectoryMark}},
       {"add-entry", "bob", kKey},
       "",
       "address.dat is a folder, not a file.",
       {{"address.dat", kDirectoryMark}}},
      {"no book at all", {}, {"add-entry", "bob", kKey}, "", "File not found.", {}},
  };
  return cases;
}

// Runs each row in a fresh nested folder: the tree is laid out, the command is run, then its exit
// code, both outputs, the working folder and the folder around it are compared with the row.
TEST(HostileInputTest, EachGivesItsDesignedResultAndStaysInTheCurrentDirectory) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // Must come before CreateTree, so that the files land in the new working folder. Being made
    // anew for each row, it also keeps one command's files from being taken for another's.
    NestedScratchDir scratch;
    testing::CreateTree(c.before);
    const auto result = RunCli(c.args);

    EXPECT_EQ(result.exit_code, c.error.empty() ? 0 : 1);
    EXPECT_EQ(result.err, c.error.empty() ? "" : "quillnet-cli: " + c.error + "\n");
    // Compared as a plain truth value, since EXPECT_EQ would print both texts in full and some
    // rows expect about ten MiB. A failure shows the size and the first 80 bytes instead.
    EXPECT_TRUE(result.out == c.out)
        << "standard output of " << result.out.size() << " bytes: " << result.out.substr(0, 80);
    Tree after = SnapshotTree();
    for (const auto& [name, content] : c.after) {
      // Only a name the row marks as any account is rewritten, and only if its bytes decode;
      // otherwise the real bytes stay and are reported. Asking count first keeps operator[] from
      // adding an empty entry for a file that was never created.
      if (content == kAnyAccount && after.count(name) && IsAccountFile(after[name])) {
        after[name] = kAnyAccount;
      }
    }
    EXPECT_EQ(Difference(c.after, after), "");
    // The outer folder starts with the working folder alone, so a name such as "../x" that got
    // through would appear here as a second entry.
    EXPECT_EQ(ListDirectory(scratch.outer()), "work") << "something appeared outside";
  }
}

}  // namespace
}  // namespace quillnet

namespace quillnet {
namespace {

// Files planted in the working folder before a command, as an attacker or an unlucky user leaves
// them. The outer folder holds "victim.txt", which no command may read or change.
const std::string kVictim = "the victim's own file\n";

// Takes the new name first, the reverse of create_symlink. The target is stored as text and need
// not exist; a relative one is followed from the folder that holds the link, so "../victim.txt"
// leads to the outer folder.
void PlantLink(const char* name, const char* target) {
  std::filesystem::create_symlink(target, name);
}
void PlantFile(const char* name, const std::string& bytes) { testing::WriteFileBytes(name, bytes); }
// Unlike a symbolic link, this needs its target to exist already, which is why the cases write the
// book or BOB before calling it.
void PlantHardLink(const char* name, const char* existing) {
  std::filesystem::create_hard_link(existing, name);
}
// A failed ASSERT returns from the function it stands in and needs that function to return
// nothing, hence the void here and in the lambda that gives files away.
void PlantFifo(const char* name) { ASSERT_EQ(::mkfifo(name, 0600), 0); }

// The user "nobody", or nullopt with the reason where files cannot be given to it.
std::optional<uid_t> Nobody(std::string& reason) {
  // The record belongs to the C library and a later lookup may overwrite it, so only the user
  // number is handed back. The reason is written only when there is none to give.
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    reason = "there is no user nobody";
  } else if (::geteuid() != 0) {
    reason = "only root can give a file to another user";
  } else {
    return nobody->pw_uid;
  }
  return std::nullopt;
}

// Here the starting state is a function and not a tree, since links, pipes and owners have to be
// made by calls. Standard output is not part of a row, so a case that shows a book or account
// tests the exit code, the message and the files. The last field has a default, and only rows that
// give files away set it.
struct PlantedCase {
  std::string what;
  std::function<void()> plant;
  std::vector<std::string> args;
  std::string error;  // the expected message; empty when the command succeeds
  Tree after;         // the working folder afterwards
  bool needs_nobody = false;
};

// The user number is used only by rows marked as needing nobody. The caller passes 0 when there is
// no such user and skips those rows before their plant function runs.
std::vector<PlantedCase> PlantedCases(uid_t nobody) {
  // Expected for a link to an existing file outside, to a missing one and to /dev/zero alike:
  // where the link leads decides, not what is found there.
  const std::string outside = "address.dat is a link that leads outside the current folder.";
  const std::string pipe = "address.dat is a named pipe, not a file.";
  const std::string updated = kBook + EntryBytes("bob", kKey);
  // Differs from kKey so that BOB's file cannot be mistaken for one holding that key. Where ALICE
  // is a link or hard link to BOB, BOB must come through with exactly these bytes.
  const std::string other_key = "00000000000000001111111111111111";
  const std::string bob = EncodeAccountFile(other_key);
  const std::vector<std::string> add = {"add-entry", "bob", kKey};
  const std::vector<std::string> create = {"create-account", "alice"};
  // The rows outlive this function, so they and this lambda capture by value; a reference to a
  // local would dangle once the table is returned. lchown changes a link itself and not its
  // target, and the group value -1 leaves the group alone.
  auto give_to_nobody = [nobody](const char* name) {
    ASSERT_EQ(::lchown(name, nobody, static_cast<gid_t>(-1)), 0);
  };
  auto book = [=] { PlantFile("address.dat", kBook); };
  // An address.bkp that leads outside is simply removed, but an address.dat that leads outside is
  // refused. When address.dat leads to a book inside, an update puts a plain file in place of the
  // link and the book it led to keeps its old bytes; a hard link to the book likewise keeps the
  // old ones. Saving an account is stricter than loading it: 36 bytes are not replaced, though a
  // file longer than 34 can be loaded.
  return {
      // A leftover address.bkp is removed as a name, whatever it is, never written through.
      {"address.bkp links to a file outside",
       [=] { book(), PlantLink("address.bkp", "../victim.txt"); },
       add,
       "",
       {{"address.dat", updated}}},
      {"address.bkp links to nothing outside",
       [=] { book(), PlantLink("address.bkp", "../created-outside"); },
       add,
       "",
       {{"address.dat", updated}}},
      {"address.bkp links to the book",
       [=] { book(), PlantLink("address.bkp", "address.dat"); },
       add,
       "",
       {{"address.dat", updated}}},
      {"address.bkp is a hard link to the book",
       [=] { book(), PlantHardLink("address.bkp", "address.dat"); },
       add,
       "",
       {{"address.dat", updated}}},
      {"address.bkp is a named pipe",
       [=] { book(), PlantFifo("address.bkp"); },
       add,
       "",
       {{"address.dat", updated}}},
      {"address.bkp is a folder",
       [=] { book(), std::filesystem::create_directory("address.bkp"); },
       add,
       "address.bkp is a folder, not a file.",
       {{"address.dat", kBook}, {"address.bkp", kDirectoryMark}}},
      {"address.bkp belongs to another user",
       [=] { book(), PlantFile("address.bkp", "theirs"), give_to_nobody("address.bkp"); },
       add,
       "",
       {{"address.dat", updated}},
       true},
      // The book itself.
      {"address.dat links to a file outside, updated",
       [] { PlantLink("address.dat", "../victim.txt"); },
       add,
       outside,
       {{"address.dat", LinkMark("../victim.txt")}}},
      {"address.dat links to a file outside, shown",
       [] { PlantLink("address.dat", "../victim.txt"); },
       {"show-book"},
       outside,
       {{"address.dat", LinkMark("../victim.txt")}}},
      {"address.dat links to nothing outside",
       [] { PlantLink("address.dat", "../created-outside"); },
       add,
       outside,
       {{"address.dat", LinkMark("../created-outside")}}},
      {"address.dat links to an endless device",
       [] { PlantLink("address.dat", "/dev/zero"); },
       {"show-book"},
       outside,
       {{"address.dat", LinkMark("/dev/zero")}}},
      {"address.dat links to itself",
       [] { PlantLink("address.dat", "address.dat"); },
       add,
       "address.dat is a link that cannot be followed.",
       {{"address.dat", LinkMark("address.dat")}}},
      {"address.dat links to a book inside, updated",
       [=] {
         // The folder has to exist before the file in it is written. The link's target is relative
         // to the working folder, where the link itself stands.
         std::filesystem::create_directory("books");
         PlantFile("books/mine", kBook);
         PlantLink("address.dat", "books/mine");
       },
       add,
       "",
       {{"address.dat", updated}, {"books", kDirectoryMark}, {"books/mine", kBook}}},
      {"address.dat links to a book inside, shown",
       [=] { PlantFile("mine", kBook), PlantLink("address.dat", "mine"); },
       {"show-book"},
       "",
       {{"address.dat", LinkMark("mine")}, {"mine", kBook}}},
      {"address.dat is a hard link to a saved copy",
       [=] { book(), PlantHardLink("saved", "address.dat"); },
       add,
       "",
       {{"address.dat", updated}, {"saved", kBook}}},
      {"address.dat is a named pipe, updated",
       [] { PlantFifo("address.dat"); },
       add,
       pipe,
       {{"address.dat", kSpecialMark}}},
      {"address.dat is a named pipe, shown",
       [] { PlantFifo("address.dat"); },
       {"show-book"},
       pipe,
       {{"address.dat", kSpecialMark}}},
      {"address.dat belongs to another user",
       [=] { book(), give_to_nobody("address.dat"); },
       add,
       "",
       {{"address.dat", updated}},
       true},
      // Account files.
      {"account file links to a file outside, saved",
       [] { PlantLink("ALICE", "../victim.txt"); },
       create,
       "ALICE is a link that leads outside the current folder.",
       {{"ALICE", LinkMark("../victim.txt")}}},
      {"account file links to a file outside, loaded",
       [] { PlantLink("ALICE", "../victim.txt"); },
       {"show-account", "alice"},
       "ALICE is a link that leads outside the current folder.",
       {{"ALICE", LinkMark("../victim.txt")}}},
      {"account file links to nothing outside",
       [] { PlantLink("ALICE", "../created-outside"); },
       create,
       "ALICE is a link that leads outside the current folder.",
       {{"ALICE", LinkMark("../created-outside")}}},
      {"account file links to nothing inside",
       [] { PlantLink("ALICE", "NOBODY"); },
       create,
       "ALICE is not an account file and was not replaced.",
       {{"ALICE", LinkMark("NOBODY")}}},
      {"account file links to another account",
       [=] { PlantFile("BOB", bob), PlantLink("ALICE", "BOB"); },
       create,
       "",
       {{"ALICE", AccountWithMode(0644)}, {"BOB", bob}}},
      {"account file is a hard link to another account",
       [=] { PlantFile("BOB", bob), PlantHardLink("ALICE", "BOB"); },
       create,
       "",
       {{"ALICE", AccountWithMode(0644)}, {"BOB", bob}}},
      {"account file is a named pipe, saved",
       [] { PlantFifo("ALICE"); },
       create,
       "ALICE is a named pipe, not a file.",
       {{"ALICE", kSpecialMark}}},
      {"account file is a named pipe, loaded",
       [] { PlantFifo("ALICE"); },
       {"show-account", "alice"},
       "ALICE is a named pipe, not a file.",
       {{"ALICE", kSpecialMark}}},
      {"the user's notes under an account's name",
       [] { PlantFile("TODO", "buy milk\n"); },
       {"create-account", "todo"},
       "TODO is not an account file and was not replaced.",
       {{"TODO", "buy milk\n"}}},
      {"account file of the wrong size",
       [=] { PlantFile("ALICE", kAccount + "\r\n"); },
       create,
       "ALICE is not an account file and was not replaced.",
       {{"ALICE", kAccount + "\r\n"}}},
      {"account file that restores to no key",
       [=] { PlantFile("ALICE", std::string(34, 'x')); },
       create,
       "ALICE is not an account file and was not replaced.",
       {{"ALICE", std::string(34, 'x')}}},
      {"account file of another user, readable by all",
       [=] {
         PlantFile("ALICE", kAccount);
         // Sets the bits outright, whatever the umask left of them, so the expected 0644 rests on
         // this line.
         std::filesystem::permissions("ALICE", std::filesystem::perms(0644));
         give_to_nobody("ALICE");
       },
       create,
       "",
       {{"ALICE", AccountWithMode(0644)}},
       true},
      {"account file of the user's own, kept private to a group",
       [=] {
         PlantFile("ALICE", kAccount);
         // 0640 is neither the 0600 of a new account nor the 0644 of the other replaced ones, so
         // finding it afterwards shows that the bits were carried over from the old file.
         std::filesystem::permissions("ALICE", std::filesystem::perms(0640));
       },
       create,
       "",
       {{"ALICE", AccountWithMode(0640)}}},
      {"new account file", [] {}, create, "", {{"ALICE", AccountWithMode(0600)}}},
  };
}

TEST(HostileInputTest, PlantedFilesNeitherBlockNorReachOutsideNorLoseTheBook) {
  std::string no_nobody_reason;
  const std::optional<uid_t> nobody = Nobody(no_nobody_reason);
  // Bits that the umask takes away from planted files would be missing from the files that replace
  // them. The expected mode 0644 where ALICE stands for BOB relies on 022; under 077 BOB could not
  // be created with it.
  const mode_t old_umask = ::umask(022);
  int run = 0;
  int skipped = 0;
  for (const PlantedCase& c : PlantedCases(nobody.value_or(0))) {
    SCOPED_TRACE(c.what);
    // Stands before the folder is made and anything is planted, so a skipped row leaves nothing
    // behind and is counted apart from those that ran.
    if (c.needs_nobody && !nobody) {
      std::printf("skipped \"%s\": %s\n", c.what.c_str(), no_nobody_reason.c_str());
      ++skipped;
      continue;
    }
    ++run;
    NestedScratchDir scratch;
    testing::WriteFileBytes(scratch.outer() / "victim.txt", kVictim);
    c.plant();
    // Taken after planting and before the command, so that the check at the end of the loop can
    // tell a victim already changed by the planting from one changed by the command.
    const Tree outer_before = SnapshotTree(scratch.outer());
    // Opening a named pipe waits for a partner at the other end, and /dev/zero never ends. The
    // time limit turns such a wait into a failure instead of a test that hangs.
    const auto result = testing::RunProcess(testing::CliPath(), c.args, {.timeout_seconds = 10});

    ASSERT_FALSE(result.timed_out) << "the command blocked";
    EXPECT_EQ(result.exit_code, c.error.empty() ? 0 : 1);
    EXPECT_EQ(result.err, c.error.empty() ? "" : "quillnet-cli: " + c.error + "\n");
    Tree after = SnapshotTree();
    for (auto& [name, content] : after) {
      struct stat st {};
      const auto due = c.after.find(name);
      // The expected text goes on with a mode after the marker, so only its beginning is compared.
      // lstat looks at the entry itself and would not report the mode of a link's target.
      if (due != c.after.end() && due->second.starts_with(kAnyAccount) && IsAccountFile(content) &&
          ::lstat(name.c_str(), &st) == 0) {
        // The mask drops the file type and keeps the permission bits. The number is written in
        // decimal on both sides, so a new account with mode 0600 reads "mode 384" in a failure.
        content = AccountWithMode(st.st_mode & 07777);
      }
    }
    EXPECT_EQ(Difference(c.after, after), "");
    // The outer folder holds the working folder, whose changes are checked above, and the victim.
    Tree outer_after = SnapshotTree(scratch.outer());
    // Drops the working folder and the paths below it, leaving what lies beside it. A file made
    // through a link to "../created-outside" would remain and fail the comparison that follows.
    std::erase_if(outer_after, [](const auto& e) { return e.first.starts_with("work"); });
    EXPECT_EQ(outer_after, (Tree{{"victim.txt", kVictim}})) << "something outside changed";
    EXPECT_EQ(outer_before.at("victim.txt"), kVictim);
  }
  ::umask(old_umask);
  std::printf("[figures] planted files: %d cases run, %d skipped\n", run, skipped);
}

// The full path of a program on PATH, or an empty string.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  // Running while start is at most the length lets the last folder be tried and still ends: for
  // "/usr/bin:/bin", 13 characters long, start goes 0, 9, 14.
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    // An empty part between two colons is passed over; its candidate would otherwise be the name
    // directly under the root folder.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Another user's address.bkp in a shared folder with the sticky bit, as /tmp has, can be removed
// by its owner alone, so every update of the book fails; the message names address.bkp, which the
// user never asked for, so that they know what stands in the way. The book and the other user's
// file stay as they are. Root may remove anything, so the companion runs without that right
// (CAP_FOWNER, dropped by setpriv) in a folder that is not its own.
TEST(HostileInputTest, AnotherUsersCopyThatCannotBeRemovedIsNamed) {
  std::string reason;
  const std::optional<uid_t> nobody = Nobody(reason);
  if (!nobody) GTEST_SKIP() << reason;
  const std::string setpriv = FindOnPath("setpriv");
  // The double dash ends setpriv's own options, so what is appended after it is taken as the
  // program to run and its arguments.
  const std::vector<std::string> without_fowner = {"--bounding-set=-fowner", "--"};
  if (setpriv.empty()) GTEST_SKIP() << "there is no setpriv to run the companion as a user";
  auto drops = without_fowner;
  drops.push_back(FindOnPath("true"));
  // A trial run with a harmless program. Some systems do not let the bounding set be changed, and
  // without this the failure would look like one of the companion's.
  if (testing::RunProcess(setpriv, drops, {.timeout_seconds = 10}).exit_code != 0) {
    GTEST_SKIP() << "setpriv cannot drop CAP_FOWNER here";
  }

  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string left;  // what address.bkp is, as SnapshotTree shows it
  } cases[] = {
      {"a file", [] { PlantFile("address.bkp", "theirs"); }, "theirs"},
      {"a link", [] { PlantLink("address.bkp", "../victim.txt"); }, LinkMark("../victim.txt")},
      {"a named pipe", [] { PlantFifo("address.bkp"); }, kSpecialMark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NestedScratchDir scratch;
    testing::WriteFileBytes(scratch.outer() / "victim.txt", kVictim);
    PlantFile("address.dat", kBook);
    c.plant();
    // Done after planting, and on the name itself: for the link, lchown changes the link's owner
    // and leaves the victim's file alone.
    ASSERT_EQ(::lchown("address.bkp", *nobody, static_cast<gid_t>(-1)), 0);
    // In a sticky folder the owner of the folder may remove entries too, not only the owner of the
    // file. The folder must therefore be given away as well, or the companion could still remove
    // address.bkp.
    ASSERT_EQ(::chown(".", *nobody, static_cast<gid_t>(-1)), 0);
    // The leading 1 is the sticky bit, and 777 lets everyone create files. Creating is thus
    // allowed, and only removing another user's entry fails.
    ASSERT_EQ(::chmod(".", 01777), 0);

    auto args = without_fowner;
    args.insert(args.end(), {testing::CliPath(), "add-entry", "bob", kKey});
    // The right is dropped in the child alone. The test process keeps it.
    const auto result = testing::RunProcess(setpriv, args, {.timeout_seconds = 10});

    ASSERT_FALSE(result.timed_out) << "the command blocked";
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "quillnet-cli: address.bkp could not be removed: File access denied.\n");
    EXPECT_EQ(SnapshotTree(), (Tree{{"address.dat", kBook}, {"address.bkp", c.left}}));
    struct stat st {};
    ASSERT_EQ(::lstat("address.bkp", &st), 0);
    // The tree shows contents but no owners. A file removed and written again with the same bytes
    // would pass that comparison, but would no longer belong to nobody.
    EXPECT_EQ(st.st_uid, *nobody);
    EXPECT_EQ(testing::ReadFileBytes(scratch.outer() / "victim.txt"), kVictim);
  }
}

}  // namespace
}  // namespace quillnet
