#include "core/mail_safe/block_sign.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/vector/mail_safe_kernels.h"

namespace quillnet {
namespace {

constexpr std::string_view kWord = "QUILLNET";
// The header lines that say a body is MIME, whose transfer encoding may hide a block; they stand
// in the first part of a message source.
constexpr std::string_view kHeaders[] = {"content-transfer-encoding:", "content-type:"};
constexpr std::size_t kLongestHeader = 26;
constexpr std::size_t kHeaderReach = 64 * 1024;
// How far past a letter the next may stand: room for a tag with its attributes between two.
constexpr std::size_t kReach = 512;
constexpr std::size_t kLongestEntity = 12;
constexpr std::size_t kLongestTag = 256;
// The end of a piece looked at again with the next: room for a whole word that began in it.
constexpr std::size_t kTailRoom = kWord.size() * (kReach + kLongestTag);

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The Unicode spaces a mail program puts between words, and the wrap mark U+21AA, in UTF-8.
constexpr std::string_view kWideSpaces[] = {
    "\u00A0", "\u0085", "\u00AD", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u200B",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u2060", "\u21AA", "\u3000", "\uFEFF"};

// The length of what may stand between two letters of the word at `at`: white space, a quote or
// wrap mark, a quoted-printable soft line break or escape ("=" and a line break, "=20"), an HTML
// entity or tag, a Unicode space; 0 where nothing may (a letter, a digit, another sign).
std::size_t PassedOver(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  const char c = rest.front();
  if (static_cast<unsigned char>(c) <= ' ' || c == '>' || c == '|' || c == '+' || c == '\\') {
    return 1;
  }
  if (c == '=') {
    if (rest.size() >= 3 && IsHex(rest[1]) && IsHex(rest[2])) return 3;
    return 1;  // a soft line break: its line break follows
  }
  if (c == '&') {
    std::size_t end = 1;
    while (end < rest.size() && end <= kLongestEntity &&
           (IsLetter(rest[end]) || IsHex(rest[end]) || rest[end] == '#')) {
      ++end;
    }
    if (end > 1 && end < rest.size() && rest[end] == ';') return end + 1;
    return 0;
  }
  if (c == '<') {
    const std::size_t end = rest.substr(0, kLongestTag).find('>');
    if (end != std::string_view::npos && end > 1 &&
        (IsLetter(rest[1]) || rest[1] == '/' || rest[1] == '!')) {
      return end + 1;
    }
    return 0;
  }
  for (const std::string_view space : kWideSpaces) {
    if (rest.starts_with(space)) return space.size();
  }
  return 0;
}

// Whether the word follows at `at` of `text`, over what may stand between its letters.
bool WordFollows(std::string_view text, std::size_t at) {
  std::size_t matched = 0;
  std::size_t since_letter = 0;
  while (at < text.size() && since_letter <= kReach) {
    if (text[at] == kWord[matched]) {
      if (++matched == kWord.size()) return true;
      ++at;
      since_letter = 0;
      continue;
    }
    const std::size_t skip = matched > 0 ? PassedOver(text, at) : 0;
    if (skip == 0) return false;
    at += skip;
    since_letter += skip;
  }
  return false;
}

// Whether the word begins at one of the candidates in text[0, until).
bool WordIn(std::string_view text, std::size_t until) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = mail_safe_kernels::FindSignStart(in, std::min(until, text.size()));
       at < until && at < text.size();
       at +=
       1 + mail_safe_kernels::FindSignStart(in + at + 1, std::min(until, text.size()) - at - 1)) {
    if (WordFollows(text, at)) return true;
  }
  return false;
}

// Whether a header line that says the body is MIME, "Content-Type:" or
// "Content-Transfer-Encoding:" in any case, begins at `at`.
bool IsHeaderAt(std::string_view text, std::size_t at) {
  for (const std::string_view header : kHeaders) {
    if (text.size() - at < header.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < header.size() && same; ++k) {
      char c = text[at + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == header[k];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

void BlockSignDetector::LookForHeader(std::string_view text) {
  // Only at the start of a line of the first part of the text, where a message's or a pasted
  // part's headers stand: a header, not the words of a sentence. A line that began in the piece
  // before is looked at with its start kept from there.
  text = text.substr(0, kHeaderReach - std::min(kHeaderReach, header_seen_));
  header_seen_ += text.size();
  if (!header_tail_.empty()) {
    std::string joined = header_tail_;
    joined.append(text.substr(0, kLongestHeader));
    if (IsHeaderAt(joined, 0)) {
      mail_source_ = true;
      return;
    }
  }
  if (at_start_ && IsHeaderAt(text, 0)) {
    mail_source_ = true;
    return;
  }
  header_tail_.clear();
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    if (text.size() - (at + 1) < kLongestHeader) {
      header_tail_.assign(text.substr(at + 1));
      break;
    }
    if (IsHeaderAt(text, at + 1)) {
      mail_source_ = true;
      return;
    }
  }
}

void BlockSignDetector::Feed(std::string_view text) {
  if (sign_ || text.empty()) return;
  if (!mail_source_) LookForHeader(text);
  at_start_ = false;
  // A word may have begun at the end of the piece before: that end is looked at again, with the
  // start of this piece after it.
  if (!tail_.empty()) {
    std::string joined = tail_;
    joined.append(text.substr(0, kTailRoom));
    if (WordIn(joined, tail_.size())) {
      sign_ = true;
      return;
    }
  }
  if (WordIn(text, text.size())) {
    sign_ = true;
    return;
  }
  tail_.assign(text.substr(text.size() - std::min(text.size(), kTailRoom)));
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
  // The first MiB tells: a wrong key or a damaged text shows from the start.
  constexpr std::size_t kJudged = 1 << 20;
  if (seen_ >= kJudged) return;
  bytes = bytes.substr(0, kJudged - seen_);
  seen_ += bytes.size();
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
