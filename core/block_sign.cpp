#include "core/block_sign.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quillnet {
namespace {

constexpr std::string_view kWord = "QUILLNET";
constexpr std::string_view kHeader = "content-transfer-encoding:";
// How far past a letter the next may stand: room for a tag with its attributes between two.
constexpr std::size_t kReach = 512;
constexpr std::size_t kLongestEntity = 12;
constexpr std::size_t kLongestTag = 256;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The length of what is passed over at `at`: a construct that stands between two letters, or a
// single character that is not a letter; 0 at a letter.
std::size_t PassedOver(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (IsLetter(c)) return 0;
  const std::string_view rest = text.substr(at);
  if (c == '=' && rest.size() >= 3 && IsHex(rest[1]) && IsHex(rest[2])) return 3;
  if (c == '&') {
    std::size_t end = 1;
    while (end < rest.size() && end <= kLongestEntity &&
           (IsLetter(rest[end]) || IsHex(rest[end]) || rest[end] == '#')) {
      ++end;
    }
    if (end > 1 && end < rest.size() && rest[end] == ';') return end + 1;
  }
  if (c == '<') {
    const std::size_t end = rest.substr(0, kLongestTag).find('>');
    if (end != std::string_view::npos && end > 1 &&
        (IsLetter(rest[1]) || rest[1] == '/' || rest[1] == '!')) {
      return end + 1;
    }
  }
  return 1;
}

}  // namespace

bool BlockSignDetector::WordFollows(std::string_view text, std::size_t at) const {
  std::size_t matched = 0;
  std::size_t since_letter = 0;
  while (at < text.size() && since_letter <= kReach) {
    const std::size_t skip = PassedOver(text, at);
    if (skip > 0) {
      at += skip;
      since_letter += skip;
      continue;
    }
    if (text[at] != kWord[matched]) return false;
    if (++matched == kWord.size()) return true;
    ++at;
    since_letter = 0;
  }
  return false;
}

void BlockSignDetector::LookForHeader(std::string_view text) {
  // Only at the start of a line: a header, not the words in a sentence.
  std::string joined = header_tail_;
  joined.append(text);
  for (std::size_t at = joined.find_first_of("Cc"); at != std::string::npos;
       at = joined.find_first_of("Cc", at + 1)) {
    if (at > 0 && joined[at - 1] != '\n') continue;
    if (joined.size() - at < kHeader.size()) break;
    bool same = true;
    for (std::size_t k = 0; k < kHeader.size() && same; ++k) {
      char c = joined[at + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == kHeader[k];
    }
    if (same) {
      mail_source_ = true;
      return;
    }
  }
  header_tail_ = joined.substr(joined.size() - std::min(joined.size(), kHeader.size()));
}

void BlockSignDetector::Feed(std::string_view text) {
  if (sign_) return;
  if (!mail_source_) LookForHeader(text);
  // The word may have begun in the piece before: that piece's end is looked at again, with this
  // one after it, and a word found to run on past this piece's end is looked for once more
  // with the next.
  std::string joined;
  std::string_view seen = text;
  if (!tail_.empty()) {
    joined = tail_;
    joined.append(text);
    seen = joined;
  }
  for (std::size_t at = seen.find('Q'); at != std::string_view::npos; at = seen.find('Q', at + 1)) {
    if (WordFollows(seen, at)) {
      sign_ = true;
      tail_.clear();
      return;
    }
  }
  const std::size_t keep = std::min(seen.size(), kWord.size() * (kReach + kLongestTag));
  tail_.assign(seen.substr(seen.size() - keep));
  // A tail without a Q cannot begin the word.
  if (tail_.find('Q') == std::string::npos) tail_.clear();
}

bool HoldsBlockSign(std::string_view text) {
  BlockSignDetector detector;
  detector.Feed(text);
  return detector.sign();
}

namespace {

// The bytes no text is made of; tab, CR and LF are counted apart.
constexpr std::array<bool, 256> kOdd = [] {
  std::array<bool, 256> odd{};
  for (int b = 0; b < 0x20; ++b) odd[b] = true;
  odd[0x7F] = true;
  for (int b = 0x80; b < 0xC0; ++b) odd[b] = true;
  // The signs of 0x80 to 0xBF that texts do use: the euro, quotation marks, dashes, the
  // ellipsis, the bullet, the trade mark, the no-break space, copyright, registered, degrees,
  // the middle dot, guillemets and the inverted marks of Spanish.
  for (int b : {0x80, 0x82, 0x84, 0x85, 0x8B, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
                0x99, 0x9B, 0xA0, 0xA1, 0xA9, 0xAB, 0xAE, 0xB0, 0xB7, 0xBB, 0xBF}) {
    odd[b] = false;
  }
  odd['\t'] = false;  // CR and LF stay odd: see TextLikeness::Feed
  return odd;
}();

}  // namespace

void TextLikeness::Feed(std::string_view bytes) {
  // Without a branch a byte: CR and LF each count as odd, and a CR LF pair, one line break, is
  // taken back out (both of its bytes, and one character of the count).
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t odd = 0;
  std::size_t pairs = 0;
  std::size_t spaces = 0;
  unsigned char before = after_cr_ ? '\r' : 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    odd += kOdd[in[i]];
    pairs += static_cast<std::size_t>((before == '\r') & (in[i] == '\n'));
    spaces += static_cast<std::size_t>((in[i] == ' ') | (in[i] == 0xA0));
    before = in[i];
  }
  if (!bytes.empty()) after_cr_ = before == '\r';
  total_ += bytes.size() - pairs;
  odd_ += odd - 2 * pairs;
  spaces_ += spaces + pairs;
}

bool TextLikeness::LooksLikeText() const {
  constexpr std::size_t kJudgedLength = 24;
  constexpr std::size_t kLongestRun = 40;
  if (odd_ * 4 >= total_ && total_ > 0) return false;
  return total_ < kJudgedLength || spaces_ * kLongestRun >= total_;
}

bool LooksLikeText(std::string_view bytes) {
  TextLikeness likeness;
  likeness.Feed(bytes);
  return likeness.LooksLikeText();
}

}  // namespace quillnet
