#include "platform/text_layout.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/look.h"
#include "platform/text_model.h"

namespace quillnet::ui {
namespace {

// ---- The font of the control boxes ----

// A box is a picture of pixels at the size of the boxes' font (look.h): 14 pixels wide with one
// free either side, 9 high from a pixel below the baseline, with the two hex digits of its
// character left out of it, 4 pixels wide and 5 high. Qt places a glyph between pixels and
// smooths it, so the strokes of a digit, and the digits, are two pixels apart: they stay apart
// when smoothed.
constexpr int kBoxAdvance = 14;
constexpr int kBoxLeft = 1;
constexpr int kBoxRight = 13;
constexpr int kBoxBottom = -1;
constexpr int kBoxTop = 8;
constexpr int kDigitWidth = 4;
constexpr int kDigitHeight = 5;
constexpr int kDigitBottom = 1;
constexpr std::array<int, 2> kDigitLeft = {2, 8};
constexpr char32_t kFirstControl = 0x80;
constexpr char32_t kLastControl = 0x9F;

// The hex digits, top row first, '#' for a pixel of the digit; b and d are small letters, so
// that they are not taken for 8 and 0.
constexpr std::array<std::array<std::string_view, kDigitHeight>, 16> kDigits = {{
    {"####", "#..#", "#..#", "#..#", "####"},  // 0
    {".##.", "..#.", "..#.", "..#.", ".###"},  // 1
    {"####", "...#", "####", "#...", "####"},  // 2
    {"####", "...#", ".###", "...#", "####"},  // 3
    {"#..#", "#..#", "####", "...#", "...#"},  // 4
    {"####", "#...", "####", "...#", "####"},  // 5
    {"####", "#...", "####", "#..#", "####"},  // 6
    {"####", "...#", "...#", "...#", "...#"},  // 7
    {"####", "#..#", "####", "#..#", "####"},  // 8
    {"####", "#..#", "####", "...#", "####"},  // 9
    {"####", "#..#", "####", "#..#", "#..#"},  // A
    {"#...", "#...", "####", "#..#", "####"},  // b
    {"####", "#...", "#...", "#...", "####"},  // C
    {"...#", "...#", "####", "#..#", "####"},  // d
    {"####", "#...", "###.", "#...", "####"},  // E
    {"####", "#...", "###.", "#...", "#..."},  // F
}};

// Font units: the em is the font's pixel size times its stretch, so that in the boxes' font a
// pixel of the picture is a pixel of the screen, kPixelWidth units across (Qt narrows the font to
// its stretch) and kPixelHeight up.
constexpr int kUnitsPerEm = kFormFontPixelSize * kFormFontStretch;
constexpr int kPixelWidth = 100;
constexpr int kPixelHeight = kFormFontStretch;
// Below the boxes' font's own ascent and descent, so that a line holding a box is as high as
// any other.
constexpr int kAscent = 9 * kPixelHeight;
constexpr int kDescent = 2 * kPixelHeight;

// Whether the pixel at column x, row y (up from the baseline) of the box of `code` is drawn.
bool Inked(char32_t code, int x, int y) {
  if (x < kBoxLeft || x >= kBoxRight || y < kBoxBottom || y >= kBoxTop) return false;
  const std::array<unsigned, 2> digits = {(code >> 4) & 0xF, code & 0xF};
  const int row = kDigitBottom + kDigitHeight - 1 - y;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int column = x - kDigitLeft[i];
    if (column >= 0 && column < kDigitWidth && row >= 0 && row < kDigitHeight &&
        kDigits[digits[i]][static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] ==
            '#') {
      return false;
    }
  }
  return true;
}

// A TrueType font's bytes, written big-endian.
class FontBytes {
 public:
  void U8(unsigned value) { bytes_.append(static_cast<char>(value & 0xFF)); }
  void U16(int value) {
    U8(static_cast<unsigned>(value) >> 8);
    U8(static_cast<unsigned>(value));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<int>(value >> 16));
    U16(static_cast<int>(value & 0xFFFF));
  }
  void Tag(const char* tag) { bytes_.append(tag, 4); }
  void Append(const QByteArray& bytes) { bytes_.append(bytes); }
  void PadToFour() {
    while (bytes_.size() % 4 != 0) U8(0);
  }
  qsizetype Size() const { return bytes_.size(); }
  const QByteArray& Bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

// The outline of a box: a rectangle for each run of drawn pixels in a row, clockwise, every
// point on the curve. Counts its points and contours into the totals the font declares.
QByteArray BoxGlyph(char32_t code, int& points, int& contours) {
  struct Run {
    int left, bottom, right, top;
  };
  std::vector<Run> runs;
  for (int y = kBoxBottom; y < kBoxTop; ++y) {
    for (int x = kBoxLeft; x < kBoxRight;) {
      if (!Inked(code, x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (Inked(code, end, y)) ++end;
      runs.push_back(
          Run{x * kPixelWidth, y * kPixelHeight, end * kPixelWidth, (y + 1) * kPixelHeight});
      x = end;
    }
  }
  points = std::max(points, static_cast<int>(runs.size()) * 4);
  contours = std::max(contours, static_cast<int>(runs.size()));
  FontBytes glyph;
  glyph.U16(static_cast<int>(runs.size()));
  glyph.U16(kBoxLeft * kPixelWidth);
  glyph.U16(kBoxBottom * kPixelHeight);
  glyph.U16(kBoxRight * kPixelWidth);
  glyph.U16(kBoxTop * kPixelHeight);
  for (std::size_t i = 0; i < runs.size(); ++i) glyph.U16(static_cast<int>(i * 4 + 3));
  glyph.U16(0);                                                   // no instructions
  for (std::size_t i = 0; i < runs.size() * 4; ++i) glyph.U8(1);  // on the curve, 16-bit steps
  int last = 0;
  for (const Run& run : runs) {
    for (const int x : {run.left, run.left, run.right, run.right}) {
      glyph.U16(x - last);
      last = x;
    }
  }
  last = 0;
  for (const Run& run : runs) {
    for (const int y : {run.bottom, run.top, run.top, run.bottom}) {
      glyph.U16(y - last);
      last = y;
    }
  }
  glyph.PadToFour();
  return glyph.Bytes();
}

// The font: glyph 0 (none) and a box for each C1 control, the characters mapped to them.
QByteArray ControlBoxFont() {
  constexpr int kGlyphs = static_cast<int>(kLastControl - kFirstControl) + 2;
  constexpr int kAdvance = kBoxAdvance * kPixelWidth;
  int max_points = 0;
  int max_contours = 0;
  FontBytes glyf;
  FontBytes loca;
  loca.U32(0);
  loca.U32(0);  // glyph 0 has no outline
  for (char32_t code = kFirstControl; code <= kLastControl; ++code) {
    glyf.Append(BoxGlyph(code, max_points, max_contours));
    loca.U32(static_cast<std::uint32_t>(glyf.Size()));
  }

  struct Table {
    const char* tag;
    QByteArray bytes;
  };
  std::vector<Table> tables;
  tables.push_back({"glyf", glyf.Bytes()});
  tables.push_back({"loca", loca.Bytes()});
  {
    FontBytes head;
    head.U32(0x00010000);  // version
    head.U32(0x00010000);  // revision
    head.U32(0);           // checksum adjustment, which no reader needs
    head.U32(0x5F0F3CF5);
    head.U16(0x0003);  // baseline at y 0, left side bearing at x 0
    head.U16(kUnitsPerEm);
    for (int i = 0; i < 4; ++i) head.U32(0);  // created, modified
    head.U16(kBoxLeft * kPixelWidth);
    head.U16(kBoxBottom * kPixelHeight);
    head.U16(kBoxRight * kPixelWidth);
    head.U16(kBoxTop * kPixelHeight);
    head.U16(0);  // style
    head.U16(8);  // smallest readable size
    head.U16(2);  // left to right
    head.U16(1);  // 32-bit glyph offsets
    head.U16(0);
    tables.push_back({"head", head.Bytes()});
  }
  {
    FontBytes hhea;
    hhea.U32(0x00010000);
    hhea.U16(kAscent);
    hhea.U16(-kDescent);
    hhea.U16(0);  // line gap
    hhea.U16(kAdvance);
    hhea.U16(0);                                   // least left side bearing
    hhea.U16(kAdvance - kBoxRight * kPixelWidth);  // least right side bearing
    hhea.U16(kBoxRight * kPixelWidth);             // greatest extent
    hhea.U16(1);                                   // upright caret
    for (int i = 0; i < 7; ++i) hhea.U16(0);
    hhea.U16(kGlyphs);  // metrics for every glyph
    tables.push_back({"hhea", hhea.Bytes()});
  }
  {
    FontBytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(kGlyphs);
    maxp.U16(max_points);
    maxp.U16(max_contours);
    maxp.U16(0);
    maxp.U16(0);
    maxp.U16(2);  // zones
    for (int i = 0; i < 8; ++i) maxp.U16(0);
    tables.push_back({"maxp", maxp.Bytes()});
  }
  {
    FontBytes hmtx;
    hmtx.U16(kAdvance);
    hmtx.U16(0);
    for (int i = 1; i < kGlyphs; ++i) {
      hmtx.U16(kAdvance);
      hmtx.U16(kBoxLeft * kPixelWidth);
    }
    tables.push_back({"hmtx", hmtx.Bytes()});
  }
  {
    // Format 4, for Unicode's first plane: the controls map to glyphs 1 on, and the closing
    // segment every such table has.
    FontBytes cmap;
    cmap.U16(0);
    cmap.U16(1);
    cmap.U16(3);  // Windows, Unicode BMP
    cmap.U16(1);
    cmap.U32(12);
    cmap.U16(4);
    cmap.U16(32);  // length
    cmap.U16(0);
    cmap.U16(4);  // two segments: twice their count, search range, its log, range shift
    cmap.U16(4);
    cmap.U16(1);
    cmap.U16(0);
    cmap.U16(static_cast<int>(kLastControl));
    cmap.U16(0xFFFF);
    cmap.U16(0);
    cmap.U16(static_cast<int>(kFirstControl));
    cmap.U16(0xFFFF);
    cmap.U16(static_cast<int>(1 - kFirstControl));
    cmap.U16(1);
    cmap.U16(0);
    cmap.U16(0);
    tables.push_back({"cmap", cmap.Bytes()});
  }
  {
    // The family, style, full and PostScript names, in UTF-16 for Windows in English.
    const QString family = QString::fromLatin1(kControlBoxFamily);
    const std::array<std::pair<int, QString>, 4> names = {{{1, family},
                                                           {2, QStringLiteral("Regular")},
                                                           {4, family},
                                                           {6, QString(family).remove(u' ')}}};
    FontBytes name;
    FontBytes strings;
    name.U16(0);
    name.U16(static_cast<int>(names.size()));
    name.U16(6 + 12 * static_cast<int>(names.size()));
    for (const auto& [id, text] : names) {
      name.U16(3);
      name.U16(1);
      name.U16(0x409);
      name.U16(id);
      name.U16(static_cast<int>(text.size() * 2));
      name.U16(static_cast<int>(strings.Size()));
      for (const QChar ch : text) strings.U16(ch.unicode());
    }
    name.Append(strings.Bytes());
    tables.push_back({"name", name.Bytes()});
  }
  {
    FontBytes os2;
    os2.U16(4);  // version
    os2.U16(kAdvance);
    os2.U16(400);                             // regular
    os2.U16(5);                               // not narrowed
    os2.U16(0);                               // may be embedded
    for (int i = 0; i < 11; ++i) os2.U16(0);  // sub- and superscripts, strikeout, class
    for (int i = 0; i < 10; ++i) os2.U8(0);   // classification
    os2.U32(1u << 1);                         // Latin-1 Supplement
    os2.U32(0);
    os2.U32(0);
    os2.U32(0);
    os2.Tag("QNET");
    os2.U16(0x40);  // regular
    os2.U16(static_cast<int>(kFirstControl));
    os2.U16(static_cast<int>(kLastControl));
    os2.U16(kAscent);
    os2.U16(-kDescent);
    os2.U16(0);
    os2.U16(kAscent);
    os2.U16(kDescent);
    os2.U32(1);  // Windows-1252
    os2.U32(0);
    os2.U16(5 * kPixelHeight);  // x height
    os2.U16(kBoxTop * kPixelHeight);
    os2.U16(0);
    os2.U16(0x20);
    os2.U16(0);
    tables.push_back({"OS/2", os2.Bytes()});
  }
  {
    FontBytes post;
    post.U32(0x00030000);  // no glyph names
    post.U32(0);
    post.U16(-kPixelHeight);
    post.U16(kPixelHeight);
    for (int i = 0; i < 5; ++i) post.U32(0);
    tables.push_back({"post", post.Bytes()});
  }

  // The table directory, in the order of the tags, then the tables, each from a multiple of four.
  std::sort(tables.begin(), tables.end(),
            [](const Table& a, const Table& b) { return std::memcmp(a.tag, b.tag, 4) < 0; });
  const int count = static_cast<int>(tables.size());
  int log = 0;
  while ((2 << log) <= count) ++log;
  FontBytes font;
  font.U32(0x00010000);
  font.U16(count);
  font.U16((1 << log) * 16);
  font.U16(log);
  font.U16(count * 16 - (1 << log) * 16);
  auto offset = static_cast<std::uint32_t>(12 + 16 * count);
  for (const Table& table : tables) {
    QByteArray padded = table.bytes;
    while (padded.size() % 4 != 0) padded.append('\0');
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4) {
      sum += static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i])) << 24 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 1])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 2])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 3]));
    }
    font.Tag(table.tag);
    font.U32(sum);
    font.U32(offset);
    font.U32(static_cast<std::uint32_t>(table.bytes.size()));
    offset += static_cast<std::uint32_t>(padded.size());
  }
  for (const Table& table : tables) {
    font.Append(table.bytes);
    font.PadToFour();
  }
  return font.Bytes();
}

// How many shaped lines are kept: more than a screen of them.
constexpr std::size_t kShapedLinesKept = 160;
// A line broken inside a word steps back this many units at most to break between characters.
constexpr qsizetype kMaxCharacterLength = 32;
// A click is put at the caret position drawn nearest to it among this many either side of the
// one Qt's layout finds.
constexpr int kNearGuess = 16;

// The width of each UTF-16 unit in a font, shared by the boxes that draw with that font.
std::shared_ptr<std::vector<float>> AdvancesFor(const QFont& font) {
  static std::map<QString, std::weak_ptr<std::vector<float>>> tables;
  const QString key = font.key();
  if (auto table = tables[key].lock()) return table;
  auto table = std::make_shared<std::vector<float>>(0x10000, -1.0f);
  tables[key] = table;
  return table;
}

bool InsideCharacter(char16_t ch) {
  return QChar::isLowSurrogate(ch) || QChar::category(ch) == QChar::Mark_NonSpacing ||
         QChar::category(ch) == QChar::Mark_Enclosing;
}

}  // namespace

bool InstallControlBoxes() {
  static const bool installed = [] {
    // A substitute of the boxes' fonts, so that Qt looks for these characters there first,
    // before the system's fonts, whatever it looked up before: adding the font then drops every
    // font Qt has set up.
    const QString family = QString::fromLatin1(kControlBoxFamily);
    for (const QString& form_family : FormFont().families()) {
      QFont::insertSubstitution(form_family, family);
    }
    return QFontDatabase::addApplicationFontFromData(ControlBoxFont()) >= 0;
  }();
  return installed;
}

TextLayout::TextLayout(const QString& text) : text_(text) {}

TextLayout::~TextLayout() = default;

void TextLayout::SetFont(const QFont& font) {
  InstallControlBoxes();
  font_ = font;
  font_.setKerning(false);
  advances_ = AdvancesFor(font_);
  // The height and baseline of a line as a text layout makes them.
  QTextLayout sample(QStringLiteral("Xg"), font_);
  sample.beginLayout();
  QTextLine line = sample.createLine();
  sample.endLayout();
  line_height_ = std::max<qreal>(1, line.height());
  ascent_ = line.ascent();
  descent_ = line.descent();
  width_ = -1;
  Forget();
}

qreal TextLayout::Advance(char16_t ch) const {
  float& advance = (*advances_)[ch];
  if (advance < 0) {
    // A lone half of a surrogate pair is drawn with its other half; the pair takes the width of
    // one replacement character.
    const QChar shown = QChar::isHighSurrogate(ch)  ? QChar(QChar::ReplacementCharacter)
                        : QChar::isLowSurrogate(ch) ? QChar()
                                                    : QChar(ch);
    advance = shown.isNull()
                  ? 0.0f
                  : static_cast<float>(QFontMetricsF(font_).horizontalAdvance(QString(shown)));
  }
  return advance;
}

qsizetype TextLayout::NextLineStart(qsizetype start, qreal width) const {
  const char16_t* chars = reinterpret_cast<const char16_t*>(text_.constData());
  const qsizetype size = text_.size();
  const float* advances = advances_->data();
  // A break inside a word is put between characters, unless the character is absurdly long.
  const auto between_characters = [&](qsizetype at) {
    const qsizetype limit = std::max(start + 1, at - kMaxCharacterLength);
    qsizetype back = at;
    while (back > limit && InsideCharacter(chars[back])) --back;
    if (!InsideCharacter(chars[back])) return back;
    return QChar::isLowSurrogate(chars[at]) && at - 1 > start ? at - 1 : at;
  };
  qreal x = 0;
  qsizetype after_space = -1;  // where the line may break: after the last run of spaces
  const qsizetype longest_end = size - start > kMaxLineLength ? start + kMaxLineLength : size;
  for (qsizetype i = start; i < longest_end; ++i) {
    const char16_t ch = chars[i];
    if (ch == u'\n') return i + 1;
    if (ch == u' ') {
      // Spaces at the end of a line hang past its edge.
      x += advances[ch] >= 0 ? advances[ch] : Advance(ch);
      after_space = i + 1;
      continue;
    }
    if (ch == u'\t') {
      x = (std::floor(x / kTabStop) + 1) * kTabStop;
      after_space = i + 1;
      continue;
    }
    const qreal advance = advances[ch] >= 0 ? advances[ch] : Advance(ch);
    if (x + advance > width && i > start) {
      return after_space > start ? after_space : between_characters(i);
    }
    x += advance;
  }
  if (longest_end == size) return -1;
  // A line as long as a line may be: a run of spaces, or of characters without width.
  if (chars[longest_end] == u'\n') return longest_end + 1;
  return after_space > start ? after_space : between_characters(longest_end);
}

void TextLayout::Relayout(qreal width) {
  width_ = width;
  Forget();
  line_starts_.assign(1, 0);
  for (qsizetype start = NextLineStart(0, width); start >= 0; start = NextLineStart(start, width)) {
    line_starts_.push_back(start);
  }
}

// Lays out again from the line before the edit, until the lines meet the old ones again. In a
// run without a place to break (one long word, spaces, characters without width), lines broken
// by force past the edit never meet the old ones, each being one line's length from the last:
// after kLinesToMeet such lines, a line is ended early where an old one started, so that an edit
// lays out a bounded part of the text, and the text after it stays where it was.
void TextLayout::RelayoutAfterEdit(qreal width, qsizetype start, qsizetype removed,
                                   qsizetype inserted) {
  if (width != width_) return Relayout(width);
  Forget();
  const qsizetype delta = inserted - removed;
  const qsizetype first = std::max<qsizetype>(0, LineOf(start) - 1);
  std::vector<qsizetype> old_tail(line_starts_.begin() + first + 1, line_starts_.end());
  line_starts_.resize(static_cast<std::size_t>(first) + 1);
  auto old = old_tail.begin();
  // The old lines past the edit, where they start now.
  const auto skip_old_lines_to = [&](qsizetype position) {
    while (old != old_tail.end() && (*old < start + removed || *old + delta < position)) ++old;
  };
  qsizetype lines_past_edit = 0;
  for (qsizetype next = NextLineStart(line_starts_.back(), width); next >= 0;
       next = NextLineStart(next, width)) {
    if (next > start + inserted) {
      if (++lines_past_edit > kLinesToMeet) {
        skip_old_lines_to(line_starts_.back() + 1);
        if (old != old_tail.end() && *old + delta < next) next = *old + delta;
      }
      // Past the edit, a line that starts where an old one started lays out as it did.
      skip_old_lines_to(next);
      if (old != old_tail.end() && *old + delta == next) {
        line_starts_.push_back(next);
        for (++old; old != old_tail.end(); ++old) line_starts_.push_back(*old + delta);
        return;
      }
    }
    line_starts_.push_back(next);
  }
}

qsizetype TextLayout::LineOf(qsizetype position) const {
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  return static_cast<qsizetype>(after - line_starts_.begin()) - 1;
}

qsizetype TextLayout::LineEnd(qsizetype line) const {
  const auto next = static_cast<std::size_t>(line) + 1;
  if (next >= line_starts_.size()) return text_.size();
  const qsizetype end = line_starts_[next];
  return text_[end - 1] == QLatin1Char('\n') ? end - 1 : end;
}

std::unique_ptr<QTextLayout> TextLayout::Shape(const QString& line_text) const {
  auto layout = std::make_unique<QTextLayout>(line_text, font_);
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(kTabStop);
  option.setTextDirection(Qt::LeftToRight);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  return layout;
}

const QTextLayout& TextLayout::Shaped(qsizetype line) const {
  const qsizetype start = LineStart(line);
  const qsizetype end = LineEnd(line);
  for (auto it = shaped_.begin(); it != shaped_.end(); ++it) {
    if (it->start == start && it->end == end) {
      if (it != shaped_.begin()) shaped_.splice(shaped_.begin(), shaped_, it);
      return *shaped_.front().layout;
    }
  }
  auto layout = Shape(text_.mid(start, end - start));
  layout->beginLayout();
  layout->createLine();
  layout->endLayout();
  shaped_.push_front(ShapedLine{start, end, std::move(layout)});
  if (shaped_.size() > kShapedLinesKept) shaped_.pop_back();
  return *shaped_.front().layout;
}

qreal TextLayout::XOf(qsizetype line, qsizetype position) const {
  const qsizetype start = LineStart(line);
  return Shaped(line).lineAt(0).cursorToX(static_cast<int>(position - start));
}

qreal TextLayout::ShownX(qsizetype line, qsizetype position) const {
  return std::min(XOf(line, position), std::max<qreal>(1, width_));
}

qsizetype TextLayout::PositionInLine(qsizetype line, qreal x) const {
  const qsizetype start = LineStart(line);
  const qsizetype end = LineEnd(line);
  const QTextLayout& layout = Shaped(line);
  const QTextLine shaped = layout.lineAt(0);
  // Every position past the edge is drawn at the edge, so a column at the edge is past the end,
  // as on a line that ends short of it.
  if (x < std::min(shaped.naturalTextWidth(), std::max<qreal>(1, width_))) {
    // Qt's guess, then the caret position drawn nearest among those around it: the guess can be
    // on the far side of a character drawn with several glyphs.
    const auto distance = [&shaped, x](int position) {
      return std::min(std::abs(shaped.cursorToX(position, QTextLine::Leading) - x),
                      std::abs(shaped.cursorToX(position, QTextLine::Trailing) - x));
    };
    const int guess = shaped.xToCursor(std::max<qreal>(0, x), QTextLine::CursorBetweenCharacters);
    const auto length = static_cast<int>(end - start);
    int best = guess;
    qreal best_distance = distance(guess);
    for (int position = std::max(0, guess - kNearGuess);
         position <= std::min(length, guess + kNearGuess); ++position) {
      if (position == guess || !layout.isValidCursorPosition(position)) continue;
      const qreal d = distance(position);
      if (d < best_distance) {
        best = position;
        best_distance = d;
      }
    }
    return start + best;
  }
  // Past the end of a line that was broken at a space, the caret stays before that space, in
  // sight on this line.
  if (end < text_.size() && end > start && text_[end] != QLatin1Char('\n') &&
      text_[end - 1] == QLatin1Char(' ')) {
    return end - 1;
  }
  return end;
}

qreal TextLayout::CharacterWidth(qsizetype position) const {
  const qsizetype line = LineOf(position);
  const qsizetype end = LineEnd(line);
  if (position >= end) return 1;
  const qsizetype next = std::min(NextCharacterBoundary(text_, position), end);
  // Of a character hanging past the edge, the part in sight: at the edge, as wide as the caret.
  return std::max<qreal>(1, std::abs(ShownX(line, next) - ShownX(line, position)));
}

void TextLayout::Draw(QPainter& painter, qsizetype line, QPointF origin, qsizetype selection_start,
                      qsizetype selection_end, const QPalette& palette) const {
  const qsizetype start = LineStart(line);
  const qsizetype from = std::max(selection_start, start) - start;
  const qsizetype to = std::min(selection_end, LineEnd(line)) - start;
  QList<QTextLayout::FormatRange> selections;
  if (from < to) {
    QTextLayout::FormatRange selected;
    selected.start = static_cast<int>(from);
    selected.length = static_cast<int>(to - from);
    selected.format.setBackground(palette.brush(QPalette::Highlight));
    selected.format.setForeground(palette.brush(QPalette::HighlightedText));
    selections.append(selected);
  }
  Shaped(line).draw(&painter, origin, selections);
}

qreal TextLayout::DrawWithPreedit(QPainter& painter, qsizetype position, QPointF origin,
                                  const QString& preedit, int preedit_caret,
                                  const QPalette& palette) const {
  const qsizetype line = LineOf(position);
  const qsizetype start = LineStart(line);
  const qsizetype end = LineEnd(line);
  const auto at = static_cast<int>(position - start);
  QString composed = text_.mid(start, end - start);
  composed.insert(at, preedit);
  auto layout = Shape(composed);
  QTextLayout::FormatRange underlined;
  underlined.start = at;
  underlined.length = static_cast<int>(preedit.size());
  underlined.format.setFontUnderline(true);
  layout->setFormats({underlined});
  layout->beginLayout();
  layout->createLine();
  layout->endLayout();
  // The line as it stands is covered, then drawn with the composition in it.
  painter.fillRect(QRectF(origin.x(), origin.y(), painter.device()->width(), line_height_),
                   palette.brush(QPalette::Base));
  layout->draw(&painter, origin);
  return layout->lineAt(0).cursorToX(at + std::clamp(preedit_caret, 0, underlined.length));
}

}  // namespace quillnet::ui
