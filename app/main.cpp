// Start-up: creates the seven windows once, in order, and runs the event loop until the main
// window closes. The main window is made and shown first; the other six are made as soon as it
// has been painted, long before a person can open a menu that shows one of them.

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <functional>
#include <thread>

#include "forms/forms.h"
#include "platform/application.h"
#include "platform/form.h"

namespace {

// Runs an action once, right after the first paint of a window.
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(QWidget* window, std::function<void()> action)
      : QObject(window), action_(std::move(action)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, watched, action_);
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Reading the system's font configuration is the longest single step before the first window
  // can be laid out; it runs on another processor while Qt connects to the display. Qt finds it
  // done when the first window asks for its font.
  std::thread font_configuration([] { FcInit(); });
  QApplication qt_application(argc, argv);
  quillnet::ui::Application application;
  font_configuration.join();
  quillnet::ui::Forms forms;
  quillnet::ui::CreateMainForm(application, forms);
  new AfterFirstPaint(application.MainForm(),
                      [&] { quillnet::ui::CreateOtherForms(application, forms); });
  return application.Run();
}
