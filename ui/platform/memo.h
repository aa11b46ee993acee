#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_model.h"

class QMenu;
class QPainter;
class QMimeData;

namespace quillnet::ui {

class TextLayout;

// A multi-line text box whose text is single-byte text. The Tab key moves the focus on, as in
// every other control; Enter starts a new line.
//
// The box holds messages of many megabytes in one line: it keeps the shown text as it is, one
// UTF-16 unit a character (TextModel), breaks it into lines in one pass and shapes only the lines
// in sight (TextLayout).
class Memo : public QAbstractScrollArea {
 public:
  explicit Memo(QWidget* parent = nullptr);
  ~Memo() override;

  // The text the box holds, every byte of it, CR LF for each line break; raises
  // quillnet::TextEncodingError for a character the code page cannot carry.
  std::string Text() const;
  // Replaces the text with exactly `bytes`.
  void SetText(std::string_view bytes);
  // Replaces the text with what DisplayTextBuilder made of single-byte text.
  void SetShownText(const QString& shown);
  // Adds shown text at the end, as a text that arrives in pieces does, laying out only the
  // lines it touches; the caret, the selection and what can be undone stay as they are. A CR LF
  // must not be split between two pieces (DisplayEncoder never splits one).
  void AppendShownText(const QString& shown);
  // Makes room for a text of `size` characters, so that appending up to there does not copy it.
  void ReserveText(qsizetype size) { model_.Reserve(size); }

  // The text the box was built with: its lines, each followed by CR LF.
  const std::string& InitialText() const { return initial_text_; }
  void SetInitialText(std::string_view first_line);

  // The shown text, '\n' for each line break, and the same replacement as SetShownText for any
  // Unicode text (line breaks of every kind become '\n').
  const QString& toPlainText() const { return model_.Text(); }
  void setPlainText(const QString& text) { SetShownText(text); }

  bool isReadOnly() const { return read_only_; }
  void setReadOnly(bool read_only);

  // What the keyboard shortcuts and the context menu do.
  void selectAll();
  void copy();
  void cut();
  void paste();
  void undo();
  void redo();
  QMenu* createStandardContextMenu();

  // The caret and the selection, in characters of the shown text. The selection runs from the
  // anchor to the caret.
  qsizetype CaretPosition() const { return model_.Caret(); }
  qsizetype AnchorPosition() const { return model_.Anchor(); }
  qsizetype SelectionStart() const { return model_.SelectionStart(); }
  qsizetype SelectionEnd() const { return model_.SelectionEnd(); }
  void SetSelection(qsizetype anchor, qsizetype caret);
  QString SelectedText() const { return model_.SelectedText(); }
  // Puts the caret at the end of the text and scrolls it into sight.
  void MoveCaretToEnd();

  // Where each line the box shows starts; a text ending in a line break has an empty last line.
  const std::vector<qsizetype>& LineStarts() const;
  // The box of the character at `position` (the caret's place before it), in the viewport's
  // coordinates; a character hanging past the edge has the caret's box at the edge, in sight.
  QRect CharacterRect(qsizetype position) const;
  // The position nearest to a point of the viewport.
  qsizetype PositionAt(QPoint point) const;
  // Scrolls so that the caret is in sight.
  void EnsureCaretVisible();
  // How the text is broken into lines and drawn (platform/text_layout.h).
  const TextLayout& Layout() const { return *layout_; }

  // Changes the text as a user's edit does (undoable); the accessibility interface edits this
  // way.
  void ReplaceRange(qsizetype start, qsizetype end, const QString& with);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Copies exactly the characters selected, so that a text copied out and pasted back gives the
  // same bytes.
  QMimeData* createMimeDataFromSelection() const;

 private:
  enum class Move {
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    StartOfLine,
    EndOfLine,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
    Start,
    End,
  };

  void DragSelection();
  void AutoScroll();
  bool HandleShortcut(QKeyEvent* event);
  bool HandleEditingKey(QKeyEvent* event);
  void MoveCaret(Move move, bool select);
  qsizetype Target(Move move, bool select) const;
  void SetCaret(qsizetype caret, bool select);
  void InsertTyped(const QString& text, TextModel::EditKind kind);
  void DeleteSelection();
  void EditText(qsizetype start, qsizetype end, const QString& with, TextModel::EditKind kind);
  // Lays out and tells the screen reader what the text model changed.
  void TextChanged(qsizetype start, const QString& removed, qsizetype inserted);
  void SelectionChanged();
  void OfferSelection();

  // Layout.
  qreal WrapWidth() const;
  void TakeFont();
  void Relayout();
  int VisibleLines() const;
  void UpdateScrollBar();
  void RestartBlink();
  void PaintCaret(QPainter& painter, qsizetype top);

  TextModel model_;
  std::string initial_text_;
  qreal wanted_x_ = -1;  // the column Up and Down keep to
  bool read_only_ = false;
  bool selecting_with_mouse_ = false;
  bool may_drag_ = false;  // pressed on the selection, not yet moved
  QPoint drag_start_;
  bool dropped_here_ = false;          // the selection being dragged was dropped into this box
  quint64 triple_click_deadline_ = 0;  // a press before then is a triple click
  QPoint double_click_point_;
  bool caret_shown_ = false;
  QBasicTimer blink_;
  QBasicTimer auto_scroll_;
  QPoint drag_point_;  // where the mouse selecting text last was

  std::unique_ptr<TextLayout> layout_;
  // What an input method is composing, shown at the caret until it is committed.
  QString preedit_;
  int preedit_caret_ = 0;
};

}  // namespace quillnet::ui
