#include "platform/text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/text_model.h"

namespace quillnet::ui {
namespace {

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

TextLayout::TextLayout(const QString& text) : text_(text) {}

TextLayout::~TextLayout() = default;

void TextLayout::SetFont(const QFont& font) {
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
