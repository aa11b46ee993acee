// What the companion says: usage errors naming what was wrong, errors of the standard streams in
// words, and help and version in the GNU way.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/version.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::ProcessOptions;
using testing::RunCli;
using testing::RunProcess;

const std::string kKey = "10110011100011110000111111100001";

// The commands as the program defines them: the first word of each line of quillnet-cli-commands
// after its first, which is the program's own.
std::vector<std::string> Commands() {
  const auto listed = RunProcess(QUILLNET_CLI_COMMANDS_PATH, {});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::vector<std::string> commands;
  std::istringstream lines(listed.out);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) commands.push_back(line.substr(0, line.find(' ')));
  EXPECT_FALSE(commands.empty()) << listed.out;
  return commands;
}

// The help pointed to is that of the command once one is recognized, and the general one before
// that: --frobnicate stands ahead of show-book, so it points to the general help. In the case with
// "a" and "b", "a" takes the place of the input FILE and "b" is one too many.
TEST(MessagesTest, UsageErrorsNameWhatWasWrongAndPointToTheHelp) {
  // No file "a" is made here, so the complaint about "b" also shows that arguments are checked
  // before the input is opened.
  testing::ScopedTempCwd cwd;
  struct Case {
    std::vector<std::string> args;
    // Held without the program name and the full stop, which the check below adds.
    std::string message;
    std::string help;  // the help the message points to
  } cases[] = {
      {{}, "no command given", "quillnet-cli --help"},
      {{"bogus"}, "unknown command 'bogus'", "quillnet-cli --help"},
      {{"-V"}, "unknown option '-V'", "quillnet-cli --help"},
      {{"-C", "/", "--frobnicate", "show-book"},
       "unknown option '--frobnicate'",
       "quillnet-cli --help"},
      {{"help", "bogus"}, "unknown command 'bogus'", "quillnet-cli help --help"},
      {{"encrypt", "--bogus", kKey}, "unknown option '--bogus'", "quillnet-cli encrypt --help"},
      {{"encrypt", kKey, "a", "b"}, "unexpected argument 'b'", "quillnet-cli encrypt --help"},
      {{"show-book", "extra"}, "unexpected argument 'extra'", "quillnet-cli show-book --help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto result = RunCli(c.args);
    EXPECT_EQ(result.exit_code, 2);
    // The whole text is compared. For "bogus" it is "quillnet-cli: unknown command 'bogus'." and,
    // on a second line, "Try 'quillnet-cli --help' for more information."
    EXPECT_EQ(result.err,
              "quillnet-cli: " + c.message + ".\nTry '" + c.help + "' for more information.\n");
    EXPECT_EQ(result.out, "");
  }
  // A missing required argument is a usage error too, with a full stop.
  const auto missing = RunCli({"show-account"});
  EXPECT_EQ(missing.exit_code, 2);
  // Only the parts that matter are checked here, leaving the wording free: the program's name, the
  // argument that is missing, and the full stop right before the line that points to the help.
  EXPECT_TRUE(missing.err.starts_with("quillnet-cli: ")) << missing.err;
  EXPECT_NE(missing.err.find("NAME"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find(".\nTry 'quillnet-cli show-account --help'"), std::string::npos)
      << missing.err;
}

// Each case spoils one stream and leaves the others alone. Linux's /dev/full takes an open but
// fails writes with "no space left", so help and version must notice a failed write and end with 1
// instead of reporting success. The folder "/" can be opened as input but not read as a file.
TEST(MessagesTest, StandardStreamsThatCannotBeUsedAreReportedInWords) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    ProcessOptions options;
    std::string err;
  } cases[] = {
      {"closed output",
       {"generate-key"},
       {.close_output = true},
       "quillnet-cli: Standard output is closed.\n"},
      {"closed input",
       {"encrypt", kKey},
       {.close_input = true},
       "quillnet-cli: Standard input is closed.\n"},
      {"folder as input",
       {"encrypt", kKey},
       {.input_from = "/"},
       "quillnet-cli: Standard input is a folder, not a file.\n"},
      {"help to a full disk", {"--help"}, {.output_to = "/dev/full"}, "quillnet-cli: Disk full.\n"},
      {"version to a full disk",
       {"--version"},
       {.output_to = "/dev/full"},
       "quillnet-cli: Disk full.\n"},
      {"command help to a full disk",
       {"encrypt", "--help"},
       {.output_to = "/dev/full"},
       "quillnet-cli: Disk full.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // RunProcess is called directly because the cases have to set up the streams through their
    // options.
    const auto result = RunProcess(testing::CliPath(), c.args, c.options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A line break at the very end adds no empty line: "a\nb\n" gives two lines, and an empty text
  // gives none. Empty lines in between are kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether UTF-8 text holds a control a terminal obeys: C0 but line breaks and tabs, DEL, or C1
// (U+0080 to U+009F, whose DCS and OSC open strings that hide what follows).
bool HoldsTerminalControls(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      return true;
    }
  }
  return false;
}

TEST(MessagesTest, NothingPrintedForAPersonHoldsAControlATerminalObeys) {
  testing::ScopedTempCwd cwd;
  // The five bytes Windows-1252 leaves unassigned, and an escape sequence, in the names of a
  // book: each comes out as a stand-in a person sees, and the next entry is still there.
  testing::WriteFileBytes("address.dat", "\r\nbob\x81\x8D\x8F\r\n" + kKey + "\r\n\r\nev\x90" +
                                             "x\x9D]0;title\x07\x1B[31m\x7F\r\n" + kKey +
                                             "\r\n\r\ncarol\r\n" + kKey + "\r\n");
  const auto book = RunCli({"show-book"});
  EXPECT_EQ(book.exit_code, 0);
  EXPECT_FALSE(HoldsTerminalControls(book.out));
  EXPECT_EQ(book.out, "\nbob\uFFFD\uFFFD\uFFFD\n" + kKey +
                          "\n\nev\uFFFDx\uFFFD]0;title\u2407\u241B[31m" + "\u2421\n" + kKey +
                          "\n\ncarol\n" + kKey + "\n");

  // An account whose file holds such bytes instead of digits, and messages quoting what was typed.
  testing::WriteFileBytes("EVE", "\x1B]0;x\x07" + std::string(25, '0') + "\x9D\x00");
  const std::string terminal_name = "\x1B[2J\u009D";
  const testing::ProcessResult results[] = {
      RunCli({"show-account", "eve"}),
      RunCli({"encrypt", kKey, terminal_name}),
      RunCli({"encrypt", "--nope\x1B[2J"}),
      RunCli({"add-entry", "bob", "1\x1B[2J"}),
  };
  for (const auto& result : results) {
    SCOPED_TRACE(result.out + result.err);
    EXPECT_FALSE(result.out.empty() && result.err.empty());
    EXPECT_FALSE(HoldsTerminalControls(result.out));
    EXPECT_FALSE(HoldsTerminalControls(result.err));
  }
  EXPECT_EQ(results[1].err, "quillnet-cli: \u241B[2J\uFFFD: File not found.\n");
}

TEST(MessagesTest, HelpFollowsTheGnuConventions) {
  // Each way of asking, with the start of the usage line it must give.
  std::vector<std::pair<std::vector<std::string>, std::string>> calls = {
      {{"--help"}, "Usage: quillnet-cli [-C DIR] COMMAND"}, {{"help"}, "Usage: quillnet-cli [-C"}};
  for (const auto& command : Commands()) {
    calls.push_back({{command, "--help"}, "Usage: quillnet-cli " + command});
    calls.push_back({{"help", command}, "Usage: quillnet-cli " + command});
  }
  for (const auto& [args, usage] : calls) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = RunCli(args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with(usage)) << lines[0];
    EXPECT_EQ(lines.back(), "Full documentation: man quillnet-cli");
    EXPECT_NE(result.out.find("  -h, --help "), std::string::npos);
    for (const auto& line : lines) EXPECT_LE(line.size(), 80u) << line;
  }
  const auto help = RunCli({"--help"});
  for (const auto& command : Commands()) {
    EXPECT_NE(help.out.find("\n  " + command + " "), std::string::npos) << command;
  }
  EXPECT_EQ(RunCli({"help"}).out, help.out);
  EXPECT_EQ(RunCli({"help", "encrypt"}).out, RunCli({"encrypt", "--help"}).out);
}

TEST(MessagesTest, VersionNamesCopyrightAndLicence) {
  const auto version = RunCli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  const std::vector<std::string> lines = Lines(version.out);
  // The three lines read below must exist before they are indexed.
  ASSERT_GE(lines.size(), 3u);
  // Taken from kVersion, so a new version needs no change here, while the year in the next check
  // is fixed text and has to change along with the program's.
  EXPECT_EQ(lines[0], std::string("quillnet-cli ") + kVersion);
  EXPECT_EQ(lines[1], "Copyright (C) 2026 The Quillnet developers");
  EXPECT_TRUE(lines[2].starts_with("License MIT")) << lines[2];
}

}  // namespace
}  // namespace quillnet
