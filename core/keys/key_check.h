#pragma once

// The one rule for what a key looks like: 32 digits of 0 and 1. Keys that fall short of it are
// still used as the transform reads them; this says what is wrong with one, so that the programs
// can warn about it or, where nothing like a key was given at all, refuse it.

#include <string>
#include <string_view>

namespace quillnet {

struct KeyCheck {
  enum class Verdict {
    kKey,        // 32 digits of 0 and 1
    kMalformed,  // holds a digit 0 or 1, but is no key of 32 of them
    kNoKey,      // empty, or without a single digit 0 or 1: nothing meant as a key
  };
  Verdict verdict = Verdict::kKey;
  // What is wrong, in words that follow the key's name ("KEY is not a key: ..."): "it is empty",
  // "it holds no digit 0 or 1", "character 6 is a space, not 0 or 1", "it has 31 digits; a key
  // has 32". Empty for a key.
  std::string problem;

  bool ok() const { return verdict == Verdict::kKey; }
};

// `key` is single-byte text, as a box or a file holds it; one line break at its end (LF, CR LF or
// CR), which ends the line a key was pasted from, is no part of it.
KeyCheck CheckKey(std::string_view key);

// What is wrong with a key, naming where it came from (`source`: "RemotePublicKey", "KEY"):
// "SOURCE holds no key: it is empty" or "SOURCE is not a key of 32 digits of 0 and 1: it has 4
// digits; a key has 32". Only for a check that is not ok().
std::string KeyProblemMessage(std::string_view source, const KeyCheck& check);

// A character of a key text in words: "a space", "a tab", "\"x\"", "the control character 7",
// "a character outside ASCII".
std::string DescribeKeyCharacter(char c);

}  // namespace quillnet
