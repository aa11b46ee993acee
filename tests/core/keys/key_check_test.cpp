// What a text is as a key: a key, something meant as one that falls short, or nothing like one.

#include "core/keys/key_check.h"

#include <gtest/gtest.h>

#include <string>

namespace quillnet {
namespace {

using Verdict = KeyCheck::Verdict;

// One line break at the end, LF or CRLF, is not counted; of two, the first is a fault, at
// character 33. A text without a 0 or 1 is no key at all, whatever its length. Otherwise a wrong
// character is reported before a wrong length: "12345 hello" is faulted for its character 2, not
// for its count. Characters are numbered from 1.
TEST(KeyCheckTest, EachTextIsJudgedAndItsFaultNamed) {
  const std::string key = "10110011100011110000111111100001";
  const struct Case {
    std::string text;
    Verdict verdict;
    std::string problem;
  } cases[] = {
      {key, Verdict::kKey, ""},
      {std::string(32, '0'), Verdict::kKey, ""},
      {key + "\r\n", Verdict::kKey, ""},
      {key + "\n", Verdict::kKey, ""},
      {key + "\r\n\r\n", Verdict::kMalformed, "character 33 is a carriage return (CR), not 0 or 1"},
      {"UserPublicKey\r\n", Verdict::kNoKey, "it holds no digit 0 or 1"},
      {"", Verdict::kNoKey, "it is empty"},
      {"notakey", Verdict::kNoKey, "it holds no digit 0 or 1"},
      {"RemotePublicKey", Verdict::kNoKey, "it holds no digit 0 or 1"},
      {"0101", Verdict::kMalformed, "it has 4 digits; a key has 32"},
      {"1", Verdict::kMalformed, "it has 1 digit; a key has 32"},
      {key + "0", Verdict::kMalformed, "it has 33 digits; a key has 32"},
      {"12345 hello", Verdict::kMalformed, "character 2 is \"2\", not 0 or 1"},
      {"0101 0101", Verdict::kMalformed, "character 5 is a space, not 0 or 1"},
      {key + "\t", Verdict::kMalformed, "character 33 is a tab, not 0 or 1"},
      {"0\x01", Verdict::kMalformed, "character 2 is the control character 1, not 0 or 1"},
      {"1\xE9", Verdict::kMalformed, "character 2 is a character outside ASCII, not 0 or 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KeyCheck check = CheckKey(c.text);
    // The verdict and the wording are compared separately, since several faults share the verdict
    // kMalformed and only the problem text tells them apart.
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.problem, c.problem);
    // A malformed key must fail ok() just as a text that is no key does.
    EXPECT_EQ(check.ok(), c.verdict == Verdict::kKey);
  }
}

}  // namespace
}  // namespace quillnet
