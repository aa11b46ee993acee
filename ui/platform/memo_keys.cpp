// The box's keys: moving the caret, selecting, and editing.

#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <limits>

#include "platform/memo.h"
#include "platform/text_layout.h"

namespace quillnet::ui {

// Works out where a move would take the caret without moving it, from the caret, the layout and
// the column in wanted_x_. A negative wanted_x_ means no column is kept, and the caret's own x is
// used.
qsizetype Memo::Target(Move move, bool select) const {
  const qsizetype size = model_.Text().size();
  const TextLayout& layout = *layout_;
  const qsizetype line = layout.LineOf(model_.Caret());
  const qreal x = wanted_x_ >= 0 ? wanted_x_ : layout.XOf(line, model_.Caret());
  const qsizetype last_line = layout.LineCount() - 1;
  const auto class_at = [this](qsizetype i) { return CharacterClassOf(model_.Text()[i]); };
  switch (move) {
    case Move::NextChar:
      return NextCharacterBoundary(model_.Text(), model_.Caret());
    case Move::PreviousChar:
      return PreviousCharacterBoundary(model_.Text(), model_.Caret());
    case Move::NextWord: {
      // Past the rest of the run the caret is in, then past the space after it: in "foo  bar" both
      // 0 and 3 lead to 5. The bounds are tested before class_at(), which must not be asked about
      // the end of the text.
      qsizetype i = model_.Caret();
      if (i < size && class_at(i) != CharacterClass::Space) {
        const CharacterClass kind = class_at(i);
        while (i < size && class_at(i) == kind) ++i;
      }
      while (i < size && class_at(i) == CharacterClass::Space) ++i;
      return i;
    }
    case Move::PreviousWord: {
      qsizetype i = model_.Caret();
      while (i > 0 && class_at(i - 1) == CharacterClass::Space) --i;
      if (i > 0) {
        const CharacterClass kind = class_at(i - 1);
        while (i > 0 && class_at(i - 1) == kind) --i;
      }
      return i;
    }
    case Move::StartOfLine:
      return layout.LineStart(line);
    case Move::EndOfLine:
      return layout.PositionInLine(line, std::numeric_limits<qreal>::max());
    // Up on the first line and Down on the last stay, unless they select.
    case Move::NextLine:
      return line < last_line ? layout.PositionInLine(line + 1, x) : select ? size : model_.Caret();
    case Move::PreviousLine:
      return line > 0 ? layout.PositionInLine(line - 1, x) : select ? 0 : model_.Caret();
    case Move::NextPage:
      return line + VisibleLines() <= last_line ? layout.PositionInLine(line + VisibleLines(), x)
                                                : size;
    case Move::PreviousPage:
      return line - VisibleLines() >= 0 ? layout.PositionInLine(line - VisibleLines(), x) : 0;
    case Move::Start:
      return 0;
    case Move::End:
      return size;
  }
  return model_.Caret();
}

// With `select` the anchor stays and the selection stretches; otherwise the anchor follows the
// caret and the selection is empty. The model changes first, as the scrolling at the end is
// towards the new caret. wanted_x_ is left alone, so callers that break a run of vertical moves
// reset it themselves.
void Memo::SetCaret(qsizetype caret, bool select) {
  model_.SetSelection(select ? model_.Anchor() : caret, caret);
  SelectionChanged();
  EnsureCaretVisible();
}

// Carries out one caret move. The column for Up, Down and the page keys is taken at the first of
// them and kept through the run, so passing a short line does not pull the caret to the left for
// good; other moves forget it.
void Memo::MoveCaret(Move move, bool select) {
  const bool vertical = move == Move::NextLine || move == Move::PreviousLine ||
                        move == Move::NextPage || move == Move::PreviousPage;
  if (vertical && wanted_x_ < 0)
    wanted_x_ = layout_->XOf(layout_->LineOf(model_.Caret()), model_.Caret());
  // Without Shift, Left and Right end a selection at its start or end.
  if (!select && model_.Anchor() != model_.Caret() &&
      (move == Move::PreviousChar || move == Move::NextChar)) {
    // The arrow only ends the selection and does not step further: with 3 to 8 selected, Left goes
    // to 3 and Right to 8, whichever end the caret is at.
    const qsizetype start = SelectionStart();
    const qsizetype end = SelectionEnd();
    SetCaret(move == Move::PreviousChar ? start : end, false);
    wanted_x_ = -1;
    return;
  }
  const qreal wanted = wanted_x_;
  // Read before SetCaret(), which may scroll and so lose the old top line that the page is counted
  // from.
  const int top = verticalScrollBar()->value();
  const qsizetype line_before = layout_->LineOf(model_.Caret());
  const qsizetype caret_before = model_.Caret();
  SetCaret(Target(move, select), select);
  if (select) OfferSelection();
  if (move == Move::NextPage || move == Move::PreviousPage) {
    // The view moves by a whole page too, from a top of 40 to 60 with 20 lines in sight, rather
    // than just far enough to show the caret. The bar holds the value within its range, so the
    // caret is brought into sight once more.
    verticalScrollBar()->setValue(top + (move == Move::NextPage ? 1 : -1) * VisibleLines());
    EnsureCaretVisible();
  }
  // Shift+Up on the first line and Shift+Down on the last go to the start or the end, and the
  // column is taken from there.
  const bool to_an_end =
      layout_->LineOf(model_.Caret()) == line_before && model_.Caret() != caret_before;
  wanted_x_ = vertical && !to_an_end ? wanted : -1;
}

namespace {

// Move is private to Memo and cannot be named out here, so the table holds it as an int and
// HandleShortcut() casts it back.
struct Motion {
  QKeySequence::StandardKey key;
  int move;  // a Memo::Move
  bool select;
};

}  // namespace

// Takes keys that change no text, which is why it does not ask about read_only_ and runs before
// HandleEditingKey(): moving, selecting and copying thus work in a read-only box.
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
  // Though `event` is a pointer, Qt overloads this comparison to test the pressed keys against the
  // platform's bindings for the standard key.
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
      // Delete takes a whole character where Backspace takes one code point: before an e followed
      // by a combining accent both go, as an accent left alone would attach to whatever stands
      // before it.
      EditText(start, NextCharacterBoundary(model_.Text(), start), QString(),
               TextModel::EditKind::DeletingForward);
    }
  } else if (event == QKeySequence::DeleteEndOfLine ||
             (event->key() == Qt::Key_K && event->modifiers() == Qt::ControlModifier)) {
    // Ctrl+K: to the end of the paragraph, up to its line break.
    if (start == end) {
      const qsizetype line_break = model_.Text().indexOf(QLatin1Char('\n'), start);
      // At 1 in "abc\ndef" this selects 1 to 3 and leaves the break. The caret is kept at `start`;
      // only the anchor goes forward.
      model_.SetSelection(line_break < 0 ? model_.Size() : line_break, start);
    }
    DeleteSelection();
  } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    InsertTyped(QStringLiteral("\n"), TextModel::EditKind::Other);
  } else {
    const QString typed = event->text();
    // Tab and Escape carry control characters and the arrows carry no text, so none of them is
    // typed; letters held with Ctrl, Alt or Meta are commands. Returning false makes
    // keyPressEvent() ignore the key, and Qt offers it to the parent widget.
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
    // Qt sends ShortcutOverride before it looks for a matching shortcut; accepting it makes the
    // key arrive as an ordinary press, which keyPressEvent() then handles.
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
    // The same test as for typing in HandleEditingKey(): a window shortcut on a bare letter would
    // otherwise take that letter out of the typed text. The two tests must change together.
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

}  // namespace quillnet::ui
