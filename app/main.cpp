// Start-up: creates the seven windows once, in order, and runs the event loop until the main
// window closes.

#include <QApplication>

#include "forms/forms.h"
#include "platform/application.h"

int main(int argc, char* argv[]) {
  QApplication qt_application(argc, argv);
  quillnet::ui::Application application;
  quillnet::ui::Forms forms;
  quillnet::ui::CreateForms(application, forms);
  return application.Run();
}
