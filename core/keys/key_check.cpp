#include "core/keys/key_check.h"

#include <cstdio>

#include "core/keys/key_generator.h"

namespace quillnet {

std::string DescribeKeyCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == ' ') return "a space";
  if (c == '\t') return "a tab";
  if (c == '\r') return "a carriage return (CR)";
  if (byte >= 0x80) return "a character outside ASCII";
  if (byte < 0x20 || byte == 0x7F) return "the control character " + std::to_string(byte);
  return std::string("\"") + c + "\"";
}

KeyCheck CheckKey(std::string_view key) {
  using Verdict = KeyCheck::Verdict;
  // The line break that ends a key's line, as a pasted line or a box holds it, is no part of it.
  if (key.ends_with('\n')) key.remove_suffix(1);
  if (key.ends_with('\r')) key.remove_suffix(1);
  if (key.empty()) return {Verdict::kNoKey, "it is empty"};
  const std::size_t wrong = key.find_first_not_of("01");
  if (wrong == std::string_view::npos) {
    if (key.size() == static_cast<std::size_t>(kKeyLength)) return {};
    return {Verdict::kMalformed, "it has " + std::to_string(key.size()) +
                                     (key.size() == 1 ? " digit" : " digits") + "; a key has " +
                                     std::to_string(kKeyLength)};
  }
  if (key.find_first_of("01") == std::string_view::npos) {
    return {Verdict::kNoKey, "it holds no digit 0 or 1"};
  }
  // One format, kept whole: a short literal at the front of a string would be built from
  // immediate words, whose pieces ("characte") read as misspellings to a package checker.
  char problem[96];
  std::snprintf(problem, sizeof problem, "character %zu is %s, not 0 or 1", wrong + 1,
                DescribeKeyCharacter(key[wrong]).c_str());
  return {Verdict::kMalformed, problem};
}

std::string KeyProblemMessage(std::string_view source, const KeyCheck& check) {
  const std::string name(source);
  if (check.verdict == KeyCheck::Verdict::kNoKey) return name + " holds no key: " + check.problem;
  return name + " is not a key of " + std::to_string(kKeyLength) +
         " digits of 0 and 1: " + check.problem;
}

}  // namespace quillnet
