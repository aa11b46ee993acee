// Start-up: creates the windows once, in order (forms/windows.h), and runs the event loop until the
// main window closes. The main window is made and shown first; the others are made as soon as it
// has been painted, long before a person can open a menu that shows one of them.

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <thread>

#include "forms/windows.h"
#include "platform/application.h"

int main(int argc, char* argv[]) {
  // Reading the system's font configuration is the longest single step before the first window
  // can be laid out; it runs on another processor while Qt connects to the display. Qt finds it
  // done when the first window asks for its font.
  std::thread font_configuration([] { FcInit(); });
  QApplication qt_application(argc, argv);
  quillnet::ui::Application application;
  font_configuration.join();
  quillnet::ui::Windows windows;
  quillnet::ui::CreateMainWindow(application, windows);
  return application.Run([&] { quillnet::ui::CreateOtherWindows(application, windows); });
}
