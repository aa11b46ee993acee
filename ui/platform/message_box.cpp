#include "platform/message_box.h"

#include <QMessageBox>
#include <utility>

namespace quillnet::ui {

std::optional<MessageBox::Button> MessageBox::next_answer_;
std::function<void(const MessageBox::Shown&)> MessageBox::on_shown_;
std::vector<MessageBox::Shown> MessageBox::history_;

MessageBox::Button MessageBox::Show(const QString& text, const QString& caption, Icon icon) {
  if (next_answer_) {
    const Shown shown{text, caption, icon};
    history_.push_back(shown);
    if (on_shown_) on_shown_(shown);
    return *next_answer_;
  }

  QMessageBox box(icon == Icon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                  text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
  return Button::Ok;
}

void MessageBox::SetNextAnswer(Button answer) { next_answer_ = answer; }

void MessageBox::ClearNextAnswer() { next_answer_.reset(); }

void MessageBox::SetOnShown(std::function<void(const Shown&)> observer) {
  on_shown_ = std::move(observer);
}

const std::vector<MessageBox::Shown>& MessageBox::History() { return history_; }

void MessageBox::ClearHistory() { history_.clear(); }

}  // namespace quillnet::ui
