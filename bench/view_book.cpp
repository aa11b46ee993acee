// "View Book" on the address book of the current folder, as a user does it: "Display Address
// Book" pressed, then events handled until the box holds the book. On the offscreen platform:
//   view_book [--at-once]
// Prints the longest time the window went without handling events, the time until the book was
// in, the characters shown, the caption and the peak resident memory. --at-once shows the book
// as one text in one handler, as the window did before it read a book in pieces, to compare.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/files/address_book.h"
#include "forms/view_address_book_window.h"
#include "platform/single_byte_text.h"

namespace {

long PeakKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const bool at_once = argc > 1 && std::strcmp(argv[1], "--at-once") == 0;
  quillnet::ui::ViewAddressBookWindow window;
  window.show();
  QCoreApplication::processEvents();
  const long before = PeakKib();

  QElapsedTimer total;
  total.start();
  double longest = 0;
  auto step = [&longest](const std::function<void()>& action) {
    QElapsedTimer one;
    one.start();
    action();
    longest = std::max(longest, static_cast<double>(one.nsecsElapsed()) / 1e9);
  };
  if (at_once) {
    step([&window] {
      quillnet::ui::DisplayTextBuilder book;
      quillnet::ReadAddressBook([&book](std::string_view piece) { book.Append(piece); });
      window.BookBox()->SetShownText(book.Finish());
    });
  } else {
    step([&window] { window.findChild<QPushButton*>(QStringLiteral("Button1"))->click(); });
    while (window.Loading()) step([] { QCoreApplication::processEvents(); });
  }
  step([] { QCoreApplication::processEvents(); });  // the box painted with the book
  const double seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;

  std::printf(
      "%s: longest without events %.3f s, book in after %.3f s, %lld characters shown, "
      "caption \"%s\"; peak memory %ld KiB (%ld KiB before the book)\n",
      at_once ? "at once" : "in pieces", longest, seconds,
      static_cast<long long>(window.BookBox()->toPlainText().size()),
      window.windowTitle().toUtf8().constData(), PeakKib(), before);
  return 0;
}
