#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/form.h"

namespace quillnet::ui {

// The program's application object. It owns the windows, created once each in the order of the
// CreateForm calls (the first becomes the main window), runs the event loop until the main
// window closes, and is the one place where an error raised in a handler is caught and shown.
// A QApplication must exist before it.
class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  template <class T, class... Args>
  T* CreateForm(Args&&... args) {
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    T* created = form.get();
    forms_.push_back(std::move(form));
    return created;
  }

  // The windows in the order they were created.
  std::vector<Form*> Forms() const;
  Form* MainForm() const;

  // Shows the main window and handles events until it is closed. `once_painted`, if given, runs
  // once, right after the main window has first been painted.
  int Run(std::function<void()> once_painted = {});

  // Runs one event handler. An error it raises ends it and is shown in the default error box;
  // the program then goes on.
  static void RunHandler(const std::function<void()>& handler);

  // The default error box: a stop sign under the program's title, with the message and a full
  // stop added when it has none.
  static void ShowDefaultError(const QString& message);

 private:
  std::vector<std::unique_ptr<Form>> forms_;
};

}  // namespace quillnet::ui
