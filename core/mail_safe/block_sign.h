#pragma once

// Whether a text shows any sign of a mail-safe block, whole or damaged: the word QUILLNET of its
// first or last line, however mail broke it up. A text with such a sign is read as a block or
// refused as a damaged one, never taken for the classic form, which reads any text at all.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillnet {

// What the sign test looks at, piece by piece: the capitals QUILLNET, with nothing between its
// letters but what mail puts between them: white space and line breaks, the Unicode spaces,
// quote marks (">", "|") and wrap marks ("+", "\\", U+21AA), a quoted-printable soft line break
// ("=" and a line break) or escape ("=20"), an HTML tag ("<span>", "<br>") or entity ("&nbsp;",
// "&#160;"). A mail source whose body may hide a block in a transfer encoding (a
// "Content-Type:" or "Content-Transfer-Encoding:" line in the first 64 KiB) is told apart too.
class BlockSignDetector {
 public:
  void Feed(std::string_view text);
  // The letters QUILLNET were seen.
  bool sign() const { return sign_; }
  // A line "Content-Type:" or "Content-Transfer-Encoding:" (in any case) was seen in the first
  // 64 KiB: a message source, whose body may hide a block.
  bool mail_source() const { return mail_source_; }

 private:
  void LookForHeader(std::string_view text);

  bool sign_ = false;
  bool mail_source_ = false;
  bool at_start_ = true;         // nothing fed yet: the first piece begins a line
  std::size_t header_seen_ = 0;  // bytes looked at for headers
  std::string tail_;             // the end of the text before, where a word may have begun
  std::string header_tail_;      // the start of the last line before, while shorter than a header
};

bool HoldsBlockSign(std::string_view text);

// Whether single-byte text looks like text of some language. It does not where at least a
// quarter of its characters are what no text is made of (control characters other than tab and
// CR LF, DEL, the bytes Windows-1252 leaves unassigned, and the rarely written signs of 0x80 to
// 0xBF), nor where a text of 24 characters or more has fewer than one space or line break in 40:
// words in every language Windows-1252 writes are far shorter. A classic-form text restored under
// the wrong key is the message with every byte moved by the same amount, and spaces are the
// first to go; a text changed on its way gives bytes of every kind. A text is judged on its first
// MiB, where either shows as well as anywhere.
class TextLikeness {
 public:
  void Feed(std::string_view bytes);
  bool LooksLikeText() const;

 private:
  std::size_t total_ = 0;
  std::size_t odd_ = 0;
  std::size_t spaces_ = 0;
  std::size_t seen_ = 0;  // bytes fed, up to the part judged
  bool after_cr_ = false;
};

bool LooksLikeText(std::string_view bytes);

}  // namespace quillnet
