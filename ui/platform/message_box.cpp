#include "platform/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <utility>

#include "platform/form.h"

namespace quillnet::ui {
namespace {

bool TakesFocus(const QWidget* control) {
  return control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus);
}

// Where the focus goes back to once a box is answered. Qt gives it back only when a window
// manager makes the window active again; with none (a bare X server, or a compositor that keeps
// the activation for itself) the focus would be nowhere.
class FocusReturn {
 public:
  explicit FocusReturn(QWidget* focus_next) : control_(focus_next) {
    if (control_) return;
    control_ = QApplication::focusWidget();
    if (control_) return;
    if (QWidget* window = QApplication::activeModalWidget() != nullptr
                              ? QApplication::activeModalWidget()
                              : QApplication::activeWindow()) {
      control_ = window->focusWidget();
    }
  }
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

  ~FocusReturn() {
    if (!control_ || !control_->window()->isVisible()) return;
    QWidget* control = control_;
    while (!TakesFocus(control)) {
      control = control->nextInFocusChain();
      if (control == control_) return;
    }
    control->window()->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
  }

 private:
  QPointer<QWidget> control_;
};

}  // namespace

std::optional<MessageBox::Button> MessageBox::next_answer_;
std::function<void(const MessageBox::Shown&)> MessageBox::on_shown_;
std::vector<MessageBox::Shown> MessageBox::history_;

std::optional<MessageBox::Button> MessageBox::Answered(const QString& text, const QString& caption,
                                                       Icon icon) {
  if (!next_answer_) return std::nullopt;
  const Shown shown{text, caption, icon};
  history_.push_back(shown);
  if (on_shown_) on_shown_(shown);
  return next_answer_;
}

MessageBox::Button MessageBox::Show(const QString& text, const QString& caption, Icon icon,
                                    QWidget* focus_next) {
  const FocusReturn focus_return(focus_next);
  if (const std::optional<Button> answer = Answered(text, caption, icon)) return *answer;
  const auto box = Build(text, caption, icon);
  MakeTransientForOpener(box.get());
  box->exec();
  return Button::Ok;
}

bool MessageBox::Ask(const QString& text, const QString& caption) {
  const FocusReturn focus_return(nullptr);
  if (const std::optional<Button> answer = Answered(text, caption, Icon::Question)) {
    return *answer != Button::No;
  }
  const auto box = Build(text, caption, Icon::Question);
  box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  MakeTransientForOpener(box.get());
  return box->exec() == QMessageBox::Yes;
}

int MessageBox::TitleBarWidth(const QString& caption) {
  // Window managers draw titles in a bold font somewhat larger than the text of a window, and
  // put up to three buttons beside it.
  QFont title = QApplication::font();
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() > 0 ? title.pointSizeF() * 1.25 : 12.0);
  if (title.pixelSize() > 0) title.setPixelSize(title.pixelSize() * 5 / 4);
  constexpr int kTitleButtonsAndMargins = 3 * 32 + 48;
  return QFontMetrics(title).horizontalAdvance(caption) + kTitleButtonsAndMargins;
}

std::unique_ptr<QMessageBox> MessageBox::Build(const QString& text, const QString& caption,
                                               Icon icon) {
  const QMessageBox::Icon shown_icon = icon == Icon::Critical   ? QMessageBox::Critical
                                       : icon == Icon::Question ? QMessageBox::Question
                                                                : QMessageBox::NoIcon;
  auto box = std::make_unique<QMessageBox>(shown_icon, caption, text, QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);
  // A message box sizes itself to its text; a spacer across its grid keeps it as wide as the
  // caption needs.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(
        new QSpacerItem(TitleBarWidth(caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

void MessageBox::SetNextAnswer(Button answer) { next_answer_ = answer; }

void MessageBox::ClearNextAnswer() { next_answer_.reset(); }

void MessageBox::SetOnShown(std::function<void(const Shown&)> observer) {
  on_shown_ = std::move(observer);
}

const std::vector<MessageBox::Shown>& MessageBox::History() { return history_; }

void MessageBox::ClearHistory() { history_.clear(); }

}  // namespace quillnet::ui
