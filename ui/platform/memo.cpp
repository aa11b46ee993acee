/*
 * Edits, wraps and paints multi-line text: a model holds the text, selection and history, a layout
 * holds the wrapped lines, and the widget turns input into edits and draws the result. An edit
 * goes through EditText to the model, whose change listener, TextChanged, brings the layout,
 * scroll range and screen readers up to date; after that the new selection is reported and the
 * caret scrolled into view. SetShownText replaces the whole text and lays it out afresh. Line
 * breaks become '\n' before text reaches the model, and the vertical scroll bar counts lines, not
 * pixels.
 */
#include "platform/memo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/memo_accessibility.h"
#include "platform/single_byte_text.h"
#include "platform/text_layout.h"

namespace quillnet::ui {
namespace {

// The most of the selection an input method is given.
constexpr qsizetype kMaxSurroundingText = 4096;
constexpr qreal kMargin = TextLayout::kMargin;

// A plain '\n' does not count, so a text that has no other break takes the quick way out below.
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
    // "a\r\nb\rc" becomes "a\nb\nc": the first '\r' is dropped because '\n' follows, the second is
    // replaced. A '\r' at the very end has no successor and is replaced too.
    if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
      continue;  // the '\n' that follows stands for both
    }
    plain.append(IsLineBreakOfAnyKind(ch) ? QChar(QLatin1Char('\n')) : ch);
  }
  return plain;
}

}  // namespace

// The layout is built on model_.Text() and later gets only positions and lengths, so model_ has to
// be initialised before it.
Memo::Memo(QWidget* parent)
    : QAbstractScrollArea(parent), layout_(std::make_unique<TextLayout>(model_.Text())) {
  InstallMemoAccessibility();
  // The methods that append, replace, undo or redo do no layout of their own; they rely on this
  // listener.
  model_.SetChangeListener([this](qsizetype start, const QString& removed, qsizetype inserted) {
    TextChanged(start, removed, inserted);
  });
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Even while hidden, the vertical bar holds the scroll position: its value is the first line in
  // view.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  TakeFont();
}

// TextLayout is a complete type here, as the unique_ptr needs in order to delete it.
Memo::~Memo() = default;

// ---- Text ----

std::string Memo::Text() const { return FromDisplay(model_.Text()); }

void Memo::SetText(std::string_view bytes) { SetShownText(ToDisplay(bytes)); }

void Memo::SetShownText(const QString& shown) {
  // A screen reader is told what text went as well as what came (only while one listens, as
  // the old text is kept for it).
  const QString old_text = MemoAnnouncementsHeard() ? model_.Text() : QString();
  model_.Reset(WithPlainLineBreaks(shown));
  // A composition begun over the old text has no place in the new one.
  preedit_.clear();
  wanted_x_ = -1;
  Relayout();
  verticalScrollBar()->setValue(0);
  if (MemoAnnouncementsHeard()) {
    QAccessibleTextUpdateEvent update(this, 0, old_text, model_.Text());
    AnnounceMemoChange(&update);
  }
  viewport()->update();
}

// The caret is neither reported nor scrolled to here, so a caller that wants the new end in sight
// calls MoveCaretToEnd.
void Memo::AppendShownText(const QString& shown) { model_.Append(WithPlainLineBreaks(shown)); }

void Memo::SetInitialText(std::string_view first_line) {
  initial_text_ = std::string(first_line) + "\r\n";
  SetText(initial_text_);
}

// Typing, cutting and pasting stop, and RestartBlink hides the caret; selecting and copying still
// work. SetText and ReplaceRange do not look at this flag, so the program can still change the
// text.
void Memo::setReadOnly(bool read_only) {
  read_only_ = read_only;
  setAttribute(Qt::WA_InputMethodEnabled, !read_only);
  RestartBlink();
}

// Equal values leave nothing selected. The view does not scroll, so selectAll keeps the reader's
// place; MoveCaretToEnd adds the scrolling itself.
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
  // The clipboard takes ownership of the data.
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
  // With nothing selected both ends are the caret, so the text is inserted and nothing is removed.
  EditText(model_.SelectionStart(), model_.SelectionEnd(), plain, kind);
}

void Memo::DeleteSelection() {
  if (model_.HasSelection()) {
    EditText(model_.SelectionStart(), model_.SelectionEnd(), QString(), TextModel::EditKind::Other);
  }
}

void Memo::EditText(qsizetype start, qsizetype end, const QString& with, TextModel::EditKind kind) {
  // TextChanged has to have run by the time this returns, because EnsureCaretVisible looks up the
  // caret's line in the new layout.
  model_.Replace(start, end, with, kind);
  wanted_x_ = -1;
  SelectionChanged();
  EnsureCaretVisible();
}

void Memo::TextChanged(qsizetype start, const QString& removed, qsizetype inserted) {
  // Replacing "abc" at 10 with five characters passes start 10, removed 3 and inserted 5.
  layout_->RelayoutAfterEdit(WrapWidth(), start, removed.size(), inserted);
  UpdateScrollBar();
  // A replacement is announced as a removal followed by an insertion at the same place; a pure
  // insertion or deletion gives one event.
  if (MemoAnnouncementsHeard()) {
    if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent removal(this, static_cast<int>(start), removed);
      AnnounceMemoChange(&removal);
    }
    if (inserted > 0) {
      QAccessibleTextInsertEvent insertion(this, static_cast<int>(start),
                                           model_.Text().mid(start, inserted));
      AnnounceMemoChange(&insertion);
    }
  }
  viewport()->update();
}

// The X11 primary selection follows a selection made with the keyboard or the mouse.
void Memo::OfferSelection() {
  // An empty selection leaves the primary selection as it was, so moving the caret does not wipe
  // what another program offered.
  if (model_.HasSelection() && QGuiApplication::clipboard()->supportsSelection()) {
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
  }
}

void Memo::SelectionChanged() {
  // Restarting the blink shows the caret at once in its new place instead of leaving it in a dark
  // phase.
  RestartBlink();
  if (hasFocus() && QGuiApplication::inputMethod() != nullptr) {
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                           Qt::ImAnchorPosition | Qt::ImSurroundingText);
  }
  if (MemoAnnouncementsHeard()) {
    QAccessibleTextCursorEvent moved(this, static_cast<int>(model_.Caret()));
    AnnounceMemoChange(&moved);
    const qsizetype start = SelectionStart();
    const qsizetype end = SelectionEnd();
    QAccessibleTextSelectionEvent selected(this, static_cast<int>(start), static_cast<int>(end));
    AnnounceMemoChange(&selected);
  }
  viewport()->update();
}

// ---- Layout ----

const std::vector<qsizetype>& Memo::LineStarts() const { return layout_->LineStarts(); }

void Memo::TakeFont() {
  layout_->SetFont(font());
  Relayout();
}

// With a margin of 4, a viewport 281 wide gives 273. The floor of 1 keeps the width positive when
// the viewport is narrower than its margins.
qreal Memo::WrapWidth() const { return std::max<qreal>(1, viewport()->width() - 2 * kMargin); }

void Memo::Relayout() {
  layout_->Relayout(WrapWidth());
  UpdateScrollBar();
}

// Counts whole lines below the top margin: height 33, margin 4 and line height 13 give 29 / 13, so
// 2. A box too low for one line still counts 1, which keeps paging and scrolling going.
int Memo::VisibleLines() const {
  return std::max(1, static_cast<int>((viewport()->height() - kMargin) / layout_->LineHeight()));
}

void Memo::UpdateScrollBar() {
  const qsizetype lines = layout_->LineCount();
  const int visible = VisibleLines();
  // Ten lines with three in view give the range 0 to 7; at 7 the last three lines show. The scroll
  // bar takes int, hence the cap.
  verticalScrollBar()->setRange(
      0, static_cast<int>(std::min<qsizetype>(INT_MAX, std::max<qsizetype>(0, lines - visible))));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
}

QRect Memo::CharacterRect(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, model_.Text().size());
  const qsizetype line = layout_->LineOf(position);
  const qreal x = kMargin + layout_->ShownX(line, position);
  const qreal height = layout_->LineHeight();
  const qreal y = kMargin + static_cast<qreal>(line - verticalScrollBar()->value()) * height;
  return QRectF(x, y, layout_->CharacterWidth(position), height).toAlignedRect();
}

qsizetype Memo::PositionAt(QPoint point) const {
  const qreal row = std::floor((point.y() - kMargin) / layout_->LineHeight());
  const qsizetype line = std::clamp<qsizetype>(
      verticalScrollBar()->value() + static_cast<qsizetype>(row), 0, layout_->LineCount() - 1);
  return layout_->PositionInLine(line, point.x() - kMargin);
}

void Memo::EnsureCaretVisible() {
  const qsizetype line = layout_->LineOf(model_.Caret());
  const int top = verticalScrollBar()->value();
  if (line < top) {
    verticalScrollBar()->setValue(static_cast<int>(line));
  } else if (line >= top + VisibleLines()) {
    verticalScrollBar()->setValue(static_cast<int>(line - VisibleLines() + 1));
  }
}

// ---- Painting ----

void Memo::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const qsizetype selection_start = SelectionStart();
  const qsizetype selection_end = SelectionEnd();
  const qsizetype top = verticalScrollBar()->value();
  const qsizetype lines = layout_->LineCount();
  qreal y = kMargin;
  // Testing y rather than VisibleLines also draws a last line that is only partly in view.
  for (qsizetype line = top; line < lines && y < viewport()->height(); ++line) {
    layout_->Draw(painter, line, QPointF(kMargin, y), selection_start, selection_end, palette());
    y += layout_->LineHeight();
  }
  // Comes last, since the caret inverts the pixels already painted.
  PaintCaret(painter, top);
}

// The caret inverts what lies under it, as a text layout draws it. While an input method
// composes, what it composed is drawn at the caret, underlined, and the caret within it.
void Memo::PaintCaret(QPainter& painter, qsizetype top) {
  const qsizetype line = layout_->LineOf(model_.Caret());
  const qreal y = kMargin + static_cast<qreal>(line - top) * layout_->LineHeight();
  qreal x = kMargin + layout_->ShownX(line, model_.Caret());
  if (!preedit_.isEmpty()) {
    // The x returned replaces the one from the layout, which knows nothing of the composed text.
    x = kMargin + layout_->DrawWithPreedit(painter, model_.Caret(), QPointF(kMargin, y), preedit_,
                                           preedit_caret_, palette());
  }
  if (caret_shown_) {
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(QRectF(x, y, 1, layout_->Ascent() + layout_->Descent()),
                     palette().color(QPalette::Text));
  }
}

void Memo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A change of height alone leaves the wrapping as it is and alters only how many lines fit.
  if (WrapWidth() != layout_->Width()) {
    Relayout();
  } else {
    UpdateScrollBar();
  }
}

// No pixels are shifted; paintEvent draws afresh from the scroll bar's new value.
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
  // The flash time covers one full cycle, shown and hidden, so 1000 ms toggles every 500. Below 2
  // the timer stays off and the caret is steady.
  if (editing && flash >= 2) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
  viewport()->update();
}

void Memo::timerEvent(QTimerEvent* event) {
  // Two timers share this handler and are told apart by id; other ids belong to the base class.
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

void Memo::inputMethodEvent(QInputMethodEvent* event) {
  if (read_only_) return event->ignore();
  // What the input method composes is shown, not yet in the text; what it commits is typed,
  // over the characters it asks to replace.
  const QString commit = event->commitString();
  if (!commit.isEmpty() || event->replacementLength() > 0) {
    const qsizetype caret = model_.Caret();
    // With the caret at 10, a replacement start of -3 and length of 3 select 7 to 10, which
    // InsertTyped then overwrites. With length 0 the start is not used and the commit goes over
    // the current selection.
    const qsizetype start =
        std::clamp<qsizetype>(caret + event->replacementStart(), 0, model_.Size());
    const qsizetype end =
        std::clamp<qsizetype>(start + event->replacementLength(), start, model_.Size());
    if (event->replacementLength() > 0) model_.SetSelection(start, end);
    InsertTyped(commit, TextModel::EditKind::Typing);
  }
  preedit_ = event->preeditString();
  // The caret stands after the composed text unless a Cursor attribute places it elsewhere. An
  // empty preedit string ends the composition.
  preedit_caret_ = static_cast<int>(preedit_.size());
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) preedit_caret_ = attribute.start;
  }
  event->accept();
  viewport()->update();
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImCursorRectangle:
      // CharacterRect answers in viewport coordinates, while the query is about the widget.
      return CharacterRect(model_.Caret()).translated(viewport()->pos());
    case Qt::ImCursorPosition:
      // Counted from the start of the caret's wrapped line, the same piece of text that
      // ImSurroundingText returns, so the two have to change together. A caret at 95 in a line
      // starting at 80 gives 15.
      return static_cast<int>(model_.Caret() - layout_->LineStart(layout_->LineOf(model_.Caret())));
    case Qt::ImSurroundingText: {
      const qsizetype line = layout_->LineOf(model_.Caret());
      const qsizetype start = layout_->LineStart(line);
      return model_.Text().mid(start, layout_->LineEnd(line) - start);
    }
    case Qt::ImEnabled:
      return !read_only_;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    case Qt::ImAnchorPosition:
      // An anchor on an earlier line would be negative here and is reported as 0.
      return static_cast<int>(std::clamp<qsizetype>(
          model_.Anchor() - layout_->LineStart(layout_->LineOf(model_.Caret())), 0, INT_MAX));
    case Qt::ImCurrentSelection:
      return SelectedText().left(kMaxSurroundingText);
    case Qt::ImMaximumTextLength:
      // An invalid value states no maximum length.
      return QVariant();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace quillnet::ui
