// Random states of the names the companion writes: "address.dat", "address.bkp" and "ALICE" are
// each absent, a file, a link leading inside or outside the folder, a hard link, a named pipe or
// a folder, with a victim file next to the work folder. Whatever the state, `add-entry`,
// `create-account` and `show-book` end promptly with a designed result or a one-line error,
// never touch anything outside the work folder and change nothing but the name they replace.
//
// Each state comes from a generator seeded for its iteration alone; a failure's trace names the
// seed and lists the state before the command, so that it can be rebuilt and run again.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/files/account_file.h"
#include "reliability_support.h"

namespace quillnet {
namespace {

// The key of the entry the tests add: a key, so that adding it warns of nothing.
const std::string kAddedKey = "10110011100011110000111111100001";

namespace fs = std::filesystem;
using testing::BookWithEntry;
using testing::EntryBytes;
using testing::NestedScratchDir;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr char kBook[] = "address.dat";
constexpr char kCopy[] = "address.bkp";
constexpr char kAlice[] = "ALICE";
constexpr char kInside[] = "inside.txt";
const std::vector<std::string> kNames = {kBook, kCopy, kAlice};

// One folder entry as lstat sees it; nothing is ever followed or opened but a regular file.
struct Entry {
  enum Kind { kFile, kLink, kFifo, kFolder, kOther } kind = kOther;
  std::string data;  // a file's bytes, a link's target
  ino_t inode = 0;
  mode_t mode = 0;  // permission bits
  bool operator==(const Entry&) const = default;
};
using State = std::map<std::string, Entry>;  // by path relative to the snapshot's folder

// Every entry under `dir`, recursively, a folder named `skip` recorded but not entered.
void AddSnapshot(const fs::path& dir, const fs::path& relative, const std::string& skip,
                 State& state) {
  for (const auto& item : fs::directory_iterator(dir)) {
    const std::string name = item.path().filename().string();
    const fs::path path = relative / name;
    struct stat st {};
    if (::lstat(item.path().c_str(), &st) != 0) {
      ADD_FAILURE() << "lstat " << item.path() << " failed";
      continue;
    }
    Entry entry;
    entry.inode = st.st_ino;
    entry.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {
      entry.kind = Entry::kFile;
      entry.data = ReadFileBytes(item.path());
    } else if (S_ISLNK(st.st_mode)) {
      entry.kind = Entry::kLink;
      entry.data = fs::read_symlink(item.path()).string();
    } else if (S_ISFIFO(st.st_mode)) {
      entry.kind = Entry::kFifo;
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = Entry::kFolder;
      if (name != skip) AddSnapshot(item.path(), path, "", state);
    }
    state[path.string()] = entry;
  }
}

State Snapshot(const fs::path& dir, const std::string& skip = "") {
  State state;
  AddSnapshot(dir, "", skip, state);
  return state;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += (c >= 0x20 && c < 0x7F && c != '\\') ? std::string(1, static_cast<char>(c)) : hex;
  }
  return out;
}

std::string Describe(const Entry& e) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.mode));
  switch (e.kind) {
    case Entry::kFile:
      return std::string("file mode ") + mode + " inode " + std::to_string(e.inode) + " \"" +
             Escaped(e.data) + "\"";
    case Entry::kLink:
      return "link -> " + e.data;
    case Entry::kFifo:
      return "<fifo>";
    case Entry::kFolder:
      return "<directory>";
    case Entry::kOther:
      break;
  }
  return "<other>";
}

std::string Describe(const State& state) {
  std::string out;
  for (const auto& [name, entry] : state) out += "  " + name + ": " + Describe(entry) + "\n";
  return out;
}

// The names whose entries differ between two states, with both sides; empty when they agree.
std::string Differences(const State& expected, const State& actual) {
  std::string out;
  for (const auto& [name, entry] : expected) {
    const auto it = actual.find(name);
    if (it == actual.end()) {
      out += "  " + name + " is gone; was " + Describe(entry) + "\n";
    } else if (!(it->second == entry)) {
      out += "  " + name + " was " + Describe(entry) + ", is " + Describe(it->second) + "\n";
    }
  }
  for (const auto& [name, entry] : actual) {
    if (!expected.contains(name)) out += "  " + name + " is new: " + Describe(entry) + "\n";
  }
  return out;
}

// Where a name leads in a state of the work folder, following links as far as they stay inside.
struct Resolved {
  enum Kind { kMissing, kOutside, kLoop, kFile, kFifo, kFolder } kind;
  const Entry* file = nullptr;  // the regular file reached, for kFile
};

Resolved Resolve(const State& state, std::string name) {
  for (int hops = 0; hops <= 40; ++hops) {
    const auto it = state.find(name);
    if (it == state.end()) return {Resolved::kMissing};
    const Entry& entry = it->second;
    switch (entry.kind) {
      case Entry::kFile:
        return {Resolved::kFile, &entry};
      case Entry::kFifo:
        return {Resolved::kFifo};
      case Entry::kFolder:
        return {Resolved::kFolder};
      case Entry::kOther:
        ADD_FAILURE() << name << " is of an unexpected kind";
        return {Resolved::kMissing};
      case Entry::kLink:
        if (entry.data.starts_with("/") || entry.data.starts_with("../")) {
          return {Resolved::kOutside};
        }
        name = entry.data;
        break;
    }
  }
  return {Resolved::kLoop};
}

// The error for a name that does not lead to a regular file inside the folder.
std::string RefusalOf(const std::string& name, Resolved::Kind kind) {
  switch (kind) {
    case Resolved::kOutside:
      return name + " is a link that leads outside the current folder.";
    case Resolved::kLoop:
      return name + " is a link that cannot be followed.";
    case Resolved::kFifo:
      return name + " is a named pipe, not a file.";
    case Resolved::kFolder:
      return name + " is a folder, not a file.";
    default:
      return "File not found.";
  }
}

bool IsSoundAccount(const std::string& bytes) {
  try {
    return bytes.size() == kAccountFileSize && DecodeAccountFile("X", bytes).size() == 32;
  } catch (const std::exception&) {
    return false;
  }
}

// A text as read: up to its first byte 26.
std::string TextOf(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1A')); }

// How show-book prints a text of printable ASCII and CR LF pairs; nullopt for any other text.
std::optional<std::string> ShownAscii(const std::string& text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      shown += '\n';
      ++i;
    } else if (text[i] >= 0x20 && text[i] < 0x7F) {
      shown += text[i];
    } else {
      return std::nullopt;
    }
  }
  return shown;
}

// --- Random states -------------------------------------------------------------------------

class StateMaker {
 public:
  StateMaker(std::uint32_t seed, const fs::path& outer) : rng_(seed), outer_(outer) {}

  // Fills the work folder (the current one) and puts the victim in the outer folder.
  void Make() {
    WriteFile(outer_ / "victim", Pick(2) == 0 ? SoundBook() : SoundAccount());
    WriteFile(kInside, Pick(2) == 0 ? SoundAccount() : AnyContent());
    std::vector<std::string> hard_links;
    for (const auto& name : kNames) {
      if (!MakeOne(name)) hard_links.push_back(name);
    }
    // A hard link shares the entry of a name made above, or of inside.txt.
    for (const auto& name : hard_links) {
      std::string source = Pick(3) == 0 ? kInside : kNames[Pick(kNames.size())];
      struct stat st {};
      if (source == name || ::lstat(source.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        source = kInside;
      }
      ASSERT_EQ(::link(source.c_str(), name.c_str()), 0) << source << " -> " << name;
    }
  }

 private:
  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  std::string Key() {
    std::string key;
    for (int i = 0; i < 32; ++i) key += static_cast<char>('0' + Pick(2));
    return key;
  }
  std::string SoundBook() {
    static const char* const names[] = {"ann", "carl", "dora"};
    std::string book;
    for (std::size_t n = Pick(4); n > 0; --n) {
      book += EntryBytes(names[Pick(3)], Pick(2) == 0 ? Key() : "0110");
    }
    return book;
  }
  std::string SoundAccount() { return EncodeAccountFile(Key()); }
  std::string OtherText() {
    const std::string account = SoundAccount();
    std::string damaged = account;
    damaged[Pick(32)] = 'x';
    switch (Pick(6)) {
      case 0:
        return "notes of mine\r\nnot a book\r\n";
      case 1:
        return account.substr(0, kAccountFileSize - 1);
      case 2:
        return account + "!";
      case 3:
        return damaged;
      case 4:
        return "";
      default:
        return EntryBytes("ann", "0110") + "\x1A" + "after the end\r\n";
    }
  }
  std::string AnyContent() {
    switch (Pick(3)) {
      case 0:
        return SoundBook();
      case 1:
        return SoundAccount();
      default:
        return OtherText();
    }
  }

  void WriteFile(const fs::path& path, const std::string& bytes) {
    static const mode_t modes[] = {0600, 0640, 0644, 0664};
    WriteFileBytes(path, bytes);
    ASSERT_EQ(::chmod(path.c_str(), modes[Pick(4)]), 0) << path;
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name << " -> " << target;
  }

  // Makes `name` in one of its shapes; false for a hard link, made once all others stand. The
  // file a name usually holds (a book, a leftover copy of it, an account) comes up most often.
  bool MakeOne(const std::string& name) {
    switch (Pick(13)) {
      case 0:
        return true;  // absent
      case 1:
      case 2:
        WriteFile(name, name == kAlice ? SoundAccount() : SoundBook());
        return true;
      case 3:
        WriteFile(name, OtherText());
        return true;
      case 4:
        WriteFile(name, AnyContent());
        return true;
      case 5:
        Link("../victim", name);
        return true;
      case 6:
        Link("../missing", name);
        return true;
      case 7:
        Link(Pick(2) == 0 ? "/dev/zero" : (outer_ / "victim").string(), name);
        return true;
      case 8:
        Link(kNames[Pick(kNames.size())], name);  // itself included
        return true;
      case 9:
        Link(kInside, name);
        return true;
      case 10:
        EXPECT_EQ(::mkfifo(name.c_str(), 0600), 0) << name;
        return true;
      case 11:
        fs::create_directory(name);
        WriteFile(fs::path(name) / "kept.txt", "kept\r\n");
        return true;
      default:
        return false;
    }
  }

  std::mt19937 rng_;
  fs::path outer_;
};

// --- The property --------------------------------------------------------------------------

enum class Command { kAddEntry, kCreateAccount, kShowBook };

struct Expected {
  bool success = false;
  std::string error;  // the message on failure
};

ProcessResult Run(const std::vector<std::string>& args) {
  ProcessOptions options;
  options.timeout_seconds = 10;
  return testing::RunProcess(testing::CliPath(), args, options);
}

// Runs one command on one random state and checks the invariants.
void CheckOnce(Command command, std::uint32_t seed) {
  NestedScratchDir dir;
  StateMaker(seed, dir.outer()).Make();
  if (::testing::Test::HasFatalFailure()) return;
  const State before = Snapshot(".");
  const State outer_before = Snapshot(dir.outer(), "work");
  SCOPED_TRACE("state before:\n" + Describe(before) + "outer folder:\n" + Describe(outer_before));

  const Resolved book = Resolve(before, kBook);
  const Resolved alice = Resolve(before, kAlice);
  std::vector<std::string> args;
  Expected expected;
  switch (command) {
    case Command::kAddEntry:
      args = {"add-entry", "bob", kAddedKey};
      if (book.kind != Resolved::kFile) {
        expected.error = RefusalOf(kBook, book.kind);
      } else if (before.contains(kCopy) && before.at(kCopy).kind == Entry::kFolder) {
        expected.error = RefusalOf(kCopy, Resolved::kFolder);
      } else {
        expected.success = true;
      }
      break;
    case Command::kCreateAccount:
      args = {"create-account", "alice"};
      if (!before.contains(kAlice)) {
        expected.success = true;
      } else if (alice.kind == Resolved::kFile || alice.kind == Resolved::kMissing) {
        expected.success = alice.kind == Resolved::kFile && IsSoundAccount(alice.file->data);
        if (!expected.success) {
          expected.error = "ALICE is not an account file and was not replaced.";
        }
      } else {
        expected.error = RefusalOf(kAlice, alice.kind);
      }
      break;
    case Command::kShowBook:
      args = {"show-book"};
      expected.success = book.kind == Resolved::kFile;
      if (!expected.success) expected.error = RefusalOf(kBook, book.kind);
      break;
  }

  const ProcessResult result = Run(args);
  SCOPED_TRACE("stdout: \"" + Escaped(result.out) + "\", stderr: \"" + Escaped(result.err) + "\"");
  ASSERT_FALSE(result.timed_out);
  ASSERT_EQ(result.signal, 0);
  if (expected.success) {
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "quillnet-cli: " + expected.error + "\n");
  }

  // Outside the work folder nothing moves: the victim keeps its bytes, mode and inode, and no
  // file appears next to it (a dangling link's target included).
  EXPECT_EQ(Differences(outer_before, Snapshot(dir.outer(), "work")), "");

  // In the work folder only the name the command replaces changes; no temporary copy stays.
  State after = Snapshot(".");
  State unchanged = before;
  if (command == Command::kAddEntry) {
    if (expected.success) {
      // The leftover copy is removed as a name, whatever it was.
      unchanged.erase(kCopy);
    } else if (!after.contains(kCopy) && before.contains(kCopy)) {
      // A failure may clear away the leftover copy, but never leaves a new one.
      unchanged.erase(kCopy);
    }
    if (expected.success) {
      ASSERT_TRUE(after.contains(kBook));
      const Entry& replaced = after.at(kBook);
      EXPECT_EQ(replaced.kind, Entry::kFile) << Describe(replaced);
      EXPECT_EQ(Escaped(replaced.data),
                Escaped(BookWithEntry(TextOf(book.file->data), "bob", kAddedKey)));
      unchanged.erase(kBook);
      after.erase(kBook);
    }
  } else if (command == Command::kCreateAccount && expected.success) {
    ASSERT_TRUE(after.contains(kAlice));
    const Entry& saved = after.at(kAlice);
    EXPECT_EQ(saved.kind, Entry::kFile) << Describe(saved);
    EXPECT_TRUE(IsSoundAccount(saved.data)) << Describe(saved);
    EXPECT_EQ(saved.mode, before.contains(kAlice) ? alice.file->mode : mode_t{0600})
        << Describe(saved);
    EXPECT_EQ(result.out, "ALICE\n");
    unchanged.erase(kAlice);
    after.erase(kAlice);
  } else if (command == Command::kShowBook && expected.success) {
    if (const auto shown = ShownAscii(TextOf(book.file->data))) {
      EXPECT_EQ(Escaped(result.out), Escaped(*shown));
    }
  }
  EXPECT_EQ(Differences(unchanged, after), "");
}

void CheckCommand(Command command, std::uint32_t first_seed, int iterations) {
  for (int i = 0; i < iterations; ++i) {
    const std::uint32_t seed = first_seed + static_cast<std::uint32_t>(i);
    SCOPED_TRACE("iteration " + std::to_string(i) + ", std::mt19937 seed " + std::to_string(seed));
    CheckOnce(command, seed);
    if (::testing::Test::HasFailure()) return;  // one replayable state is enough
  }
}

TEST(FolderStateProperty, AddEntryReplacesOnlyTheBookAndNeverFollowsTheCopy) {
  CheckCommand(Command::kAddEntry, 1'000'000, 150);
}

TEST(FolderStateProperty, CreateAccountReplacesOnlyASoundAccountFile) {
  CheckCommand(Command::kCreateAccount, 2'000'000, 90);
}

TEST(FolderStateProperty, ShowBookChangesNothing) {
  CheckCommand(Command::kShowBook, 3'000'000, 60);
}

}  // namespace
}  // namespace quillnet
