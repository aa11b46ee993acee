#include "platform/memo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "platform/memo_accessibility.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

// How often dragging past the top or the bottom scrolls a line, in milliseconds.
constexpr int kAutoScrollInterval = 50;
// The most of the selection an input method is given.
constexpr qsizetype kMaxSurroundingText = 4096;
// The space kept free around the text, as a text document's margin.
constexpr qreal kMargin = 1;
// Tab stops, every 80 pixels from the start of a line.
constexpr qreal kTabStop = 80;

bool IsLineBreakOfAnyKind(QChar ch) {
  return ch == QLatin1Char('\r') || ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator;
}

// The text with every line break ("\r\n", "\r", U+2028, U+2029) turned into '\n'. A text without
// any is returned as it is, without a copy.
QString WithPlainLineBreaks(const QString& text) {
  if (std::none_of(text.cbegin(), text.cend(), IsLineBreakOfAnyKind)) return text;
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
      continue;  // the '\n' that follows stands for both
    }
    plain.append(IsLineBreakOfAnyKind(ch) ? QChar(QLatin1Char('\n')) : ch);
  }
  return plain;
}

enum class CharClass { Space, Word, Other };

CharClass ClassOf(QChar ch) {
  if (ch.isSpace()) return CharClass::Space;
  if (ch.isLetterOrNumber() || ch == QLatin1Char('_')) return CharClass::Word;
  return CharClass::Other;
}

// The width of each UTF-16 unit in a font, shared by the boxes that draw with that font.
std::shared_ptr<std::vector<float>> AdvancesFor(const QFont& font) {
  static std::map<QString, std::weak_ptr<std::vector<float>>> tables;
  const QString key = font.key();
  if (auto table = tables[key].lock()) return table;
  auto table = std::make_shared<std::vector<float>>(0x10000, -1.0f);
  tables[key] = table;
  return table;
}

}  // namespace

Memo::Memo(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallMemoAccessibility();
  model_.SetChangeListener([this](qsizetype start, const QString& removed, qsizetype inserted) {
    TextChanged(start, removed, inserted);
  });
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  TakeFont();
}

Memo::~Memo() = default;

// ---- Text ----

std::string Memo::Text() const { return FromDisplay(model_.Text()); }

void Memo::SetText(std::string_view bytes) { SetShownText(ToDisplay(bytes)); }

void Memo::SetShownText(const QString& shown) {
  model_.Reset(WithPlainLineBreaks(shown));
  wanted_x_ = -1;
  Relayout();
  verticalScrollBar()->setValue(0);
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent update(this, 0, QString(), model_.Text());
    QAccessible::updateAccessibility(&update);
  }
  viewport()->update();
}

void Memo::AppendShownText(const QString& shown) { model_.Append(WithPlainLineBreaks(shown)); }

void Memo::SetInitialText(std::string_view first_line) {
  initial_text_ = std::string(first_line) + "\r\n";
  SetText(initial_text_);
}

void Memo::setReadOnly(bool read_only) {
  read_only_ = read_only;
  setAttribute(Qt::WA_InputMethodEnabled, !read_only);
  RestartBlink();
}

void Memo::SetSelection(qsizetype anchor, qsizetype caret) {
  model_.SetSelection(anchor, caret);
  wanted_x_ = -1;
  SelectionChanged();
}

void Memo::MoveCaretToEnd() {
  SetSelection(model_.Size(), model_.Size());
  EnsureCaretVisible();
}

// ---- Clipboard and undo ----

QMimeData* Memo::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  data->setText(SelectedText());
  return data;
}

void Memo::selectAll() {
  SetSelection(0, model_.Size());
  OfferSelection();
}

void Memo::copy() {
  if (!model_.HasSelection()) return;
  QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void Memo::cut() {
  if (read_only_ || !model_.HasSelection()) return;
  copy();
  DeleteSelection();
}

void Memo::paste() {
  if (read_only_) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return;
  InsertTyped(data->text(), TextModel::EditKind::Other);
}

void Memo::undo() {
  if (!model_.CanUndo()) return;
  model_.Undo();
  wanted_x_ = -1;
  SelectionChanged();
  EnsureCaretVisible();
}

void Memo::redo() {
  if (!model_.CanRedo()) return;
  model_.Redo();
  wanted_x_ = -1;
  SelectionChanged();
  EnsureCaretVisible();
}

void Memo::ReplaceRange(qsizetype start, qsizetype end, const QString& with) {
  EditText(start, end, WithPlainLineBreaks(with), TextModel::EditKind::Other);
}

void Memo::InsertTyped(const QString& text, TextModel::EditKind kind) {
  const QString plain = WithPlainLineBreaks(text);
  // A new line is a step of its own in the history.
  if (plain.contains(QLatin1Char('\n'))) kind = TextModel::EditKind::Other;
  EditText(model_.SelectionStart(), model_.SelectionEnd(), plain, kind);
}

void Memo::DeleteSelection() {
  if (model_.HasSelection()) {
    EditText(model_.SelectionStart(), model_.SelectionEnd(), QString(), TextModel::EditKind::Other);
  }
}

void Memo::EditText(qsizetype start, qsizetype end, const QString& with, TextModel::EditKind kind) {
  model_.Replace(start, end, with, kind);
  wanted_x_ = -1;
  SelectionChanged();
  EnsureCaretVisible();
}

void Memo::TextChanged(qsizetype start, const QString& removed, qsizetype inserted) {
  RelayoutAfterEdit(start, removed.size(), inserted);
  if (QAccessible::isActive()) {
    if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent removal(this, static_cast<int>(start), removed);
      QAccessible::updateAccessibility(&removal);
    }
    if (inserted > 0) {
      QAccessibleTextInsertEvent insertion(this, static_cast<int>(start),
                                           model_.Text().mid(start, inserted));
      QAccessible::updateAccessibility(&insertion);
    }
  }
  viewport()->update();
}

// The X11 primary selection follows a selection made with the keyboard or the mouse.
void Memo::OfferSelection() {
  if (model_.HasSelection() && QGuiApplication::clipboard()->supportsSelection()) {
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
  }
}

void Memo::SelectionChanged() {
  RestartBlink();
  if (hasFocus() && QGuiApplication::inputMethod() != nullptr) {
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                           Qt::ImAnchorPosition | Qt::ImSurroundingText);
  }
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, static_cast<int>(model_.Caret()));
    QAccessible::updateAccessibility(&moved);
    const qsizetype start = SelectionStart();
    const qsizetype end = SelectionEnd();
    QAccessibleTextSelectionEvent selected(this, static_cast<int>(start), static_cast<int>(end));
    QAccessible::updateAccessibility(&selected);
  }
  viewport()->update();
}

// ---- Layout ----

void Memo::TakeFont() {
  draw_font_ = font();
  draw_font_.setKerning(false);
  advances_ = AdvancesFor(draw_font_);
  // The height and baseline of a line as a text layout makes them.
  QTextLayout sample(QStringLiteral("Xg"), draw_font_);
  sample.beginLayout();
  QTextLine line = sample.createLine();
  sample.endLayout();
  line_height_ = std::max<qreal>(1, line.height());
  ascent_ = line.ascent();
  descent_ = line.descent();
  laid_out_width_ = -1;
  Relayout();
}

qreal Memo::Advance(char16_t ch) const {
  float& advance = (*advances_)[ch];
  if (advance < 0) {
    // A lone half of a surrogate pair is drawn with its other half; the pair takes the width of
    // one replacement character.
    const QChar shown = QChar::isHighSurrogate(ch)  ? QChar(QChar::ReplacementCharacter)
                        : QChar::isLowSurrogate(ch) ? QChar()
                                                    : QChar(ch);
    advance = shown.isNull()
                  ? 0.0f
                  : static_cast<float>(QFontMetricsF(draw_font_).horizontalAdvance(QString(shown)));
  }
  return advance;
}

qreal Memo::WrapWidth() const { return std::max<qreal>(1, viewport()->width() - 2 * kMargin); }

qsizetype Memo::NextLineStart(qsizetype start, qreal width) const {
  const char16_t* chars = reinterpret_cast<const char16_t*>(model_.Text().constData());
  const qsizetype size = model_.Text().size();
  const float* advances = advances_->data();
  qreal x = 0;
  qsizetype after_space = -1;  // where the line may break: after the last run of spaces
  for (qsizetype i = start; i < size; ++i) {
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
      if (after_space > start) return after_space;
      // A word broken where the line is full is broken between characters, not inside one.
      qsizetype at = i;
      while (at - 1 > start && (QChar::isLowSurrogate(chars[at]) ||
                                QChar::category(chars[at]) == QChar::Mark_NonSpacing)) {
        --at;
      }
      return at;
    }
    x += advance;
  }
  return -1;
}

void Memo::Relayout() {
  const qreal width = WrapWidth();
  laid_out_width_ = width;
  line_starts_.assign(1, 0);
  for (qsizetype start = NextLineStart(0, width); start >= 0; start = NextLineStart(start, width)) {
    line_starts_.push_back(start);
  }
  UpdateScrollBar();
}

// Lays out again from the line before the edit, until the lines meet the old ones again.
void Memo::RelayoutAfterEdit(qsizetype start, qsizetype removed, qsizetype inserted) {
  const qreal width = WrapWidth();
  if (width != laid_out_width_) return Relayout();
  const qsizetype delta = inserted - removed;
  const qsizetype first = std::max<qsizetype>(0, LineOf(start) - 1);
  std::vector<qsizetype> old_tail(line_starts_.begin() + first + 1, line_starts_.end());
  line_starts_.resize(static_cast<std::size_t>(first) + 1);
  auto old = old_tail.begin();
  for (qsizetype next = NextLineStart(line_starts_.back(), width); next >= 0;
       next = NextLineStart(next, width)) {
    line_starts_.push_back(next);
    if (next <= start + inserted) continue;
    // Past the edit, a line that starts where an old one started lays out as it did.
    while (old != old_tail.end() && *old + delta < next) ++old;
    if (old != old_tail.end() && *old + delta == next && *old >= start + removed) {
      for (++old; old != old_tail.end(); ++old) line_starts_.push_back(*old + delta);
      break;
    }
  }
  UpdateScrollBar();
}

qsizetype Memo::LineOf(qsizetype position) const {
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  return static_cast<qsizetype>(after - line_starts_.begin()) - 1;
}

qsizetype Memo::LineEnd(qsizetype line) const {
  const auto next = static_cast<std::size_t>(line) + 1;
  if (next >= line_starts_.size()) return model_.Text().size();
  const qsizetype end = line_starts_[next];
  return model_.Text()[end - 1] == QLatin1Char('\n') ? end - 1 : end;
}

qreal Memo::XOf(qsizetype line, qsizetype position) const {
  qreal x = 0;
  for (qsizetype i = line_starts_[static_cast<std::size_t>(line)]; i < position; ++i) {
    const char16_t ch = model_.Text()[i].unicode();
    x = ch == u'\t' ? (std::floor(x / kTabStop) + 1) * kTabStop : x + Advance(ch);
  }
  return x;
}

qsizetype Memo::PositionInLine(qsizetype line, qreal x) const {
  const qsizetype end = LineEnd(line);
  qreal left = 0;
  for (qsizetype i = line_starts_[static_cast<std::size_t>(line)]; i < end; ++i) {
    const char16_t ch = model_.Text()[i].unicode();
    const qreal right =
        ch == u'\t' ? (std::floor(left / kTabStop) + 1) * kTabStop : left + Advance(ch);
    if (x < (left + right) / 2) return CharacterBoundaryAtOrBefore(model_.Text(), i);
    left = right;
  }
  // Past the end of a line that was broken at a space, the caret stays before that space, in
  // sight on this line.
  if (end < model_.Text().size() && end > line_starts_[static_cast<std::size_t>(line)] &&
      model_.Text()[end] != QLatin1Char('\n') && model_.Text()[end - 1] == QLatin1Char(' ')) {
    return end - 1;
  }
  return end;
}

int Memo::VisibleLines() const {
  return std::max(1, static_cast<int>((viewport()->height() - kMargin) / line_height_));
}

void Memo::UpdateScrollBar() {
  const auto lines = static_cast<qsizetype>(line_starts_.size());
  const int visible = VisibleLines();
  verticalScrollBar()->setRange(
      0, static_cast<int>(std::min<qsizetype>(INT_MAX, std::max<qsizetype>(0, lines - visible))));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
}

QRect Memo::CharacterRect(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, model_.Text().size());
  const qsizetype line = LineOf(position);
  const qreal x = kMargin + ShownX(line, position);
  const qreal y = kMargin + static_cast<qreal>(line - verticalScrollBar()->value()) * line_height_;
  const qreal width =
      position < model_.Text().size() && model_.Text()[position] != QLatin1Char('\n')
          ? Advance(model_.Text()[position].unicode())
          : 1;
  return QRectF(x, y, std::max<qreal>(1, width), line_height_).toAlignedRect();
}

// Spaces at the end of a line hang past its edge; the caret after them stays at the edge, in
// sight.
qreal Memo::ShownX(qsizetype line, qsizetype position) const {
  return std::min(XOf(line, position), WrapWidth());
}

qsizetype Memo::PositionAt(QPoint point) const {
  const qreal row = std::floor((point.y() - kMargin) / line_height_);
  const qsizetype line =
      std::clamp<qsizetype>(verticalScrollBar()->value() + static_cast<qsizetype>(row), 0,
                            static_cast<qsizetype>(line_starts_.size()) - 1);
  return PositionInLine(line, point.x() - kMargin);
}

void Memo::EnsureCaretVisible() {
  const qsizetype line = LineOf(model_.Caret());
  const int top = verticalScrollBar()->value();
  if (line < top) {
    verticalScrollBar()->setValue(static_cast<int>(line));
  } else if (line >= top + VisibleLines()) {
    verticalScrollBar()->setValue(static_cast<int>(line - VisibleLines() + 1));
  }
}

// ---- Painting ----

void Memo::PaintLine(QPainter& painter, qsizetype line, qreal y, qsizetype selection_start,
                     qsizetype selection_end) const {
  const qsizetype start = line_starts_[static_cast<std::size_t>(line)];
  const qsizetype end = LineEnd(line);
  const qreal baseline = y + ascent_;
  // The line in pieces between tabs, each drawn where the widths put it.
  const auto draw_text = [&] {
    qsizetype piece = start;
    for (qsizetype i = start; i <= end; ++i) {
      if (i < end && model_.Text()[i] != QLatin1Char('\t')) continue;
      if (i > piece) {
        painter.drawText(QPointF(kMargin + XOf(line, piece), baseline),
                         model_.Text().mid(piece, i - piece));
      }
      piece = i + 1;
    }
  };
  draw_text();

  const qsizetype from = std::max(selection_start, start);
  const qsizetype to = std::min(selection_end, end);
  if (from >= to) return;
  const qreal left = XOf(line, from);
  const QRectF selected(kMargin + left, y, XOf(line, to) - left, line_height_);
  painter.save();
  painter.fillRect(selected, palette().brush(QPalette::Highlight));
  painter.setClipRect(selected);
  painter.setPen(palette().color(QPalette::HighlightedText));
  draw_text();
  painter.restore();
}

void Memo::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(draw_font_);
  painter.setPen(palette().color(QPalette::Text));
  const qsizetype selection_start = SelectionStart();
  const qsizetype selection_end = SelectionEnd();
  const qsizetype top = verticalScrollBar()->value();
  const auto lines = static_cast<qsizetype>(line_starts_.size());
  qreal y = kMargin;
  for (qsizetype line = top; line < lines && y < viewport()->height(); ++line) {
    PaintLine(painter, line, y, selection_start, selection_end);
    y += line_height_;
  }
  // The caret inverts what lies under it, as a text layout draws it.
  if (caret_shown_) {
    const qsizetype line = LineOf(model_.Caret());
    const qreal x = kMargin + ShownX(line, model_.Caret());
    const qreal y = kMargin + static_cast<qreal>(line - top) * line_height_;
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(QRectF(x, y, 1, ascent_ + descent_), palette().color(QPalette::Text));
  }
}

void Memo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (WrapWidth() != laid_out_width_) {
    Relayout();
  } else {
    UpdateScrollBar();
  }
}

void Memo::scrollContentsBy(int, int) { viewport()->update(); }

void Memo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) TakeFont();
}

// ---- The caret ----

void Memo::RestartBlink() {
  const bool editing = hasFocus() && !read_only_;
  caret_shown_ = editing;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (editing && flash >= 2) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
  viewport()->update();
}

void Memo::timerEvent(QTimerEvent* event) {
  if (event->timerId() == auto_scroll_.timerId()) return AutoScroll();
  if (event->timerId() != blink_.timerId()) return QAbstractScrollArea::timerEvent(event);
  caret_shown_ = !caret_shown_;
  viewport()->update();
}

void Memo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
}

void Memo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  RestartBlink();
}

// ---- Keyboard ----

qsizetype Memo::Target(Move move, bool select) const {
  const qsizetype size = model_.Text().size();
  const qsizetype line = LineOf(model_.Caret());
  const qreal x = wanted_x_ >= 0 ? wanted_x_ : XOf(line, model_.Caret());
  const auto last_line = static_cast<qsizetype>(line_starts_.size()) - 1;
  const auto class_at = [this](qsizetype i) { return ClassOf(model_.Text()[i]); };
  switch (move) {
    case Move::NextChar:
      return NextCharacterBoundary(model_.Text(), model_.Caret());
    case Move::PreviousChar:
      return PreviousCharacterBoundary(model_.Text(), model_.Caret());
    case Move::NextWord: {
      qsizetype i = model_.Caret();
      if (i < size && class_at(i) != CharClass::Space) {
        const CharClass kind = class_at(i);
        while (i < size && class_at(i) == kind) ++i;
      }
      while (i < size && class_at(i) == CharClass::Space) ++i;
      return i;
    }
    case Move::PreviousWord: {
      qsizetype i = model_.Caret();
      while (i > 0 && class_at(i - 1) == CharClass::Space) --i;
      if (i > 0) {
        const CharClass kind = class_at(i - 1);
        while (i > 0 && class_at(i - 1) == kind) --i;
      }
      return i;
    }
    case Move::StartOfLine:
      return line_starts_[static_cast<std::size_t>(line)];
    case Move::EndOfLine:
      return PositionInLine(line, std::numeric_limits<qreal>::max());
    // Up on the first line and Down on the last stay, unless they select.
    case Move::NextLine:
      return line < last_line ? PositionInLine(line + 1, x) : select ? size : model_.Caret();
    case Move::PreviousLine:
      return line > 0 ? PositionInLine(line - 1, x) : select ? 0 : model_.Caret();
    case Move::NextPage:
      return line + VisibleLines() <= last_line ? PositionInLine(line + VisibleLines(), x) : size;
    case Move::PreviousPage:
      return line - VisibleLines() >= 0 ? PositionInLine(line - VisibleLines(), x) : 0;
    case Move::Start:
      return 0;
    case Move::End:
      return size;
  }
  return model_.Caret();
}

void Memo::SetCaret(qsizetype caret, bool select) {
  model_.SetSelection(select ? model_.Anchor() : caret, caret);
  SelectionChanged();
  EnsureCaretVisible();
}

void Memo::MoveCaret(Move move, bool select) {
  const bool vertical = move == Move::NextLine || move == Move::PreviousLine ||
                        move == Move::NextPage || move == Move::PreviousPage;
  if (vertical && wanted_x_ < 0) wanted_x_ = XOf(LineOf(model_.Caret()), model_.Caret());
  // Without Shift, Left and Right end a selection at its start or end.
  if (!select && model_.Anchor() != model_.Caret() &&
      (move == Move::PreviousChar || move == Move::NextChar)) {
    const qsizetype start = SelectionStart();
    const qsizetype end = SelectionEnd();
    SetCaret(move == Move::PreviousChar ? start : end, false);
    wanted_x_ = -1;
    return;
  }
  const qreal wanted = wanted_x_;
  const int top = verticalScrollBar()->value();
  const qsizetype line_before = LineOf(model_.Caret());
  const qsizetype caret_before = model_.Caret();
  SetCaret(Target(move, select), select);
  if (select) OfferSelection();
  if (move == Move::NextPage || move == Move::PreviousPage) {
    verticalScrollBar()->setValue(top + (move == Move::NextPage ? 1 : -1) * VisibleLines());
    EnsureCaretVisible();
  }
  // Shift+Up on the first line and Shift+Down on the last go to the start or the end, and the
  // column is taken from there.
  const bool to_an_end = LineOf(model_.Caret()) == line_before && model_.Caret() != caret_before;
  wanted_x_ = vertical && !to_an_end ? wanted : -1;
}

namespace {

struct Motion {
  QKeySequence::StandardKey key;
  int move;  // a Memo::Move
  bool select;
};

}  // namespace

bool Memo::HandleShortcut(QKeyEvent* event) {
  static const Motion kMotions[] = {
      {QKeySequence::MoveToNextChar, static_cast<int>(Move::NextChar), false},
      {QKeySequence::MoveToPreviousChar, static_cast<int>(Move::PreviousChar), false},
      {QKeySequence::MoveToNextWord, static_cast<int>(Move::NextWord), false},
      {QKeySequence::MoveToPreviousWord, static_cast<int>(Move::PreviousWord), false},
      {QKeySequence::MoveToStartOfLine, static_cast<int>(Move::StartOfLine), false},
      {QKeySequence::MoveToEndOfLine, static_cast<int>(Move::EndOfLine), false},
      {QKeySequence::MoveToNextLine, static_cast<int>(Move::NextLine), false},
      {QKeySequence::MoveToPreviousLine, static_cast<int>(Move::PreviousLine), false},
      {QKeySequence::MoveToNextPage, static_cast<int>(Move::NextPage), false},
      {QKeySequence::MoveToPreviousPage, static_cast<int>(Move::PreviousPage), false},
      {QKeySequence::MoveToStartOfDocument, static_cast<int>(Move::Start), false},
      {QKeySequence::MoveToEndOfDocument, static_cast<int>(Move::End), false},
      {QKeySequence::SelectNextChar, static_cast<int>(Move::NextChar), true},
      {QKeySequence::SelectPreviousChar, static_cast<int>(Move::PreviousChar), true},
      {QKeySequence::SelectNextWord, static_cast<int>(Move::NextWord), true},
      {QKeySequence::SelectPreviousWord, static_cast<int>(Move::PreviousWord), true},
      {QKeySequence::SelectStartOfLine, static_cast<int>(Move::StartOfLine), true},
      {QKeySequence::SelectEndOfLine, static_cast<int>(Move::EndOfLine), true},
      {QKeySequence::SelectNextLine, static_cast<int>(Move::NextLine), true},
      {QKeySequence::SelectPreviousLine, static_cast<int>(Move::PreviousLine), true},
      {QKeySequence::SelectNextPage, static_cast<int>(Move::NextPage), true},
      {QKeySequence::SelectPreviousPage, static_cast<int>(Move::PreviousPage), true},
      {QKeySequence::SelectStartOfDocument, static_cast<int>(Move::Start), true},
      {QKeySequence::SelectEndOfDocument, static_cast<int>(Move::End), true},
  };
  if (event == QKeySequence::SelectAll) {
    selectAll();
    return true;
  }
  if (event == QKeySequence::Copy) {
    copy();
    return true;
  }
  for (const Motion& motion : kMotions) {
    if (event == motion.key) {
      MoveCaret(static_cast<Move>(motion.move), motion.select);
      return true;
    }
  }
  return false;
}

bool Memo::HandleEditingKey(QKeyEvent* event) {
  if (read_only_) return false;
  const qsizetype start = SelectionStart();
  const qsizetype end = SelectionEnd();
  if (event == QKeySequence::Cut) {
    cut();
  } else if (event == QKeySequence::Paste) {
    paste();
  } else if (event == QKeySequence::Undo) {
    undo();
  } else if (event == QKeySequence::Redo) {
    redo();
  } else if (event == QKeySequence::DeleteStartOfWord) {
    if (start == end) model_.SetSelection(Target(Move::PreviousWord, true), start);
    DeleteSelection();
  } else if (event == QKeySequence::DeleteEndOfWord) {
    if (start == end) model_.SetSelection(Target(Move::NextWord, true), start);
    DeleteSelection();
  } else if (event->key() == Qt::Key_Backspace &&
             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    // A whole character, or one code point of it: a mark can be taken off its letter.
    if (start != end) {
      DeleteSelection();
    } else if (start > 0) {
      EditText(PreviousCodePoint(model_.Text(), start), start, QString(),
               TextModel::EditKind::DeletingBackward);
    }
  } else if (event == QKeySequence::Delete) {
    if (start != end) {
      DeleteSelection();
    } else if (end < model_.Size()) {
      EditText(start, NextCharacterBoundary(model_.Text(), start), QString(),
               TextModel::EditKind::DeletingForward);
    }
  } else if (event == QKeySequence::DeleteEndOfLine ||
             (event->key() == Qt::Key_K && event->modifiers() == Qt::ControlModifier)) {
    // Ctrl+K: to the end of the paragraph, up to its line break.
    if (start == end) {
      const qsizetype line_break = model_.Text().indexOf(QLatin1Char('\n'), start);
      model_.SetSelection(line_break < 0 ? model_.Size() : line_break, start);
    }
    DeleteSelection();
  } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    InsertTyped(QStringLiteral("\n"), TextModel::EditKind::Other);
  } else {
    const QString typed = event->text();
    if (typed.isEmpty() || !typed.front().isPrint() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      return false;
    }
    InsertTyped(typed, TextModel::EditKind::Typing);
  }
  return true;
}

void Memo::keyPressEvent(QKeyEvent* event) {
  if (HandleShortcut(event) || HandleEditingKey(event)) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool Memo::event(QEvent* event) {
  // The box's own keys win over shortcuts of the window while it has the focus.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    static const QKeySequence::StandardKey kOwnKeys[] = {
        QKeySequence::SelectAll,
        QKeySequence::Copy,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
    };
    const bool own = std::any_of(std::begin(kOwnKeys), std::end(kOwnKeys),
                                 [key](QKeySequence::StandardKey k) { return key == k; });
    const bool plain_text =
        !key->text().isEmpty() && key->text().front().isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool delete_to_end_of_line =
        key->key() == Qt::Key_K && key->modifiers() == Qt::ControlModifier;
    if (own || plain_text || delete_to_end_of_line) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
  if (read_only_) return event->ignore();
  if (!event->commitString().isEmpty())
    InsertTyped(event->commitString(), TextModel::EditKind::Typing);
  event->accept();
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImCursorRectangle:
      return CharacterRect(model_.Caret()).translated(viewport()->pos());
    case Qt::ImCursorPosition:
      return static_cast<int>(model_.Caret() -
                              line_starts_[static_cast<std::size_t>(LineOf(model_.Caret()))]);
    case Qt::ImSurroundingText: {
      const qsizetype line = LineOf(model_.Caret());
      const qsizetype start = line_starts_[static_cast<std::size_t>(line)];
      return model_.Text().mid(start, LineEnd(line) - start);
    }
    case Qt::ImEnabled:
      return !read_only_;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp<qsizetype>(
          model_.Anchor() - line_starts_[static_cast<std::size_t>(LineOf(model_.Caret()))], 0,
          INT_MAX));
    case Qt::ImCurrentSelection:
      return SelectedText().left(kMaxSurroundingText);
    case Qt::ImMaximumTextLength:
      return QVariant();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---- Mouse ----

void Memo::mousePressEvent(QMouseEvent* event) {
  const qsizetype position = PositionAt(event->position().toPoint());
  // A third click soon after a double click selects the whole line, between its line breaks.
  if (event->button() == Qt::LeftButton && event->timestamp() < triple_click_deadline_ &&
      (event->position().toPoint() - double_click_point_).manhattanLength() <
          QApplication::startDragDistance()) {
    triple_click_deadline_ = 0;
    const qsizetype start =
        position == 0 ? 0 : model_.Text().lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
    const qsizetype end = model_.Text().indexOf(QLatin1Char('\n'), position);
    SetSelection(start, end < 0 ? model_.Text().size() : end);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    wanted_x_ = -1;
    // A press on the selection may start dragging it away.
    if (!(event->modifiers() & Qt::ShiftModifier) && SelectionStart() <= position &&
        position < SelectionEnd()) {
      drag_start_ = event->position().toPoint();
      may_drag_ = true;
      return;
    }
    selecting_with_mouse_ = true;
    SetCaret(position, event->modifiers() & Qt::ShiftModifier);
  } else if (event->button() == Qt::MiddleButton && !read_only_ &&
             QGuiApplication::clipboard()->supportsSelection()) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
    if (data != nullptr && data->hasText()) {
      SetCaret(position, false);
      InsertTyped(data->text(), TextModel::EditKind::Other);
    }
  }
}

void Memo::mouseMoveEvent(QMouseEvent* event) {
  if (may_drag_ && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - drag_start_).manhattanLength() >=
          QApplication::startDragDistance()) {
    may_drag_ = false;
    DragSelection();
    return;
  }
  if (!selecting_with_mouse_ || !(event->buttons() & Qt::LeftButton)) return;
  drag_point_ = event->position().toPoint();
  // Dragging past the top or the bottom scrolls a line at a time, and goes on scrolling while
  // the mouse is held there.
  if (drag_point_.y() < 0 || drag_point_.y() > viewport()->height()) {
    if (!auto_scroll_.isActive()) AutoScroll();
    auto_scroll_.start(kAutoScrollInterval, this);
  } else {
    auto_scroll_.stop();
    SetCaret(PositionAt(drag_point_), true);
  }
}

void Memo::AutoScroll() {
  if (!selecting_with_mouse_) {
    auto_scroll_.stop();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  if (drag_point_.y() < 0) bar->setValue(bar->value() - 1);
  if (drag_point_.y() > viewport()->height()) bar->setValue(bar->value() + 1);
  SetCaret(PositionAt(drag_point_), true);
}

void Memo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (may_drag_) {
    // A click on the selection without a drag puts the caret there.
    may_drag_ = false;
    SetCaret(PositionAt(event->position().toPoint()), false);
  }
  selecting_with_mouse_ = false;
  auto_scroll_.stop();
  OfferSelection();
  // A click in an editable box asks for the on-screen keyboard where there is one.
  if (!read_only_ && QGuiApplication::inputMethod() != nullptr && qApp->autoSipEnabled()) {
    QGuiApplication::inputMethod()->show();
  }
}

void Memo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  triple_click_deadline_ = event->timestamp() + QApplication::doubleClickInterval();
  double_click_point_ = event->position().toPoint();
  const qsizetype position = PositionAt(event->position().toPoint());
  if (position >= model_.Text().size() || model_.Text()[position] == QLatin1Char('\n')) return;
  const CharClass kind = ClassOf(model_.Text()[position]);
  qsizetype start = position;
  qsizetype end = position;
  while (start > 0 && ClassOf(model_.Text()[start - 1]) == kind && model_.Text()[start - 1] != '\n')
    --start;
  while (end < model_.Text().size() && ClassOf(model_.Text()[end]) == kind &&
         model_.Text()[end] != '\n')
    ++end;
  selecting_with_mouse_ = false;
  SetSelection(start, end);
}

// ---- Drag and drop ----

void Memo::DragSelection() {
  auto* drag = new QDrag(this);
  drag->setMimeData(createMimeDataFromSelection());
  dropped_here_ = false;
  const Qt::DropActions actions = read_only_ ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
  const Qt::DropAction done = drag->exec(actions, read_only_ ? Qt::CopyAction : Qt::MoveAction);
  // Moved into another box: the text leaves this one. Moved within this box, the drop did it.
  if (done == Qt::MoveAction && !dropped_here_) DeleteSelection();
}

void Memo::dragEnterEvent(QDragEnterEvent* event) {
  if (read_only_ || !event->mimeData()->hasText()) return event->ignore();
  event->acceptProposedAction();
}

void Memo::dragMoveEvent(QDragMoveEvent* event) {
  if (read_only_ || !event->mimeData()->hasText()) return event->ignore();
  event->acceptProposedAction();
}

void Memo::dropEvent(QDropEvent* event) {
  if (read_only_ || !event->mimeData()->hasText()) return event->ignore();
  qsizetype position = PositionAt(event->position().toPoint());
  const QString text = event->mimeData()->text();
  if (event->source() == this && event->dropAction() == Qt::MoveAction) {
    if (position >= SelectionStart() && position <= SelectionEnd()) return event->ignore();
    if (position > SelectionEnd()) position -= SelectionEnd() - SelectionStart();
    DeleteSelection();
    dropped_here_ = true;
  }
  SetCaret(position, false);
  InsertTyped(text, TextModel::EditKind::Other);
  SetSelection(position, CaretPosition());
  event->acceptProposedAction();
}

QMenu* Memo::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  const bool selected = model_.Anchor() != model_.Caret();
  const auto add = [this, menu](const QString& text, QKeySequence::StandardKey key, bool enabled,
                                void (Memo::*what)()) {
    QAction* action = menu->addAction(text, this, what);
    action->setShortcut(QKeySequence(key));
    action->setEnabled(enabled);
  };
  if (!read_only_) {
    add(QStringLiteral("&Undo"), QKeySequence::Undo, model_.CanUndo(), &Memo::undo);
    add(QStringLiteral("&Redo"), QKeySequence::Redo, model_.CanRedo(), &Memo::redo);
    menu->addSeparator();
    add(QStringLiteral("Cu&t"), QKeySequence::Cut, selected, &Memo::cut);
  }
  add(QStringLiteral("&Copy"), QKeySequence::Copy, selected, &Memo::copy);
  if (!read_only_) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    add(QStringLiteral("&Paste"), QKeySequence::Paste, data != nullptr && data->hasText(),
        &Memo::paste);
    QAction* erase = menu->addAction(QStringLiteral("Delete"), this, [this] { DeleteSelection(); });
    erase->setEnabled(selected);
  }
  menu->addSeparator();
  add(QStringLiteral("Select All"), QKeySequence::SelectAll, !model_.Text().isEmpty(),
      &Memo::selectAll);
  return menu;
}

void Memo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace quillnet::ui
