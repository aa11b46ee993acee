#include "platform/memo_accessibility.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "platform/memo.h"

namespace quillnet::ui {
namespace {

int Clamped(qsizetype n) { return static_cast<int>(std::min<qsizetype>(n, INT_MAX)); }

class MemoInterface : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
 public:
  explicit MemoInterface(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

  Memo* memo() const { return static_cast<Memo*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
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
    memo()->SetSelection(start, start);
    memo()->EnsureCaretVisible();
    memo()->SetSelection(anchor, caret);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return QString();
  }

  // QAccessibleEditableTextInterface
  void deleteText(int start, int end) override {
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

}  // namespace

void InstallMemoAccessibility() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(MemoFactory);
  installed = true;
}

}  // namespace quillnet::ui
