#include "platform/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <exception>
#include <stdexcept>

#include "io_error.h"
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

int Application::Run() {
  Form* main = MainForm();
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
