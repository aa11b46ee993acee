// Shows the address book of the current folder in the "View Address Book" window, as a user does
// with "Display Address Book", waits until the box holds it and prints its own peak resident
// memory in KiB, the number of characters shown and the window's caption. Lets a test measure
// the peak memory of showing a book in a process of its own:
//   view_book_child [SHOWN-LIMIT-BYTES]
// The peak is that of this program alone (VmHWM): the peak that wait4 reports also counts what
// the forking test process held before the exec.
#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <fstream>
#include <string>

#include "forms/view_address_book_window.h"

namespace {

long PeakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  quillnet::ui::ViewAddressBookWindow window;
  if (argc > 1) window.SetShownLimit(std::stoull(argv[1]));
  window.show();
  window.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
  while (window.Loading()) QCoreApplication::processEvents();
  QCoreApplication::processEvents();  // the box painted with the book
  std::printf("%ld %lld %s\n", PeakKib(),
              static_cast<long long>(window.BookBox()->toPlainText().size()),
              window.windowTitle().toUtf8().constData());
  return 0;
}
