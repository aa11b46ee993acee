#include "core/files/address_book.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/io_error.h"
#include "support/held_lock.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::HeldLock;
using testing::ListDirectory;
using testing::ReadFileBytes;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

// The book's text as ReadAddressBook hands it over, its pieces put together.
std::string BookText() {
  std::string text;
  ReadAddressBook([&text](std::string_view piece) { text += piece; });
  return text;
}

TEST(AddressBookTest, EntriesAreAppendedInOrder) {
  ScopedTempCwd cwd;
  WriteFileBytes(kAddressBookFile, "");
  AppendAddressEntry("bob", "0101");
  EXPECT_EQ(ReadFileBytes(kAddressBookFile).size(), 2 + 3 + 2 + 4 + 2u);
  AppendAddressEntry("carol", "1111");
  AppendAddressEntry("", "");
  const std::string expected = "\r\nbob\r\n0101\r\n\r\ncarol\r\n1111\r\n\r\n\r\n\r\n";
  EXPECT_EQ(ReadFileBytes(kAddressBookFile), expected);
  EXPECT_EQ(BookText(), expected);
  EXPECT_EQ(ListDirectory(), "address.dat");
}

TEST(AddressBookTest, WhatTheBookHeldBeforeStaysAtItsHead) {
  ScopedTempCwd cwd;
  WriteFileBytes(kAddressBookFile, "My friends");
  AppendAddressEntry("Zo\xEB", "key as typed");
  // The head's last line is ended, so that the entry's empty line stands on a line of its own.
  EXPECT_EQ(BookText(), "My friends\r\n\r\nZo\xEB\r\nkey as typed\r\n");
}

// However the book's text ends, the entry added is found, the entries before it read as they did,
// and the text is kept byte for byte, a line break added only where its last line had none.
TEST(AddressBookTest, EntryAddedToABookOfAnyShapeIsFound) {
  struct Case {
    const char* what;
    std::string book;
    std::string kept;   // the text of the book: up to a byte 26
    std::string added;  // the line break put before the entry
    std::vector<std::pair<std::string, std::string>> before;
  } cases[] = {
      {"empty", "", "", "", {}},
      // read in pieces of 64 KiB: the first ends in a line break, the last does not
      {"past one read, ends in a key with no line break",
       std::string(64 * 1024 - 1, 'x') + "\n\r\nalice\r\n1111",
       std::string(64 * 1024 - 1, 'x') + "\n\r\nalice\r\n1111",
       "\r\n",
       {{"alice", "1111"}}},
      {"ends in CR LF", "\r\nalice\r\n1111\r\n", "\r\nalice\r\n1111\r\n", "", {{"alice", "1111"}}},
      {"ends in a key with no line break",
       "\r\nalice\r\n1111",
       "\r\nalice\r\n1111",
       "\r\n",
       {{"alice", "1111"}}},
      {"ends in a lone LF", "\nalice\n1111\n", "\nalice\n1111\n", "", {{"alice", "1111"}}},
      {"ends in a lone CR",
       "\r\nalice\r\n1111\r",
       "\r\nalice\r\n1111\r",
       "\r\n",
       {{"alice", "1111\r"}}},
      {"byte 26 right after a key",
       "\r\nalice\r\n1111\x1A\r\nlost\r\n0\r\n",
       "\r\nalice\r\n1111",
       "\r\n",
       {{"alice", "1111"}}},
      {"a key cut after its CR LF's CR, then byte 26",
       "\r\nalice\r\n1111\r\x1A\n",
       "\r\nalice\r\n1111\r",
       "\r\n",
       {{"alice", "1111\r"}}},
  };
  const std::string bob_key = "00000000000000000000000000000000";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes(kAddressBookFile, c.book);
    std::vector<std::pair<std::string, std::string>> before;
    for (const AddressEntry& e : AddressBookEntries(c.book)) before.emplace_back(e.name, e.key);
    ASSERT_EQ(before, c.before);

    AppendAddressEntry("bob", bob_key);
    const std::string after = ReadFileBytes(kAddressBookFile);
    EXPECT_EQ(after, c.kept + c.added + "\r\nbob\r\n" + bob_key + "\r\n");

    std::vector<std::pair<std::string, std::string>> entries;
    for (const AddressEntry& e : AddressBookEntries(after)) entries.emplace_back(e.name, e.key);
    auto expected = c.before;
    expected.emplace_back("bob", bob_key);
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(CorrespondentKey("bob"), bob_key);
    for (const auto& [name, key] : c.before) EXPECT_EQ(CorrespondentKey(name), key);
    EXPECT_EQ(ListDirectory(), "address.dat");
  }
}

TEST(AddressBookTest, MissingBookIsFileNotFoundAndCreatesNothing) {
  ScopedTempCwd cwd;
  for (auto operation : {+[] { AppendAddressEntry("bob", "1"); }, +[] { BookText(); }}) {
    try {
      operation();
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), IoError::kFileNotFound);
      EXPECT_STREQ(e.what(), "File not found");
    }
  }
  EXPECT_EQ(ListDirectory(), "");
}

TEST(AddressBookTest, ByteTwentySixEndsTheBook) {
  ScopedTempCwd cwd;
  WriteFileBytes(kAddressBookFile, "\r\nann\r\n1\r\n\x1A\r\nlost\r\n0\r\n");
  EXPECT_EQ(BookText(), "\r\nann\r\n1\r\n");
  AppendAddressEntry("bob", "0");
  EXPECT_EQ(ReadFileBytes(kAddressBookFile), "\r\nann\r\n1\r\n\r\nbob\r\n0\r\n");
}

TEST(AddressBookTest, LeftoverCopyIsOverwritten) {
  ScopedTempCwd cwd;
  WriteFileBytes(kAddressBookFile, "");
  WriteFileBytes(kAddressBookCopy, std::string(5000, 'x'));
  AppendAddressEntry("bob", "0");
  EXPECT_EQ(ReadFileBytes(kAddressBookFile), "\r\nbob\r\n0\r\n");
  EXPECT_EQ(ListDirectory(), "address.dat");
}

TEST(AddressBookTest, FailedUpdateKeepsTheBookAndReportsTheError) {
  ScopedTempCwd cwd;
  const std::string book = "\r\nann\r\n1\r\n" + std::string(4096, 'n');
  WriteFileBytes(kAddressBookFile, book);
  const int code = testing::RunInChildWithFileSizeLimit(1024, [] {
    try {
      AppendAddressEntry("bob", "0");
    } catch (const IoError& e) {
      return e.code();
    }
    return 0;
  });
  EXPECT_EQ(code, IoError::kDiskFull);
  EXPECT_EQ(ReadFileBytes(kAddressBookFile), book);
  EXPECT_EQ(ListDirectory(), "address.dat");
}

TEST(AddressBookTest, CopyThatCannotBeWrittenIsReportedAndTheBookStays) {
  ScopedTempCwd cwd;
  // The copy cannot be written where a directory holds its name.
  WriteFileBytes(kAddressBookFile, "\r\nann\r\n1\r\n");
  std::filesystem::create_directory(kAddressBookCopy);
  try {
    AppendAddressEntry("bob", "0");
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), IoError::kAccessDenied);
  }
  EXPECT_EQ(ReadFileBytes(kAddressBookFile), "\r\nann\r\n1\r\n");
}

TEST(AddressBookTest, FieldsThatWouldBreakTheBookAreRefusedBeforeAnythingIsWritten) {
  const std::pair<std::string, std::string> fields[] = {
      {"two\r\nlines", "1"},
      {"bob\n", "1"},
      {"bob\r", "1"},
      {"bob", "01\r\n10"},
      {"b\x1A"
       "ob",
       "1"},
      {"bob", "0\x1A"},
  };
  ScopedTempCwd cwd;
  const std::string book = "\r\nann\r\n1\r\n";
  WriteFileBytes(kAddressBookFile, book);
  for (const auto& [name, key] : fields) {
    SCOPED_TRACE(::testing::PrintToString(name + "|" + key));
    for (auto add : {&CheckAddressEntry,
                     +[](std::string_view n, std::string_view k) { AppendAddressEntry(n, k); }}) {
      try {
        add(name, key);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "A screen name or key cannot hold a line break or a Ctrl-Z (byte 26)");
      }
    }
    EXPECT_EQ(ReadFileBytes(kAddressBookFile), book);
    EXPECT_EQ(ListDirectory(), "address.dat");
  }
}

// An update run aside, so that a test that finds it still waiting fails instead of hanging.
std::future<void> UpdateAside(std::chrono::milliseconds lock_wait) {
  return std::async(std::launch::async,
                    [lock_wait] { AppendAddressEntry("bob", "0110", lock_wait); });
}

constexpr auto kHardTimeout = std::chrono::seconds(60);

TEST(AddressBookLockTest, ALockHeldElsewhereEndsTheUpdateWithAnErrorAndKeepsTheBook) {
  ScopedTempCwd cwd;
  const std::string book = "\r\nann\r\n1\r\n";
  for (const int operation : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(operation == LOCK_SH ? "shared" : "exclusive");
    WriteFileBytes(kAddressBookFile, book);
    HeldLock held(kAddressBookFile, operation);
    auto update = UpdateAside(std::chrono::milliseconds(200));
    if (update.wait_for(kHardTimeout) != std::future_status::ready) {
      held.Release();  // lets the update end before the test does
      update.wait();
      FAIL() << "the update waited for the lock without end";
    }
    try {
      update.get();
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), IoError::kAccessDenied);
      EXPECT_STREQ(e.what(), "address.dat is in use by another program");
    }
    EXPECT_EQ(ReadFileBytes(kAddressBookFile), book);
    EXPECT_EQ(ListDirectory(), "address.dat");
  }
}

TEST(AddressBookLockTest, ALockLetGoWhileTheUpdateWaitsLetsItThrough) {
  ScopedTempCwd cwd;
  const std::string book = "\r\nann\r\n1\r\n";
  WriteFileBytes(kAddressBookFile, book);
  HeldLock held(kAddressBookFile, LOCK_SH);
  auto update = UpdateAside(std::chrono::milliseconds(kHardTimeout));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Nothing can be written while the lock is held.
  EXPECT_EQ(ReadFileBytes(kAddressBookFile), book);
  held.Release();
  ASSERT_EQ(update.wait_for(kHardTimeout + kHardTimeout), std::future_status::ready);
  update.get();
  EXPECT_EQ(ReadFileBytes(kAddressBookFile), book + "\r\nbob\r\n0110\r\n");
  EXPECT_EQ(ListDirectory(), "address.dat");
}

TEST(AddressBookTest, ReadInPiecesGivesTheWholeBookPastOneBuffer) {
  ScopedTempCwd cwd;
  std::string book;
  for (int i = 0; book.size() < 200 * 1024; ++i)
    book += "\r\nname " + std::to_string(i) + "\r\n1\r\n";
  WriteFileBytes(kAddressBookFile, book +
                                       "\x1A"
                                       "after the end");
  std::string read;
  int pieces = 0;
  ReadAddressBook([&](std::string_view piece) {
    EXPECT_FALSE(piece.empty());
    read += piece;
    ++pieces;
  });
  EXPECT_EQ(read, book);
  EXPECT_GT(pieces, 1);
}

TEST(AddressBookEntriesTest, EntriesOfABookGivenAsBytes) {
  struct Case {
    std::string book;
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"", {}},
      {"\r\nbob\r\n1010\r\n", {{"bob", "1010"}}},
      {"\r\nbob\r\n1010\r\n\r\neve\r\n0101\r\n", {{"bob", "1010"}, {"eve", "0101"}}},
      {"notes before\r\nthe first\r\n\r\nbob\r\n1\r\n", {{"bob", "1"}}},
      {"\nbob\n1\n", {{"bob", "1"}}},                            // lone LFs end lines too
      {"\r\nbob\r\n1", {{"bob", "1"}}},                          // no line break after the last key
      {"\r\nbob\r\n", {}},                                       // an entry with no key line
      {"\r\n\r\n\r\n", {{"", ""}}},                              // an entry added with empty boxes
      {"\r\nbob\r\n1\r\n\x1A\r\neve\r\n0\r\n", {{"bob", "1"}}},  // byte 26 ends the book
      {"\r\nb\xE9"
       "a\tx\r\n 1 0 \r\n",
       {{"b\xE9"
         "a\tx",
         " 1 0 "}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const AddressEntry& e : AddressBookEntries(c.book)) found.emplace_back(e.name, e.key);
    EXPECT_EQ(found, c.entries) << ::testing::PrintToString(c.book);

    // The same entries when the text arrives a byte at a time, as pieces of a file do.
    std::vector<std::pair<std::string, std::string>> piecewise;
    AddressEntryReader reader(
        [&](const AddressEntry& e) { piecewise.emplace_back(e.name, e.key); });
    const std::string text = c.book.substr(0, c.book.find('\x1A'));
    for (char ch : text) reader.Feed(std::string_view(&ch, 1));
    reader.Finish();
    EXPECT_EQ(piecewise, c.entries) << ::testing::PrintToString(c.book);
  }
}

// What a line-bounded reader keeps: a longer field is cut at the bound and marked, a CR LF is not
// counted, and lines still end where they did.
TEST(AddressBookEntriesTest, ABoundedReaderCutsLongFieldsAndKeepsTheLines) {
  struct Case {
    std::string book;
    std::vector<std::tuple<std::string, std::string, bool, bool>> entries;
  } cases[] = {
      {"\r\nbob\r\n1010\r\n", {{"bob", "1010", false, false}}},  // at the bound exactly
      {"\r\nbobby\r\n10101\r\n", {{"bobb", "1010", true, true}}},
      {"\r\nbob\r\n10101", {{"bob", "1010", false, true}}},    // the last line, no line break
      {"\r\nbob\r\n101\r", {{"bob", "101\r", false, false}}},  // a CR alone is a byte of the key
      {"head line\r\n\r\nbob\r\n1\r\n", {{"bob", "1", false, false}}},
      {"\r\nlong name\r\nlong key\r\n\r\nbob\r\n1\r\n",
       {{"long", "long", true, true}, {"bob", "1", false, false}}},
      {"xxxxxxxx\r\nbob\r\n1\r\n\r\neve\r\n0\r\n", {{"eve", "0", false, false}}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.book.size()}) {
      std::vector<std::tuple<std::string, std::string, bool, bool>> found;
      AddressEntryReader reader(
          [&](const AddressEntry& e) { found.emplace_back(e.name, e.key, e.name_cut, e.key_cut); },
          4);
      for (std::size_t at = 0; at < c.book.size(); at += piece) {
        reader.Feed(std::string_view(c.book).substr(at, piece));
      }
      reader.Finish();
      EXPECT_EQ(found, c.entries) << ::testing::PrintToString(c.book) << " in pieces of " << piece;
    }
  }
}

std::string Entry(std::string_view name, std::string_view key) {
  return "\r\n" + std::string(name) + "\r\n" + std::string(key) + "\r\n";
}

// Every spelling of "abcdefg" (the letters in capitals where `spelling` has a bit set) with the
// key that `key_of` gives it.
std::string Spellings(unsigned count, const std::function<std::string(unsigned)>& key_of) {
  std::string book;
  for (unsigned spelling = 0; spelling < count; ++spelling) {
    std::string name = "abcdefg";
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (spelling & (1u << i)) name[i] = static_cast<char>(name[i] - 'a' + 'A');
    }
    book += Entry(name, key_of(spelling));
  }
  return book;
}

TEST(CorrespondentKeyTest, KeysAsTypedLongFieldsAndManySpellings) {
  const std::string long_key = "1" + std::string(kKeptKeyBytes + 10, '0');
  const std::string long_name(5000, 'x');
  struct Case {
    const char* what;
    std::string book;
    std::string name;
    std::string key;    // the key found, or
    std::string error;  // the error raised
  } cases[] = {
      {"a short odd key as typed", Entry("bob", " 1 0\t"), "bob", " 1 0\t", ""},
      {"an empty key", Entry("bob", ""), "bob", "", ""},
      {"an empty name", Entry("", "0101"), "", "0101", ""},
      {"a key of the bound exactly", Entry("bob", long_key.substr(0, kKeptKeyBytes)), "bob",
       long_key.substr(0, kKeptKeyBytes), ""},
      {"a key past the bound is cut to it", Entry("bob", long_key), "bob",
       long_key.substr(0, kKeptKeyBytes), ""},
      {"a long name given", Entry(long_name, "0101"), long_name, "0101", ""},
      {"a name that starts as a long name given", Entry(long_name + "y", "0101"), long_name, "",
       "The address book has no entry for \"" + long_name + "\""},
      {"a spelling given again with the key of the others",
       Entry("Bob", "1") + Entry("BOB", "2") + Entry("Bob", "2"), "bob", "2", ""},
      {"a spelling given again with another key",
       Entry("Bob", "1") + Entry("BOB", "1") + Entry("Bob", "2"), "bob", "",
       "The address book has entries for \"BOB\", \"Bob\" with different keys; give \"bob\" as "
       "written in one of them"},
      {"seven spellings that disagree", Spellings(7, [](unsigned s) { return std::to_string(s); }),
       "ABCDEFG", "",
       "The address book has entries for \"ABcdefg\", \"AbCdefg\", \"Abcdefg\", \"aBCdefg\", "
       "\"aBcdefg\" and 2 more with different keys; give \"ABCDEFG\" as written in one of them"},
      {"more spellings than are tracked, all with one key",
       Spellings(kTrackedSpellings + 10, [](unsigned) { return std::string("0110"); }), "ABCDEFG",
       "0110", ""},
      {"more spellings than are tracked, that disagree",
       Spellings(kTrackedSpellings + 10, [](unsigned s) { return std::to_string(s % 2); }),
       "ABCDEFG", "",
       "The address book has entries for \"ABCDEFg\", \"ABCDEfg\", \"ABCDeFg\", \"ABCDefg\", "
       "\"ABCdEFg\" and more with different keys; give \"ABCDEFG\" as written in one of them"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes(kAddressBookFile, c.book);
    try {
      EXPECT_EQ(CorrespondentKey(c.name), c.key);
      EXPECT_EQ(c.error, "") << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

// FindCorrespondent searches as CorrespondentKey does, and tells how many entries the key was
// chosen among and whether the name is in the book as written.
TEST(CorrespondentKeyTest, FoundAmongHowManyEntries) {
  struct Case {
    const char* what;
    std::string book;
    std::string name;
    std::optional<Correspondent> found;
  } cases[] = {
      {"no entry", Entry("bob", "1"), "eve", std::nullopt},
      {"an empty book", "", "bob", std::nullopt},
      {"one entry", Entry("bob", "1"), "bob", Correspondent{"1", 1, true}},
      {"two entries: the last", Entry("bob", "1") + Entry("eve", "2") + Entry("bob", "3"), "bob",
       Correspondent{"3", 2, true}},
      {"written as given, other spellings aside",
       Entry("bob", "1") + Entry("Bob", "2") + Entry("bob", "3"), "bob",
       Correspondent{"3", 2, true}},
      {"only other spellings, agreeing", Entry("Bob", "1") + Entry("BOB", "1"), "bob",
       Correspondent{"1", 2, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes(kAddressBookFile, c.book);
    const std::optional<Correspondent> found = FindCorrespondent(c.name);
    ASSERT_EQ(found.has_value(), c.found.has_value());
    if (!found) continue;
    EXPECT_EQ(found->key, c.found->key);
    EXPECT_EQ(found->entries, c.found->entries);
    EXPECT_EQ(found->exact, c.found->exact);
  }
  ScopedTempCwd cwd;
  WriteFileBytes(kAddressBookFile, Entry("Bob", "1") + Entry("BOB", "2"));
  EXPECT_THROW(FindCorrespondent("bob"), Error);
  std::filesystem::remove(kAddressBookFile);
  try {
    FindCorrespondent("bob");
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), IoError::kFileNotFound);
  }
}

// A first book is made empty and for its owner alone, whatever the file creation mask, and only
// where nothing stands under its name: an existing book, a link (even one leading nowhere) and a
// folder are left as they are.
TEST(AddressBookTest, AFirstBookIsMadeOnlyWhereThereIsNone) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void()> before;
    std::string error;  // empty: the book is made
    std::string listed;
  } cases[] = {
      {"nothing there", [] {}, "", "address.dat"},
      {"a copy left by a killed run", [] { WriteFileBytes(kAddressBookCopy, "old copy"); }, "",
       "address.dat"},
      {"a book", [] { WriteFileBytes(kAddressBookFile, "\r\nbob\r\n1\r\n"); },
       "address.dat is there already and was left as it is", "address.dat"},
      {"a link leading nowhere", [] { fs::create_symlink("elsewhere.dat", kAddressBookFile); },
       "address.dat is there already and was left as it is", "address.dat"},
      {"a folder", [] { fs::create_directory(kAddressBookFile); },
       "address.dat is there already and was left as it is", "address.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    c.before();
    const std::string before = fs::is_regular_file(fs::symlink_status(kAddressBookFile))
                                   ? ReadFileBytes(kAddressBookFile)
                                   : "";
    const mode_t mask = ::umask(0);
    std::string error;
    try {
      CreateAddressBook();
    } catch (const Error& e) {
      error = e.what();
    }
    ::umask(mask);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ListDirectory(), c.listed);
    if (c.error.empty()) {
      EXPECT_EQ(ReadFileBytes(kAddressBookFile), "");
      struct stat st {};
      ASSERT_EQ(::lstat(kAddressBookFile, &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      AppendAddressEntry("bob", "1");
      EXPECT_EQ(CorrespondentKey("bob"), "1");
    } else if (fs::is_regular_file(fs::symlink_status(kAddressBookFile))) {
      EXPECT_EQ(ReadFileBytes(kAddressBookFile), before);
    }
  }
}

// The entry a line of a book belongs to: its empty line, its name and its key; a line of no entry
// has none. Lines end as the reader ends them, at LF.
TEST(AddressBookEntriesTest, TheEntryOfALine) {
  const std::string book =
      "my friends\r\n" + Entry("bob", "1") + "a stray line\n" + Entry("eve", "2") + "\nann\n3";
  // Lines: 0 the head, 1-3 bob, 4 a stray line, 5-7 eve, 8-10 ann (no line break after its key).
  const char* const owners[] = {nullptr, "bob", "bob", "bob", nullptr, "eve",
                                "eve",   "eve", "ann", "ann", "ann",   nullptr};
  for (std::size_t line = 0; line < std::size(owners); ++line) {
    SCOPED_TRACE(line);
    const std::optional<AddressEntry> entry = EntryOfLine(book, line);
    ASSERT_EQ(entry.has_value(), owners[line] != nullptr);
    if (entry) {
      EXPECT_EQ(entry->name, owners[line]);
    }
  }
  std::vector<std::size_t> starts;
  for (const AddressEntry& e : AddressBookEntries(book)) starts.push_back(e.line);
  EXPECT_EQ(starts, (std::vector<std::size_t>{1, 5, 8}));
  // A byte 26 ends the book for this reader too.
  EXPECT_FALSE(EntryOfLine(Entry("bob", "1") + "\x1A" + Entry("eve", "2"), 4).has_value());
}

// The names of the book for a list: each once, in the order first met, none empty, none longer
// than the list takes, and none that the bound on reading cuts.
TEST(AddressBookNamesTest, NamesOnceInOrderAndWithinTheirBounds) {
  const std::string too_long(kListedNameBytes + 1, 'x');
  const std::string longest(kListedNameBytes, 'y');
  const std::string book = Entry("bob", "1") + Entry("", "2") + Entry(too_long, "3") +
                           Entry("Bob", "4") + Entry(longest, "5") + Entry("bob", "6");
  struct Case {
    const char* what;
    std::uint64_t bound;
    std::vector<std::string> names;
    bool whole;
  } cases[] = {
      {"the whole book", kNamesReadLimit, {"bob", "Bob", longest}, true},
      {"a bound at the end of the book", book.size(), {"bob", "Bob", longest}, true},
      {"a bound inside the last name", book.size() - 4, {"bob", "Bob", longest}, false},
      {"a bound inside the longest name", book.find(longest) + 10, {"bob", "Bob"}, false},
      {"a bound before any key", 5, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes(kAddressBookFile, book);
    AddressBookNames names(c.bound);
    EXPECT_TRUE(names.Refresh());
    EXPECT_EQ(names.Names(), c.names);
    EXPECT_EQ(names.Whole(), c.whole);
  }
}

// The names are read again only where the book may have changed: another size, another file
// under its name, another time of status change, a book gone, or a book changed so recently
// that its times cannot be trusted yet.
TEST(AddressBookNamesTest, ReadAgainOnlyWhenTheBookMayHaveChanged) {
  namespace fs = std::filesystem;
  ScopedTempCwd cwd;
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // A book last changed long ago, as most are.
  const auto settled = [&](const std::string& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
    fs::last_write_time(path, long_ago);
  };
  AddressBookNames names;
  EXPECT_TRUE(names.Refresh()) << "no book yet: no names";
  EXPECT_FALSE(names.Refresh());
  EXPECT_EQ(names.Names(), std::vector<std::string>{});

  struct Step {
    const char* what;
    std::function<void()> change;
    bool read_again;
    std::vector<std::string> names;
  } steps[] = {
      {"a book appears", [&] { settled(kAddressBookFile, Entry("bob", "1")); }, true, {"bob"}},
      {"nothing changed", [] {}, false, {"bob"}},
      {"an entry added",
       [&] { settled(kAddressBookFile, Entry("bob", "1") + Entry("eve", "2")); },
       true,
       {"bob", "eve"}},
      {"another file of the same size and time renamed over it",
       [&] {
         settled("address.new", Entry("bob", "1") + Entry("ann", "2"));
         fs::rename("address.new", kAddressBookFile);
       },
       true,
       {"bob", "ann"}},
      {"the same file rewritten to the same size, its time put back",
       [&] { settled(kAddressBookFile, Entry("bob", "1") + Entry("kim", "2")); },
       true,
       {"bob", "kim"}},
      {"a book changed just now",
       [&] { WriteFileBytes(kAddressBookFile, Entry("tom", "1")); },
       true,
       {"tom"}},
      {"and again, its time not trusted yet", [] {}, true, {"tom"}},
      {"the book gone", [] { fs::remove(kAddressBookFile); }, true, {}},
      {"still gone", [] {}, false, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(names.Refresh(), s.read_again);
    EXPECT_EQ(names.Names(), s.names);
  }

  // A book that cannot be read raises its error and leaves no names.
  settled(kAddressBookFile, Entry("bob", "1"));
  EXPECT_TRUE(names.Refresh());
  fs::remove(kAddressBookFile);
  fs::create_directory(kAddressBookFile);
  EXPECT_THROW(names.Refresh(), IoError);
  EXPECT_EQ(names.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillnet
