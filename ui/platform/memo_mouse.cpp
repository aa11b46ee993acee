// The box and the mouse: clicks, selecting by dragging, drag and drop, the context menu.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethod>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include "platform/memo.h"

namespace quillnet::ui {
namespace {

// How often dragging past the top or the bottom scrolls a line, in milliseconds.
constexpr int kAutoScrollInterval = 50;

}  // namespace

// Decides what a press begins: a line selection, a possible drag, a selection or a paste. The
// triple click must be tested first, because the double click has left a word selected and the
// third press on it would otherwise count as the start of a drag.
void Memo::mousePressEvent(QMouseEvent* event) {
  const qsizetype position = PositionAt(event->position().toPoint());
  // A third click soon after a double click selects the whole line, between its line breaks.
  if (event->button() == Qt::LeftButton && event->timestamp() < triple_click_deadline_ &&
      (event->position().toPoint() - double_click_point_).manhattanLength() <
          QApplication::startDragDistance()) {
    // Cleared so that a fourth press is an ordinary one.
    triple_click_deadline_ = 0;
    // In "ab\ncd\nef" a click at 4 selects 3 to 5, without the break. Position 0 is handled apart
    // because lastIndexOf() reads a start of -1 as the last character.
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
      // The selection is kept until it is known whether the mouse moves: mouseMoveEvent() turns
      // the press into a drag, mouseReleaseEvent() into a click.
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
    // Cleared before the drag, so that neither later moves nor the release act on this press
    // again.
    may_drag_ = false;
    DragSelection();
    return;
  }
  if (!selecting_with_mouse_ || !(event->buttons() & Qt::LeftButton)) return;
  drag_point_ = event->position().toPoint();
  // Dragging past the top or the bottom scrolls a line at a time, and goes on scrolling while
  // the mouse is held there.
  if (drag_point_.y() < 0 || drag_point_.y() > viewport()->height()) {
    // The first step is taken at once and later ones wait for the timer; moving the mouse about
    // out there only restarts the interval and does not add steps.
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
  // The mouse may not have moved, but the lines under it have, so the same point now gives a
  // position further on and the selection grows.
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
  // Set before the early return below, so a triple click also works on an empty line. With an
  // interval of 400 ms, a double click at 10000 lets a press before 10400 count as the third.
  triple_click_deadline_ = event->timestamp() + QApplication::doubleClickInterval();
  double_click_point_ = event->position().toPoint();
  const qsizetype position = PositionAt(event->position().toPoint());
  if (position >= model_.Text().size() || model_.Text()[position] == QLatin1Char('\n')) return;
  // The selected run is of the same class as the character hit, so a double click among spaces
  // selects the spaces. It does not cross a line break, whatever class that has.
  const CharacterClass kind = CharacterClassOf(model_.Text()[position]);
  qsizetype start = position;
  qsizetype end = position;
  while (start > 0 && CharacterClassOf(model_.Text()[start - 1]) == kind &&
         model_.Text()[start - 1] != '\n')
    --start;
  while (end < model_.Text().size() && CharacterClassOf(model_.Text()[end]) == kind &&
         model_.Text()[end] != '\n')
    ++end;
  selecting_with_mouse_ = false;
  SetSelection(start, end);
}

// ---- Drag and drop ----

void Memo::DragSelection() {
  auto* drag = new QDrag(this);
  drag->setMimeData(createMimeDataFromSelection());
  // exec() returns only when the drag is over, and dropEvent() may run meanwhile; hence the flag
  // is cleared before it and read after it.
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
  // Text moved within the box leaves its place and lands in one step, undone and redone at once.
  const bool moved_here = event->source() == this && event->dropAction() == Qt::MoveAction;
  if (moved_here) {
    if (position >= SelectionStart() && position <= SelectionEnd()) return event->ignore();
    if (position > SelectionEnd()) position -= SelectionEnd() - SelectionStart();
    model_.BeginStep();
    DeleteSelection();
    dropped_here_ = true;
  }
  SetCaret(position, false);
  InsertTyped(text, TextModel::EditKind::Other);
  if (moved_here) model_.EndStep();
  SetSelection(position, CaretPosition());
  event->acceptProposedAction();
}

QMenu* Memo::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  // The entries are enabled by the state at this moment and not updated later, so
  // contextMenuEvent() builds a new menu for each request.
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
  // popup() returns while the menu is still open, so the menu cannot be deleted here and has to
  // delete itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace quillnet::ui
