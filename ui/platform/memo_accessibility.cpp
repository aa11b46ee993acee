/*
 * Presents a Memo to assistive technology through Qt's accessibility interfaces, and passes on
 * what the boxes announce. Qt calls the installed factory, which wraps a Memo in an interface that
 * keeps no text of its own: answers are read from the box and edits go back to it. Characters,
 * words and sentences around an offset are found by Qt's rules in a small copy of the text, lines
 * and paragraphs by the box's layout and line breaks. Announcements take a separate path, through
 * one process-wide listener that stands in for the screen reader when set.
 */
#include "platform/memo_accessibility.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <utility>

#include "platform/memo.h"
#include "platform/text_layout.h"

namespace quillnet::ui {
namespace {

// Qt's accessibility calls count in int while the box counts in qsizetype, so a value past INT_MAX
// becomes INT_MAX instead of wrapping to a negative number. Negative values pass unchanged.
int Clamped(qsizetype n) { return static_cast<int>(std::min<qsizetype>(n, INT_MAX)); }

// Characters, words and sentences are found among this many characters either side of the
// offset asked about, so that a question takes the same time on any length of text.
constexpr qsizetype kBoundaryReach = 4096;

// A piece of text read by Qt's own rules for characters, words and sentences: the answers of a
// big text are those of the part of it around the offset.
class TextPiece : public QAccessibleTextInterface {
 public:
  explicit TextPiece(QString text) : text_(std::move(text)) {}
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // Qt's default textAtOffset() and its siblings work from text() and characterCount(), so these
  // two carry the data; the other overrides only fill in the interface.
  QString text(int start, int end) const override { return text_.mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(text_.size()); }
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return QString();
  }

 private:
  QString text_;
};

enum class Where { At, Before, After };

// The answer of a question about the text around `offset`, by Qt's rules.
QString AskNear(const QString& all, qsizetype offset, QAccessible::TextBoundaryType type,
                Where where, int* start, int* end) {
  // The window is cut at both ends of the text: for offset 10000 in 50000 characters it is 5904 to
  // 14096 and `at` is 4096, while for offset 100 it starts at 0 and `at` stays 100.
  const qsizetype from = std::max<qsizetype>(0, offset - kBoundaryReach);
  const qsizetype to = std::min(all.size(), offset + kBoundaryReach);
  const TextPiece piece(all.mid(from, to - from));
  const auto at = static_cast<int>(offset - from);
  const QString answer = where == Where::At       ? piece.textAtOffset(at, type, start, end)
                         : where == Where::Before ? piece.textBeforeOffset(at, type, start, end)
                                                  : piece.textAfterOffset(at, type, start, end);
  // The piece counts from its own start, so its answer is moved back into the whole text: a word
  // at 4090 in a piece cut at 5904 starts at 9994. A negative value means nothing was found and
  // must stay as it is.
  if (*start >= 0) *start += static_cast<int>(from);
  if (*end >= 0) *end += static_cast<int>(from);
  return answer;
}

// The line as the box shows it, or the paragraph, that holds `offset`.
std::pair<qsizetype, qsizetype> LineAt(const Memo& memo, qsizetype offset,
                                       QAccessible::TextBoundaryType type) {
  const QString& text = memo.toPlainText();
  if (type == QAccessible::ParagraphBoundary) {
    // A line break belongs to the paragraph it ends: in "ab\ncd" offsets 0 to 2 give 0 to 3, and
    // offset 3 gives 3 to 5. Offset 0 is handled apart because lastIndexOf() takes a start of -1
    // as the last character and would search the whole text.
    const qsizetype start = offset == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), offset - 1) + 1;
    const qsizetype line_break = text.indexOf(QLatin1Char('\n'), offset);
    return {start, line_break < 0 ? text.size() : line_break + 1};
  }
  const TextLayout& layout = memo.Layout();
  const qsizetype line = layout.LineOf(offset);
  return {layout.LineStart(line),
          line + 1 < layout.LineCount() ? layout.LineStart(line + 1) : text.size()};
}

class MemoInterface : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
 public:
  explicit MemoInterface(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

  Memo* memo() const { return static_cast<Memo*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The casts matter: the bases lie at different addresses in the object, and the void pointer
    // returned must point at exactly the base that the caller will treat it as.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    state.readOnly = memo()->isReadOnly();
    state.editable = !memo()->isReadOnly();
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return memo()->toPlainText();
    return QAccessibleWidget::text(kind);
  }

  // QAccessibleTextInterface
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || memo()->AnchorPosition() == memo()->CaretPosition()) return;
    *start = Clamped(memo()->SelectionStart());
    *end = Clamped(memo()->SelectionEnd());
  }
  int selectionCount() const override {
    return memo()->AnchorPosition() == memo()->CaretPosition() ? 0 : 1;
  }
  void addSelection(int start, int end) override { memo()->SetSelection(start, end); }
  void removeSelection(int index) override {
    if (index == 0) memo()->SetSelection(memo()->CaretPosition(), memo()->CaretPosition());
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) memo()->SetSelection(start, end);
  }
  int cursorPosition() const override { return Clamped(memo()->CaretPosition()); }
  void setCursorPosition(int position) override { memo()->SetSelection(position, position); }
  QString text(int start, int end) const override {
    const QString& all = memo()->toPlainText();
    // Clamping start first and then end against it keeps the length from going negative: in 10
    // characters, -3 to 100 reads 0 to 10, and 8 to 2 reads nothing.
    start = std::clamp(start, 0, Clamped(all.size()));
    end = std::clamp(end, start, Clamped(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return Clamped(memo()->toPlainText().size()); }
  QRect characterRect(int offset) const override {
    const QRect rect = memo()->CharacterRect(offset);
    return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = memo()->viewport()->mapFromGlobal(point);
    if (!memo()->viewport()->rect().contains(local)) return -1;
    return Clamped(memo()->PositionAt(local));
  }
  void scrollToSubstring(int start, int) override {
    const qsizetype anchor = memo()->AnchorPosition();
    const qsizetype caret = memo()->CaretPosition();
    // EnsureCaretVisible() scrolls to the caret, so the caret is lent to `start` and then put
    // back. Anchor and caret are saved rather than start and end, which would lose the direction
    // of the selection.
    memo()->SetSelection(start, start);
    memo()->EnsureCaretVisible();
    memo()->SetSelection(anchor, caret);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override {
    return Ask(offset, type, Where::At, start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override {
    return Ask(offset, type, Where::Before, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override {
    return Ask(offset, type, Where::After, start, end);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return QString();
  }

  // Characters, words and sentences by Qt's rules near the offset; lines as the box shows them;
  // paragraphs between line breaks. Nothing before the first or after the last is -1, -1.
  QString Ask(int offset, QAccessible::TextBoundaryType type, Where where, int* start,
              int* end) const {
    const QString& all = memo()->toPlainText();
    // An offset of -1 stands for the end of the text. The outputs are set before the range check,
    // so the early returns below that find nothing leave them at -1, -1.
    if (offset == -1) offset = Clamped(all.size());
    *start = *end = -1;
    if (offset < 0 || offset > all.size()) return QString();
    if (type == QAccessible::CharBoundary || type == QAccessible::WordBoundary ||
        type == QAccessible::SentenceBoundary) {
      return AskNear(all, offset, type, where, start, end);
    }
    std::pair<qsizetype, qsizetype> span{0, all.size()};
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
      span = LineAt(*memo(), offset, type);
      if (where == Where::Before) {
        if (span.first == 0) return QString();
        // The line before is found through its last character, the one at first - 1; the line
        // after starts exactly at second.
        span = LineAt(*memo(), span.first - 1, type);
      } else if (where == Where::After) {
        if (span.second >= all.size()) return QString();
        span = LineAt(*memo(), span.second, type);
      }
    } else if (where != Where::At) {
      return QString();  // the whole text has nothing before or after it
    }
    *start = Clamped(span.first);
    *end = Clamped(span.second);
    return all.mid(span.first, span.second - span.first);
  }

  // QAccessibleEditableTextInterface
  void deleteText(int start, int end) override {
    // The three edits each check for a read-only box themselves before they reach ReplaceRange(),
    // and hand over the offsets as they came.
    if (!memo()->isReadOnly()) memo()->ReplaceRange(start, end, QString());
  }
  void insertText(int offset, const QString& text) override {
    if (!memo()->isReadOnly()) memo()->ReplaceRange(offset, offset, text);
  }
  void replaceText(int start, int end, const QString& text) override {
    if (!memo()->isReadOnly()) memo()->ReplaceRange(start, end, text);
  }
};

QAccessibleInterface* MemoFactory(const QString&, QObject* object) {
  auto* memo = dynamic_cast<Memo*>(object);
  return memo != nullptr ? new MemoInterface(memo) : nullptr;
}

std::function<void(QAccessibleEvent*)>& Listener() {
  static std::function<void(QAccessibleEvent*)> listener;
  return listener;
}

}  // namespace

// True in just the cases where AnnounceMemoChange() passes an event on.
bool MemoAnnouncementsHeard() { return Listener() || QAccessible::isActive(); }

void AnnounceMemoChange(QAccessibleEvent* event) {
  // A listener hears the event in place of the screen reader; with neither a listener nor active
  // accessibility the event is dropped. updateAccessibility() does not take ownership of it.
  if (Listener()) return Listener()(event);
  if (QAccessible::isActive()) QAccessible::updateAccessibility(event);
}

void SetMemoAnnouncementListener(std::function<void(QAccessibleEvent*)> listener) {
  Listener() = std::move(listener);
}

void InstallMemoAccessibility() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(MemoFactory);
  installed = true;
}

}  // namespace quillnet::ui
