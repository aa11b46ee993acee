#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillnet::ui {

// The program's message boxes: a text, a caption and a single OK button, shown with no owner
// window, and questions answered Yes or No. Once a box is answered, the window it was shown over
// is active again and the focus goes back to the control that had it, or on to the next control
// of the window's tab order if that one can no longer take it (hidden or disabled meanwhile), or
// to the control the caller names. Tests can have every box answered at once instead of shown,
// and read what was shown.
class MessageBox {
 public:
  enum class Icon { None, Critical, Question };
  enum class Button { Ok, Yes, No };

  struct Shown {
    QString text;
    QString caption;
    Icon icon = Icon::None;
  };

  // Shows the box and returns when the user dismisses it; the focus then goes to `focus_next`
  // where it is given.
  static Button Show(const QString& text, const QString& caption, Icon icon = Icon::None,
                     QWidget* focus_next = nullptr);
  // Asks a question with Yes and No, No the default (Return) and what Escape gives; true for Yes.
  // An answer set for tests other than No counts as Yes.
  static bool Ask(const QString& text, const QString& caption);

  // The box Show shows: at least as wide as its caption needs in a window manager's title bar.
  static std::unique_ptr<QMessageBox> Build(const QString& text, const QString& caption, Icon icon);
  // The width a title bar needs for a caption: the text in a title font and the bar's buttons.
  static int TitleBarWidth(const QString& caption);

  // From now on, every box is recorded and answered with `answer` without being shown.
  static void SetNextAnswer(Button answer);
  // Boxes are shown to the user again.
  static void ClearNextAnswer();
  // Called with each box as it is answered, while the code that showed it waits.
  static void SetOnShown(std::function<void(const Shown&)> observer);

  // The boxes answered since the last ClearHistory, oldest first.
  static const std::vector<Shown>& History();
  static void ClearHistory();

 private:
  static std::optional<Button> next_answer_;
  static std::function<void(const Shown&)> on_shown_;
  static std::vector<Shown> history_;

  // The answer set for tests, the box recorded, when there is one.
  static std::optional<Button> Answered(const QString& text, const QString& caption, Icon icon);
};

}  // namespace quillnet::ui
