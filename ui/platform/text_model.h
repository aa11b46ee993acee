#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace quillnet::ui {

// The text of a box, its selection, and the edits that can be undone and redone.
//
// Edits are grouped into steps as a stock text box groups them: characters typed one after
// another are one step, and so is a run of Backspaces or of Deletes; a selection typed over, a
// paste or a line break each start a step of their own; edits made between BeginStep and EndStep
// (a drag and drop that moves text) are one step. After an undo or a redo the caret stands after
// the text the step put back, with nothing selected. The history keeps at least the last step,
// and drops the oldest steps once it holds more than a few times the text.
class TextModel {
 public:
  // How an edit may join the step before it.
  enum class EditKind { Typing, DeletingBackward, DeletingForward, Other };

  // Called after each change of the text: `removed` was at `start`, `inserted` characters are
  // there now.
  using ChangeListener =
      std::function<void(qsizetype start, const QString& removed, qsizetype inserted)>;

  // The history holds at most this many times the characters of the text (and never less than
  // kMinimumHistory characters), beyond its newest step.
  static constexpr qsizetype kHistoryPerCharacter = 4;
  static constexpr qsizetype kMinimumHistory = qsizetype{1} << 20;

  void SetChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

  const QString& Text() const { return text_; }
  qsizetype Size() const { return text_.size(); }

  qsizetype Caret() const { return caret_; }
  qsizetype Anchor() const { return anchor_; }
  qsizetype SelectionStart() const { return std::min(anchor_, caret_); }
  qsizetype SelectionEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }
  QString SelectedText() const {
    return text_.mid(SelectionStart(), SelectionEnd() - SelectionStart());
  }
  // Both ends are kept within the text.
  void SetSelection(qsizetype anchor, qsizetype caret);

  // A new text: the caret at its start, and no history. The listener is not called.
  void Reset(QString text);
  // Adds text at the end, outside the history; the caret and the selection stay.
  void Append(const QString& text);
  void Reserve(qsizetype size) { text_.reserve(size); }

  // Replaces the characters from `start` to `end` with `with`, as an edit of the user: the caret
  // after the new text, nothing selected, and the redo history gone.
  void Replace(qsizetype start, qsizetype end, const QString& with, EditKind kind);
  // The edits until EndStep are one step.
  void BeginStep();
  void EndStep();

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();
  // What the history holds, in characters of text removed and inserted, and in steps.
  qsizetype HistoryCharacters() const { return history_characters_; }
  std::size_t UndoSteps() const { return undo_.size(); }

 private:
  struct Edit {
    qsizetype position;
    QString removed;
    QString inserted;
  };
  struct Step {
    std::vector<Edit> edits;
    EditKind kind;
  };

  // Replaces and tells the listener; the history is kept by the callers.
  void Apply(qsizetype start, qsizetype length, const QString& with);
  bool JoinsLastStep(qsizetype start, qsizetype end, const QString& with, EditKind kind) const;
  void Trim();
  static qsizetype CharactersOf(const Step& step);

  QString text_;
  qsizetype caret_ = 0;
  qsizetype anchor_ = 0;
  std::deque<Step> undo_;
  std::vector<Step> redo_;
  qsizetype history_characters_ = 0;
  bool last_step_open_ = false;  // the next edit of the same kind may join the newest step
  int open_steps_ = 0;           // BeginStep calls not yet ended
  bool step_pending_ = false;    // the first edit after BeginStep starts a step
  ChangeListener listener_;
};

// What a character is to moving and selecting by words: a run of characters of one class is a
// word, or the space between words.
enum class CharacterClass { Space, Word, Other };
CharacterClass CharacterClassOf(QChar ch);

// Where characters as people see them (grapheme clusters) begin and end. Only a few characters
// around `position` are looked at, so these take the same time on any length of text.
qsizetype NextCharacterBoundary(const QString& text, qsizetype position);
qsizetype PreviousCharacterBoundary(const QString& text, qsizetype position);
// `position` itself when it is a boundary, else the boundary before it.
qsizetype CharacterBoundaryAtOrBefore(const QString& text, qsizetype position);
// The start of the code point before `position`: a pair of UTF-16 halves counts as one. Backspace
// removes this much, so that a combining mark can be taken off its letter.
qsizetype PreviousCodePoint(const QString& text, qsizetype position);

}  // namespace quillnet::ui
