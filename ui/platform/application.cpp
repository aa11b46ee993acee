#include "platform/application.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>
#include <exception>
#include <stdexcept>

#include "core/io_error.h"
#include "platform/accessibility.h"
#include "platform/look.h"
#include "platform/message_box.h"

namespace quillnet::ui {
namespace {

constexpr char kProgramTitle[] = "Quillnet";
// The desktop entry the program is started from, so that docks and task bars group its windows
// with it and show its icon.
constexpr char kDesktopFileName[] = "org.example.quillnet";
constexpr char kWindowIcon[] = ":/quillnet/emblem.png";

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }

// Runs an action once, as soon as the event loop is free after the first paint of a window.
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
      QTimer::singleShot(0, this, [this] {
        action_();
        deleteLater();
      });
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

Application::Application() {
  ApplyLook();
  InstallMainWindowRole();
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  QApplication::setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));
  // The program ends when its main window closes, not when no window is left in sight.
  QApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() {
  while (!forms_.empty()) forms_.pop_back();
}

std::vector<Form*> Application::Forms() const {
  std::vector<Form*> forms;
  for (const auto& form : forms_) forms.push_back(form.get());
  return forms;
}

Form* Application::MainForm() const {
  if (forms_.empty()) throw std::logic_error("no window has been created");
  return forms_.front().get();
}

int Application::Run(std::function<void()> once_painted) {
  Form* main = MainForm();
  if (once_painted) new AfterFirstPaint(main, std::move(once_painted));
  const auto connection =
      QObject::connect(main, &QDialog::finished, qApp, [] { QCoreApplication::quit(); });
  main->show();
  const int result = QApplication::exec();
  QObject::disconnect(connection);
  return result;
}

void Application::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {  // every error message is UTF-8 text
    ShowDefaultError(Utf8(WithFullStop(error.what())));
  }
}

void Application::ShowDefaultError(const QString& message) {
  MessageBox::Show(message, QString::fromLatin1(kProgramTitle), MessageBox::Icon::Critical);
}

}  // namespace quillnet::ui
