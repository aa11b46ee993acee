/*
 * Keeps an editable text together with the edits that can reverse it, and finds where characters
 * begin and end in UTF-16. A user's edit goes through Replace, which records it, changes the text
 * through Apply and then trims the history. Undo and Redo replay a recorded step through the same
 * Apply and move it to the other stack. One character total spans both stacks, so whatever drops a
 * step must also lower that total.
 */
#include "platform/text_model.h"

#include <QTextBoundaryFinder>
#include <utility>

namespace quillnet::ui {

void TextModel::SetSelection(qsizetype anchor, qsizetype caret) {
  anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
  caret_ = std::clamp<qsizetype>(caret, 0, text_.size());
}

void TextModel::Reset(QString text) {
  text_ = std::move(text);
  caret_ = anchor_ = 0;
  undo_.clear();
  redo_.clear();
  history_characters_ = 0;
  last_step_open_ = false;
}

void TextModel::Append(const QString& text) {
  if (text.isEmpty()) return;
  // Adding at the end shifts no position already recorded, so the steps in the history still fit.
  Apply(text_.size(), 0, text);
}

void TextModel::Apply(qsizetype start, qsizetype length, const QString& with) {
  // The removed text is copied only for a listener, and before the replacement destroys it. The
  // listener runs before Replace, Undo or Redo has set the new caret.
  const QString removed = listener_ ? text_.mid(start, length) : QString();
  text_.replace(start, length, with);
  if (listener_) listener_(start, removed, with.size());
}

qsizetype TextModel::CharactersOf(const Step& step) {
  qsizetype characters = 0;
  for (const Edit& edit : step.edits) characters += edit.removed.size() + edit.inserted.size();
  return characters;
}

bool TextModel::JoinsLastStep(qsizetype start, qsizetype end, const QString& with,
                              EditKind kind) const {
  if (!last_step_open_ || open_steps_ > 0 || undo_.empty() || kind == EditKind::Other) {
    return false;
  }
  const Step& last = undo_.back();
  if (last.kind != kind || last.edits.size() != 1) return false;
  const Edit& edit = last.edits.front();
  switch (kind) {
    case EditKind::Typing:
      // "abc" typed at 5 ends at 8, so only an insertion at 8 with nothing selected joins it.
      return start == end && edit.position + edit.inserted.size() == start;
    case EditKind::DeletingBackward:
      return with.isEmpty() && end == edit.position;
    case EditKind::DeletingForward:
      return with.isEmpty() && start == edit.position;
    case EditKind::Other:
      break;
  }
  return false;
}

void TextModel::Replace(qsizetype start, qsizetype end, const QString& with, EditKind kind) {
  start = std::clamp<qsizetype>(start, 0, text_.size());
  // Clamping from `start` turns a reversed range into an insertion at `start`.
  end = std::clamp<qsizetype>(end, start, text_.size());
  if (start == end && with.isEmpty()) return;
  for (const Step& step : redo_) history_characters_ -= CharactersOf(step);
  redo_.clear();
  QString removed = text_.mid(start, end - start);
  // Counted before the branches, since some of them move `removed` away, and a joining edit adds
  // as much as a new step would.
  history_characters_ += removed.size() + with.size();
  if (JoinsLastStep(start, end, with, kind)) {
    Edit& edit = undo_.back().edits.front();
    if (kind == EditKind::Typing) {
      edit.inserted += with;
    } else if (kind == EditKind::DeletingBackward) {
      // The run grows leftwards: "d" at 3 and then "c" at 2 become "cd" at 2, put back by one
      // insertion.
      edit.removed.prepend(removed);
      edit.position = start;
    } else {
      edit.removed += removed;
    }
  } else if (open_steps_ > 0 && !step_pending_) {
    undo_.back().edits.push_back(Edit{start, std::move(removed), with});
  } else {
    // The first edit of a group makes its step here, so a group without edits leaves no empty step
    // behind.
    step_pending_ = false;
    undo_.push_back(Step{{Edit{start, std::move(removed), with}}, kind});
  }
  Apply(start, end - start, with);
  caret_ = anchor_ = start + with.size();
  last_step_open_ = open_steps_ == 0 && kind != EditKind::Other;
  Trim();
}

void TextModel::BeginStep() {
  // Calls may nest: only the outermost starts a step, and edits of the inner ones go into it.
  if (open_steps_++ == 0) step_pending_ = true;
  last_step_open_ = false;
}

void TextModel::EndStep() {
  if (open_steps_ > 0 && --open_steps_ == 0) step_pending_ = false;
}

void TextModel::Trim() {
  // A text of 1,000,000 characters allows 4,000,000; one of 100,000 would allow 400,000, so the
  // minimum of 1,048,576 holds instead.
  const qsizetype limit = std::max(kMinimumHistory, kHistoryPerCharacter * text_.size());
  // The step being made is never dropped, nor the newest.
  while (history_characters_ > limit && undo_.size() > 1) {
    history_characters_ -= CharactersOf(undo_.front());
    undo_.pop_front();
  }
}

namespace {

// Where a step undone or redone leaves the caret: after the text put back last, or where text
// was taken away when none was put back.
struct EditPlace {
  qsizetype position = 0;
  qsizetype length = 0;

  // Lengths add up at one place: putting back "c" at 5 and then "ab" at 5 gives length 3 and the
  // caret at 8.
  void Note(qsizetype at, qsizetype inserted) {
    if (inserted == 0) {
      length = 0;
    } else if (at != position) {
      length = inserted;
    } else {
      length += inserted;
    }
    position = at;
  }
};

}  // namespace

void TextModel::Undo() {
  if (undo_.empty() || open_steps_ > 0) return;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  EditPlace place;
  // Backwards, because each position was recorded in the text left by the edits before it. Moving
  // "ab" to the end of "abcd" removes at 0 and inserts at 2; the insertion has to go before "ab"
  // returns to 0.
  for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit) {
    Apply(edit->position, edit->inserted.size(), edit->removed);
    place.Note(edit->position, edit->removed.size());
  }
  caret_ = anchor_ = place.position + place.length;
  redo_.push_back(std::move(step));
  last_step_open_ = false;
}

void TextModel::Redo() {
  if (redo_.empty() || open_steps_ > 0) return;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  EditPlace place;
  for (const Edit& edit : step.edits) {
    Apply(edit.position, edit.removed.size(), edit.inserted);
    place.Note(edit.position, edit.inserted.size());
  }
  caret_ = anchor_ = place.position + place.length;
  undo_.push_back(std::move(step));
  last_step_open_ = false;
}

// ---- Characters ----

namespace {

// How far around a position the boundaries are looked for: longer than any cluster of a real
// script. A longer cluster is cut where the window ends, never inside a pair of UTF-16 halves.
constexpr qsizetype kWindow = 32;

bool InsidePair(const QString& text, qsizetype position) {
  return position > 0 && position < text.size() && text[position].isLowSurrogate() &&
         text[position - 1].isHighSurrogate();
}

enum class Direction { Next, Previous, AtOrBefore };

qsizetype Boundary(const QString& text, qsizetype position, Direction direction) {
  const qsizetype size = text.size();
  position = std::clamp<qsizetype>(position, 0, size);
  if (direction == Direction::Next && position == size) return size;
  if (direction != Direction::Next && position == 0) return 0;
  const qsizetype from = std::max<qsizetype>(0, position - kWindow);
  const qsizetype to = std::min(size, position + kWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from,
                             static_cast<int>(to - from));
  finder.setPosition(static_cast<int>(position - from));
  qsizetype found = -1;
  switch (direction) {
    case Direction::Next:
      found = finder.toNextBoundary();
      break;
    case Direction::Previous:
      found = finder.toPreviousBoundary();
      break;
    case Direction::AtOrBefore:
      found = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
      break;
  }
  if (found < 0) found = direction == Direction::Next ? to - from : 0;
  found += from;
  // A window edge can split a pair, so the result steps outward. From 100 the window ends at 132;
  // a cluster running past it, with a pair at 131 and 132, gives 133.
  if (InsidePair(text, found)) found += direction == Direction::Next ? 1 : -1;
  return found;
}

}  // namespace

qsizetype NextCharacterBoundary(const QString& text, qsizetype position) {
  return Boundary(text, position, Direction::Next);
}

qsizetype PreviousCharacterBoundary(const QString& text, qsizetype position) {
  return Boundary(text, position, Direction::Previous);
}

qsizetype CharacterBoundaryAtOrBefore(const QString& text, qsizetype position) {
  return Boundary(text, position, Direction::AtOrBefore);
}

qsizetype PreviousCodePoint(const QString& text, qsizetype position) {
  position = std::clamp<qsizetype>(position, 0, text.size());
  if (position == 0) return 0;
  // With a pair at 0 and 1, position 2 steps back to 0, not 1.
  return InsidePair(text, position - 1) ? position - 2 : position - 1;
}

CharacterClass CharacterClassOf(QChar ch) {
  if (ch.isSpace()) return CharacterClass::Space;
  // Half of a surrogate pair is no letter to QChar, so letters stored as pairs come out as Other.
  if (ch.isLetterOrNumber() || ch == QLatin1Char('_')) return CharacterClass::Word;
  return CharacterClass::Other;
}

}  // namespace quillnet::ui
