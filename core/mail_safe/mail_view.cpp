#include "core/mail_safe/mail_view.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "core/message/code_page.h"
#include "core/message/utf8.h"

namespace quillnet {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// ---- Characters ----

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool IsLetter(char c) { return Lower(c) >= 'a' && Lower(c) <= 'z'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (Lower(c) >= 'a' && Lower(c) <= 'f') return Lower(c) - 'a' + 10;
  return -1;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool IsBlankLine(std::string_view line) { return Trimmed(line).empty(); }

// The first line of `text` without its line break (LF or CR LF), taken off `text`.
std::string_view TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// ---- Quoted-printable and base64 ----

// Where the soft line break that begins with the "=" at `at` ends, or npos when none does.
std::size_t SoftBreakEnd(std::string_view text, std::size_t at) {
  std::size_t k = at + 1;
  while (k < text.size() && IsBlank(text[k])) ++k;
  if (k < text.size() && text[k] == '\n') return k + 1;
  if (k + 1 < text.size() && text[k] == '\r' && text[k + 1] == '\n') return k + 2;
  return npos;
}

// Whether a byte may stand in a text: not a control character other than tab, line feed,
// form feed, carriage return and escape (which ISO-2022 texts use).
constexpr bool IsTextByte(unsigned char byte) {
  if (byte == 0x7F) return false;
  return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ||
         byte == 0x1B;
}

// Quoted-printable decoded; `gave_control`, when given, is set where an escape gives a byte that
// no text holds.
std::string QuotedPrintableDecoded(std::string_view text, bool* gave_control) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t sign = text.find('=', at);
    out.append(text.substr(at, sign == npos ? npos : sign - at));
    if (sign == npos) break;
    if (const std::size_t end = SoftBreakEnd(text, sign); end != npos) {
      at = end;
      continue;
    }
    const int high = sign + 2 < text.size() ? HexDigit(text[sign + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[sign + 2]) : -1;
    if (low < 0) {
      out += '=';
      at = sign + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    if (gave_control != nullptr && !IsTextByte(byte)) *gave_control = true;
    out += static_cast<char>(byte);
    at = sign + 3;
  }
  return out;
}

constexpr signed char kBase64Stop = -1, kBase64Skip = -2, kBase64Pad = -3;

constexpr std::array<signed char, 256> kBase64Values = [] {
  std::array<signed char, 256> values{};
  values.fill(kBase64Stop);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t k = 0; k < kAlphabet.size(); ++k) {
    values[static_cast<unsigned char>(kAlphabet[k])] = static_cast<signed char>(k);
  }
  for (const char space : {' ', '\t', '\r', '\n', '\v', '\f'}) {
    values[static_cast<unsigned char>(space)] = kBase64Skip;
  }
  values['='] = kBase64Pad;
  return values;
}();

// ---- Charsets ----

bool IsWindows1252(std::string_view charset) {
  static constexpr std::string_view kNames[] = {
      "iso-8859-1", "iso8859-1", "iso_8859-1",   "latin1", "latin-1",  "l1",
      "cp819",      "ibm819",    "windows-1252", "cp1252", "x-cp1252",
  };
  return std::find(std::begin(kNames), std::end(kNames), charset) != std::end(kNames);
}

// Windows-1252 bytes (which mail programs take ISO-8859-1 for too) as UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      AppendUtf8(byte < 0xA0 ? code_page::kHighControls[byte - 0x80] : byte, text);
    }
  }
  return text;
}

// A part's text as UTF-8: converted where its charset is one we know, else its bytes as they are.
std::string TextInCharset(std::string_view charset, std::string bytes) {
  if (IsWindows1252(charset)) return Windows1252ToUtf8(bytes);
  return bytes;
}

// ---- HTML entities ----

struct NamedChar {
  std::string_view name;
  char32_t ch;
};

// The entities of U+00A0 to U+00FF, in order.
constexpr std::string_view kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
static_assert(std::size(kLatin1Names) == 0x60);

// The other entities that mail uses: markup, typography, a few symbols.
constexpr NamedChar kOtherNames[] = {
    {"quot", 0x22},
    {"QUOT", 0x22},
    {"amp", 0x26},
    {"AMP", 0x26},
    {"apos", 0x27},
    {"lt", 0x3C},
    {"LT", 0x3C},
    {"gt", 0x3E},
    {"GT", 0x3E},
    {"COPY", 0xA9},
    {"REG", 0xAE},
    {"OElig", 0x152},
    {"oelig", 0x153},
    {"Scaron", 0x160},
    {"scaron", 0x161},
    {"Yuml", 0x178},
    {"fnof", 0x192},
    {"circ", 0x2C6},
    {"tilde", 0x2DC},
    {"ensp", 0x2002},
    {"emsp", 0x2003},
    {"thinsp", 0x2009},
    {"ZeroWidthSpace", 0x200B},
    {"zwnj", 0x200C},
    {"zwj", 0x200D},
    {"lrm", 0x200E},
    {"rlm", 0x200F},
    {"ndash", 0x2013},
    {"mdash", 0x2014},
    {"lsquo", 0x2018},
    {"rsquo", 0x2019},
    {"sbquo", 0x201A},
    {"ldquo", 0x201C},
    {"rdquo", 0x201D},
    {"bdquo", 0x201E},
    {"dagger", 0x2020},
    {"Dagger", 0x2021},
    {"bull", 0x2022},
    {"hellip", 0x2026},
    {"permil", 0x2030},
    {"prime", 0x2032},
    {"Prime", 0x2033},
    {"lsaquo", 0x2039},
    {"rsaquo", 0x203A},
    {"oline", 0x203E},
    {"frasl", 0x2044},
    {"euro", 0x20AC},
    {"trade", 0x2122},
    {"larr", 0x2190},
    {"uarr", 0x2191},
    {"rarr", 0x2192},
    {"darr", 0x2193},
    {"harr", 0x2194},
    {"minus", 0x2212},
};

constexpr bool ByName(const NamedChar& a, const NamedChar& b) { return a.name < b.name; }

// Every entity, sorted by name for lookups.
constexpr auto kNamedChars = [] {
  std::array<NamedChar, std::size(kLatin1Names) + std::size(kOtherNames)> table{};
  std::size_t k = 0;
  for (; k < std::size(kLatin1Names); ++k) table[k] = {kLatin1Names[k], char32_t(0xA0 + k)};
  for (const NamedChar& named : kOtherNames) table[k++] = named;
  std::sort(table.begin(), table.end(), ByName);
  return table;
}();
static_assert(std::adjacent_find(kNamedChars.begin(), kNamedChars.end(),
                                 [](const NamedChar& a, const NamedChar& b) {
                                   return a.name == b.name;
                                 }) == kNamedChars.end(),
              "each entity is named once");

constexpr std::size_t kLongestEntityName = 14;  // "ZeroWidthSpace"
constexpr std::size_t kLongestNumber = 8;       // digits of a numeric entity

std::optional<char32_t> NamedEntity(std::string_view name) {
  const auto found =
      std::lower_bound(kNamedChars.begin(), kNamedChars.end(), NamedChar{name, 0}, ByName);
  if (found == kNamedChars.end() || found->name != name) return std::nullopt;
  return found->ch;
}

// The character of a numeric entity as a browser gives it: the bytes 0x80 to 0x9F as the
// Windows-1252 characters they stand for in old pages, what is no character as U+FFFD.
char32_t NumberedChar(std::uint32_t code) {
  if (code >= 0x80 && code < 0xA0) return code_page::kHighControls[code - 0x80];
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0xFFFD;
  return code;
}

// The entity after an "&" (`rest` begins after it): its character and its length up to and with
// its ";", or nullopt where none stands there.
std::optional<std::pair<char32_t, std::size_t>> EntityAt(std::string_view rest) {
  if (rest.starts_with('#')) {
    const bool hex = rest.size() > 1 && Lower(rest[1]) == 'x';
    const std::size_t first = hex ? 2 : 1;
    std::uint32_t code = 0;
    std::size_t k = first;
    for (; k < rest.size() && k - first < kLongestNumber; ++k) {
      const int digit = hex ? HexDigit(rest[k]) : (IsDigit(rest[k]) ? rest[k] - '0' : -1);
      if (digit < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (k == first || k >= rest.size() || rest[k] != ';') return std::nullopt;
    return std::pair{NumberedChar(code), k + 1};
  }
  std::size_t k = 0;
  while (k < rest.size() && k <= kLongestEntityName && (IsLetter(rest[k]) || IsDigit(rest[k]))) {
    ++k;
  }
  if (k == 0 || k >= rest.size() || rest[k] != ';' || !IsLetter(rest[0])) return std::nullopt;
  const std::optional<char32_t> ch = NamedEntity(rest.substr(0, k));
  if (!ch) return std::nullopt;
  return std::pair{*ch, k + 1};
}

// ---- HTML to text ----

constexpr std::size_t kLongestTag = 1000;  // from "<" to ">"

constexpr std::string_view kBlockTags[] = {
    "blockquote", "div", "h1", "h2", "h3",  "h4",    "h5", "h6",
    "hr",         "li",  "ol", "p",  "pre", "table", "tr", "ul",
};
// The elements whose content is not shown: the page's head, style sheets and scripts.
constexpr std::string_view kHiddenTags[] = {"head", "style", "script"};

class HtmlReader {
 public:
  explicit HtmlReader(std::string_view html) : html_(html) {}

  std::string Text() && {
    out_.reserve(html_.size());
    std::size_t at = 0;
    while (at < html_.size()) {
      const std::size_t next = html_.find_first_of("<&", at);
      out_.append(html_.substr(at, next == npos ? npos : next - at));
      if (next == npos) break;
      at = html_[next] == '<' ? Markup(next) : Entity(next);
    }
    return std::move(out_);
  }

 private:
  // Each of these reads what begins at `at` and returns where reading goes on.
  std::size_t Markup(std::size_t at);
  std::size_t Entity(std::size_t at);
  std::size_t Comment(std::size_t at);
  std::size_t Declaration(std::size_t at);
  std::size_t Tag(std::size_t at, std::size_t name_at, bool closing, std::size_t end);
  std::size_t HiddenContent(std::size_t which, std::size_t from);

  std::size_t Literal(std::size_t at) {
    out_ += html_[at];
    return at + 1;
  }
  void BlockBoundary() {
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }

  // The ">" that ends a tag opened at `at`, or npos when there is none close enough.
  std::size_t TagEnd(std::size_t at);
  // The lower-case name of a tag, or empty when it is longer than any we know.
  std::string TagName(std::size_t name_at, std::size_t end) const;
  // The "</name" that ends a hidden element, from `from`, or npos.
  std::size_t EndTag(std::string_view name, std::size_t from) const;

  std::string_view html_;
  std::string out_;
  // What a search found, so that nothing is searched for twice: the next ">" at or after
  // `next_gt_from_` (npos for none), whether some "-->" is still ahead, and whether the end tag
  // of each hidden element is.
  std::size_t next_gt_from_ = npos;
  std::size_t next_gt_ = npos;
  bool comment_end_ahead_ = true;
  std::array<bool, std::size(kHiddenTags)> end_tag_ahead_ = {true, true, true};
};

std::size_t HtmlReader::Markup(std::size_t at) {
  const std::string_view rest = html_.substr(at);
  if (rest.starts_with("<!--")) return Comment(at);
  if (rest.size() < 2) return Literal(at);
  if (rest[1] == '!' || rest[1] == '?') return Declaration(at);
  const bool closing = rest[1] == '/';
  const std::size_t name_at = at + (closing ? 2 : 1);
  if (name_at >= html_.size() || !IsLetter(html_[name_at])) return Literal(at);
  const std::size_t end = TagEnd(at);
  if (end == npos) return Literal(at);
  return Tag(at, name_at, closing, end);
}

std::size_t HtmlReader::Entity(std::size_t at) {
  const auto entity = EntityAt(html_.substr(at + 1));
  if (!entity) return Literal(at);
  AppendUtf8(entity->first, out_);
  return at + 1 + entity->second;
}

std::size_t HtmlReader::Comment(std::size_t at) {
  if (comment_end_ahead_) {
    const std::size_t end = html_.find("-->", at + 2);
    if (end != npos) return end + 3;
    comment_end_ahead_ = false;
  }
  // A comment that is never closed ends at the next ">", as other markup of "<!" does.
  return Declaration(at);
}

std::size_t HtmlReader::Declaration(std::size_t at) {
  const std::size_t end = TagEnd(at);
  return end == npos ? Literal(at) : end + 1;
}

std::size_t HtmlReader::Tag(std::size_t at, std::size_t name_at, bool closing, std::size_t end) {
  const std::string name = TagName(name_at, end);
  if (name == "br") {
    out_ += '\n';
  } else if (std::find(std::begin(kBlockTags), std::end(kBlockTags), name) !=
             std::end(kBlockTags)) {
    BlockBoundary();
  }
  const auto hidden = std::find(std::begin(kHiddenTags), std::end(kHiddenTags), name);
  const bool self_closing = end > at + 1 && html_[end - 1] == '/';
  if (closing || self_closing || hidden == std::end(kHiddenTags)) return end + 1;
  return HiddenContent(static_cast<std::size_t>(hidden - std::begin(kHiddenTags)), end + 1);
}

std::size_t HtmlReader::HiddenContent(std::size_t which, std::size_t from) {
  const std::string_view name = kHiddenTags[which];
  const std::size_t end_tag = end_tag_ahead_[which] ? EndTag(name, from) : npos;
  if (end_tag == npos) {
    // Never closed: only the tag goes, and what follows it is shown.
    end_tag_ahead_[which] = false;
    return from;
  }
  const std::size_t end = TagEnd(end_tag);
  return end == npos ? end_tag + 2 + name.size() : end + 1;
}

std::size_t HtmlReader::TagEnd(std::size_t at) {
  if (next_gt_from_ == npos || at > next_gt_ || at < next_gt_from_) {
    // A new search only once the ">" found last is behind: every "<" before it shares it.
    next_gt_from_ = at;
    next_gt_ = html_.find('>', at);
  }
  if (next_gt_ == npos || next_gt_ - at > kLongestTag) return npos;
  return next_gt_;
}

std::string HtmlReader::TagName(std::size_t name_at, std::size_t end) const {
  constexpr std::size_t kLongestName = 10;
  std::size_t k = name_at;
  while (k < end && (IsLetter(html_[k]) || IsDigit(html_[k]))) ++k;
  if (k - name_at > kLongestName) return {};
  return Lowered(html_.substr(name_at, k - name_at));
}

std::size_t HtmlReader::EndTag(std::string_view name, std::size_t from) const {
  for (std::size_t at = html_.find("</", from); at != npos; at = html_.find("</", at + 2)) {
    const std::size_t after = at + 2 + name.size();
    if (!EqualNoCase(html_.substr(at + 2, name.size()), name)) continue;
    if (after >= html_.size() || !(IsLetter(html_[after]) || IsDigit(html_[after]))) return at;
  }
  return npos;
}

// ---- Message sources ----

constexpr int kDeepest = 16;  // levels of multipart and enclosed messages walked

// The header fields a body's reading depends on: the unfolded value of the first of each.
struct Fields {
  std::optional<std::string> content_type;
  std::optional<std::string> transfer_encoding;
  std::size_t count = 0;  // header lines read
};

// The length of a header line's field name (up to its ":"), or npos when the line is none.
std::size_t FieldNameLength(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && line[k] > ' ' && line[k] < 0x7F && line[k] != ':') ++k;
  return k > 0 && k < line.size() && line[k] == ':' ? k : npos;
}

// Where a field's value is kept, or nullptr for a field not kept (or already seen).
std::optional<std::string>* Kept(Fields& fields, std::string_view name) {
  std::optional<std::string>* kept = nullptr;
  if (EqualNoCase(name, "content-type")) kept = &fields.content_type;
  if (EqualNoCase(name, "content-transfer-encoding")) kept = &fields.transfer_encoding;
  return kept != nullptr && !kept->has_value() ? kept : nullptr;
}

// The header lines at the front of `text` and the blank line after them, taken off `text`;
// nullopt, with `text` as it was, when a line is neither a header line, its continuation nor
// blank, or when the text ends first. No header lines at all is a header block too.
std::optional<Fields> TakeHeaders(std::string_view& text) {
  Fields fields;
  std::optional<std::string>* value = nullptr;  // the kept field being unfolded
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::string_view line = TakeLine(rest);
    if (IsBlankLine(line)) {
      text = rest;
      return fields;
    }
    if (IsBlank(line.front())) {
      if (fields.count == 0) return std::nullopt;
      if (value != nullptr) (*value)->append(line);
      continue;
    }
    const std::size_t name = FieldNameLength(line);
    if (name == npos) return std::nullopt;
    ++fields.count;
    value = Kept(fields, line.substr(0, name));
    if (value != nullptr) *value = std::string(line.substr(name + 1));
  }
  return std::nullopt;
}

struct ContentType {
  std::string type = "text";  // type and subtype, lower case
  std::string subtype = "plain";
  std::string boundary;  // as given
  std::string charset;   // lower case
};

// The value of a parameter from `at` (after its "="), quoted or not, and where it ends.
std::size_t ReadParameterValue(std::string_view text, std::size_t at, std::string& value) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at >= text.size() || text[at] != '"') {
    const std::size_t end = std::min(text.find_first_of("; \t(", at), text.size());
    value = text.substr(at, end - at);
    return end;
  }
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\' && at + 1 < text.size()) ++at;
    value += text[at];
  }
  return std::min(at + 1, text.size());
}

// The parameters "; name=value" of a Content-Type, into `type`.
void ReadParameters(std::string_view text, ContentType& type) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t equals = text.find_first_of("=;", at);
    if (equals == npos) return;
    if (text[equals] == ';') {
      at = equals + 1;
      continue;
    }
    const std::string name = Lowered(Trimmed(text.substr(at, equals - at)));
    std::string value;
    at = ReadParameterValue(text, equals + 1, value);
    if (name == "boundary") type.boundary = value;
    if (name == "charset") type.charset = Lowered(value);
    at = text.find(';', at);
    if (at == npos) return;
    ++at;
  }
}

// A Content-Type value read; a type that is not "type/subtype" is taken for `fallback`'s.
ContentType ReadContentType(std::string_view value, const ContentType& fallback) {
  const std::size_t semicolon = std::min(value.find(';'), value.size());
  const std::string_view media = Trimmed(value.substr(0, semicolon));
  const std::size_t slash = media.find('/');
  ContentType type;
  const std::string_view subtype = slash == npos ? "" : Trimmed(media.substr(slash + 1));
  if (slash == npos || Trimmed(media.substr(0, slash)).empty() || subtype.empty()) {
    type.type = fallback.type;
    type.subtype = fallback.subtype;
  } else {
    type.type = Lowered(Trimmed(media.substr(0, slash)));
    type.subtype =
        Lowered(subtype.substr(0, std::min(subtype.find_first_of(" \t("), subtype.size())));
  }
  if (semicolon < value.size()) ReadParameters(value.substr(semicolon + 1), type);
  return type;
}

ContentType PlainText() { return {}; }
ContentType EnclosedMessage() { return {"message", "rfc822", "", ""}; }

std::string TransferDecoded(std::string_view encoding, std::string_view body) {
  if (encoding == "quoted-printable") return DecodeQuotedPrintable(body);
  if (encoding == "base64") return DecodeBase64Body(body);
  return std::string(body);
}

enum class Delimiter { kNone, kOpen, kClose };

// Whether a line (its CR included) is "--boundary" (a part follows) or "--boundary--" (the last
// part ended), with nothing but blanks after it. Looks at no more of the line than the boundary's
// length and its tail.
Delimiter DelimiterKind(std::string_view line, std::string_view boundary) {
  if (!line.starts_with("--") || line.size() < 2 + boundary.size()) return Delimiter::kNone;
  if (line.substr(2, boundary.size()) != boundary) return Delimiter::kNone;
  std::string_view tail = line.substr(2 + boundary.size());
  const bool close = tail.starts_with("--");
  if (close) tail.remove_prefix(2);
  if (!Trimmed(tail).empty()) return Delimiter::kNone;
  return close ? Delimiter::kClose : Delimiter::kOpen;
}

// Where the line break before the line that begins at `at` begins.
std::size_t BreakBefore(std::string_view text, std::size_t at) {
  if (at == 0 || text[at - 1] != '\n') return at;
  return at >= 2 && text[at - 2] == '\r' ? at - 2 : at - 1;
}

// The parts of a multipart body between its delimiter lines; the line break before a delimiter
// belongs to it. The preamble and the epilogue are left out; a last part that is never closed
// runs to the end.
std::vector<std::string_view> Parts(std::string_view body, std::string_view boundary) {
  std::vector<std::string_view> parts;
  std::size_t part = npos;  // where the part being read begins
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t eol = std::min(body.find('\n', at), body.size());
    const std::size_t next = std::min(eol + 1, body.size());
    const Delimiter kind = DelimiterKind(body.substr(at, eol - at), boundary);
    if (kind != Delimiter::kNone) {
      if (part != npos) {
        const std::size_t end = std::max(BreakBefore(body, at), part);  // at least empty
        parts.push_back(body.substr(part, end - part));
      }
      if (kind == Delimiter::kClose) return parts;
      part = next;
    }
    at = next;
  }
  if (part != npos) parts.push_back(body.substr(part));
  return parts;
}

// The boundary of a first line "--boundary" of a part pasted without its message's headers.
std::optional<std::string_view> PastedBoundary(std::string_view text) {
  const std::string_view line = TakeLine(text);
  if (!line.starts_with("--") || line.size() < 3) return std::nullopt;
  const std::string_view boundary = line.substr(2);
  for (const char c : boundary) {
    if (c <= ' ' || c >= 0x7F) return std::nullopt;
  }
  const std::optional<Fields> part = TakeHeaders(text);
  if (!part || part->count == 0) return std::nullopt;
  return boundary;
}

// The text a mail program shows of a message: its text parts, in order, joined by "\n".
class BodyReader {
 public:
  // Reads a message source; false when `text` does not begin as one.
  bool Source(std::string_view text);
  std::string Text() && { return std::move(text_); }

 private:
  void Entity(const Fields& fields, std::string_view body, const ContentType& fallback, int depth);
  void Multipart(const ContentType& type, std::string_view body, int depth);
  void Part(std::string_view part, const ContentType& fallback, int depth);
  void Enclosed(std::string_view message, int depth);
  void Leaf(const ContentType& type, std::string_view encoding, std::string_view body);

  std::string text_;
  bool any_ = false;
};

// Blank lines, then an mbox "From " line, from the front of a message.
std::string_view AfterEnvelope(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view after = rest;
    if (!IsBlankLine(TakeLine(after))) break;
    rest = after;
  }
  if (rest.starts_with("From ")) TakeLine(rest);
  return rest;
}

bool BodyReader::Source(std::string_view text) {
  std::string_view rest = AfterEnvelope(text);
  if (const std::optional<std::string_view> boundary = PastedBoundary(rest)) {
    ContentType mixed{"multipart", "mixed", std::string(*boundary), ""};
    Multipart(mixed, rest, 0);
    return true;
  }
  const std::optional<Fields> fields = TakeHeaders(rest);
  if (!fields || fields->count == 0) return false;
  Entity(*fields, rest, PlainText(), 0);
  return true;
}

void BodyReader::Entity(const Fields& fields, std::string_view body, const ContentType& fallback,
                        int depth) {
  if (depth >= kDeepest) return;
  const ContentType type =
      fields.content_type ? ReadContentType(*fields.content_type, fallback) : fallback;
  const std::string encoding = Lowered(Trimmed(fields.transfer_encoding.value_or("")));
  if (type.type == "multipart" && !type.boundary.empty()) return Multipart(type, body, depth);
  if (type.type == "message" && (type.subtype == "rfc822" || type.subtype == "global")) {
    // Base64 only: a forwarded message should travel as it is, but some programs encode it.
    if (encoding == "base64") return Enclosed(DecodeBase64Body(body), depth);
    return Enclosed(body, depth);
  }
  if (type.type == "multipart") return Leaf(PlainText(), encoding, body);
  Leaf(type, encoding, body);
}

void BodyReader::Multipart(const ContentType& type, std::string_view body, int depth) {
  const std::vector<std::string_view> parts = Parts(body, type.boundary);
  // No delimiter at all: the body is shown as it stands.
  if (parts.empty()) return Leaf(PlainText(), "", body);
  const ContentType fallback = type.subtype == "digest" ? EnclosedMessage() : PlainText();
  for (const std::string_view part : parts) Part(part, fallback, depth + 1);
}

void BodyReader::Part(std::string_view part, const ContentType& fallback, int depth) {
  std::string_view body = part;
  const std::optional<Fields> fields = TakeHeaders(body);
  // A part that does not begin with headers or a blank line is all body.
  Entity(fields.value_or(Fields{}), body, fallback, depth);
}

void BodyReader::Enclosed(std::string_view message, int depth) {
  std::string_view body = AfterEnvelope(message);
  const std::optional<Fields> fields = TakeHeaders(body);
  if (!fields || fields->count == 0) return Leaf(PlainText(), "", message);
  Entity(*fields, body, PlainText(), depth + 1);
}

void BodyReader::Leaf(const ContentType& type, std::string_view encoding, std::string_view body) {
  if (type.type != "text") return;
  std::string text = TextInCharset(type.charset, TransferDecoded(encoding, body));
  if (type.subtype == "html") text = HtmlToText(text);
  if (any_) text_ += '\n';
  text_ += text;
  any_ = true;
}

// The views gathered, each kept once and none that is the text itself or empty.
class Views {
 public:
  explicit Views(std::string_view text) : text_(text) {}
  void Offer(std::string view) {
    if (view.empty() || view == text_) return;
    if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
    views_.push_back(std::move(view));
  }
  std::vector<std::string> Taken() && { return std::move(views_); }

 private:
  std::string_view text_;
  std::vector<std::string> views_;
};

}  // namespace

std::string DecodeQuotedPrintable(std::string_view text) {
  return QuotedPrintableDecoded(text, nullptr);
}

std::string DecodeBase64Body(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;  // bits held
  for (const char c : text) {
    const signed char value = kBase64Values[static_cast<unsigned char>(c)];
    if (value == kBase64Stop) break;
    if (value == kBase64Pad) {
      bits = 0;
      count = 0;
    } else if (value >= 0) {
      bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0xFFFF;
      count += 6;
      if (count >= 8) {
        count -= 8;
        bytes += static_cast<char>((bits >> count) & 0xFF);
      }
    }
  }
  return bytes;
}

std::string HtmlToText(std::string_view html) { return HtmlReader(html).Text(); }

std::vector<std::string> MailViews(std::string_view text) {
  Views views(text);
  BodyReader body;
  if (body.Source(text)) views.Offer(std::move(body).Text());
  bool gave_control = false;
  const std::string decoded = QuotedPrintableDecoded(text, &gave_control);
  const bool quoted_printable = !gave_control && decoded != text;
  if (quoted_printable) views.Offer(decoded);
  views.Offer(HtmlToText(text));
  if (quoted_printable) views.Offer(HtmlToText(decoded));
  return std::move(views).Taken();
}

}  // namespace quillnet
