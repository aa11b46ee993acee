#include "forms/correspondent_completer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStringList>
#include <QStringListModel>
#include <algorithm>
#include <string>
#include <utility>

#include "core/io_error.h"
#include "platform/memo.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

bool IsReturn(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}

}  // namespace

CorrespondentCompleter::CorrespondentCompleter(Memo* box, std::function<void(const QString&)> named)
    : QObject(box),
      box_(box),
      named_(std::move(named)),
      model_(new QStringListModel(this)),
      completer_(new QCompleter(model_, this)) {
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setWidget(box);
  QAbstractItemView* list = completer_->popup();
  list->setObjectName(box->objectName() + QStringLiteral("Completions"));
  list->setFont(box->font());
  // Installed after the completer's own filters, so these run first.
  list->installEventFilter(this);
  box->installEventFilter(this);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& name) { Hand(name); });
  settled_ = Text();
}

QString CorrespondentCompleter::Text() const {
  QString text = box_->toPlainText();
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

bool CorrespondentCompleter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    switch (event->type()) {
      case QEvent::KeyPress:
        return BoxKey(static_cast<QKeyEvent*>(event));
      case QEvent::FocusIn:
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) settled_ = Text();
        break;
      case QEvent::FocusOut:
        // The list opening takes the focus from the box only in name.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
          completer_->popup()->hide();
          if (Text() != settled_) Hand(Text());
        }
        break;
      default:
        break;
    }
  } else if (watched == completer_->popup() && event->type() == QEvent::KeyPress) {
    return ListKey(static_cast<QKeyEvent*>(event));
  }
  return QObject::eventFilter(watched, event);
}

// A key typed in the box: Return hands the name over; any other key goes to the box, and the list
// follows what it did to the text.
bool CorrespondentCompleter::BoxKey(QKeyEvent* key) {
  if (forwarding_) return false;
  if (IsReturn(key)) {
    const QString name = ReturnName();
    completer_->popup()->hide();
    Hand(name);
    key->accept();
    return true;
  }
  const QString before = box_->toPlainText();
  forwarding_ = true;
  QCoreApplication::sendEvent(box_, key);
  forwarding_ = false;
  if (box_->toPlainText() != before) Edited();
  // Sent on already, to the box and to whatever it passed the key to.
  key->accept();
  return true;
}

// A key typed while the list is open, which has it: the list keeps the keys that move in it and
// Escape, which closes it; Return takes the name picked; the rest go to the box.
bool CorrespondentCompleter::ListKey(QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
      return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      completer_->popup()->hide();
      break;
    default:
      if (IsReturn(key)) {
        const QModelIndex picked = completer_->popup()->currentIndex();
        const QString name = picked.isValid() ? picked.data().toString() : ReturnName();
        completer_->popup()->hide();
        Hand(name);
        key->accept();
        return true;
      }
      break;
  }
  QCoreApplication::sendEvent(box_, key);
  key->accept();
  return true;
}

void CorrespondentCompleter::Edited() {
  const QString text = Text();
  QAbstractItemView* list = completer_->popup();
  if (text.isEmpty() || text.contains(QLatin1Char('\n'))) {
    list->hide();
    return;
  }
  RefreshNames();
  completer_->setCompletionPrefix(text);
  const int count = completer_->completionCount();
  // Nothing to offer, or only the name the box holds already.
  if (count == 0 || (count == 1 && completer_->currentCompletion() == text)) {
    list->hide();
    return;
  }
  completer_->complete();
}

void CorrespondentCompleter::RefreshNames() {
  try {
    if (!names_.Refresh()) return;
  } catch (const Error&) {
    // A book that cannot be read offers no names; choosing one says what is wrong with it.
  }
  QStringList names;
  names.reserve(static_cast<qsizetype>(names_.Names().size()));
  for (const std::string& name : names_.Names()) names.append(ToDisplay(name));
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  model_->setStringList(names);
}

QString CorrespondentCompleter::ReturnName() {
  const QString text = Text();
  if (text.isEmpty() || text.contains(QLatin1Char('\n'))) return text;
  RefreshNames();
  completer_->setCompletionPrefix(text);
  return completer_->completionCount() == 1 ? completer_->currentCompletion() : text;
}

void CorrespondentCompleter::Hand(const QString& name) {
  // Settled first: a box that the handing over shows takes the focus from the box, and that
  // must not hand the same text over again.
  settled_ = Text();
  named_(name);
  settled_ = Text();
}

}  // namespace quillnet::ui
