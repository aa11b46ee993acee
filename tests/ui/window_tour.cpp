// Shows the program's windows one after another on the platform Qt is given, for a check that
// takes pictures of a real display (scripts/test.d/wayland.sh): the main window, then each other
// window opened from it as the program opens it (modal, in front of the main window), then a
// message box. It prints "showing NAME" once a window is up, and goes on to the next at each
// line read from its standard input; after the last it prints "done" and ends.

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "forms/about_window.h"
#include "forms/add_entry_window.h"
#include "forms/create_account_window.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "forms/online_help_window.h"
#include "forms/view_address_book_window.h"
#include "forms/windows.h"
#include "platform/application.h"
#include "platform/form.h"
#include "platform/message_box.h"

namespace {

void Say(const char* what, const char* name = "") {
  std::printf("%s%s%s\n", what, *name != '\0' ? " " : "", name);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication qt_application(argc, argv);
  quillnet::ui::Application application;
  quillnet::ui::Windows forms;
  quillnet::ui::CreateWindows(application, forms);

  // Each step opens a window and returns when it is closed.
  std::vector<std::pair<const char*, std::function<void()>>> steps;
  const std::pair<quillnet::ui::Form*, const char*> windows[] = {
      {forms.Get<quillnet::ui::CreateAccountWindow>(), "add-account"},
      {forms.Get<quillnet::ui::LoadAccountWindow>(), "load-account"},
      {forms.Get<quillnet::ui::AboutWindow>(), "about"},
      {forms.Get<quillnet::ui::ViewAddressBookWindow>(), "view-address-book"},
      {forms.Get<quillnet::ui::AddEntryWindow>(), "add-entry"},
      {forms.Get<quillnet::ui::OnlineHelpWindow>(), "online-help"},
  };
  for (const auto& [form, name] : windows) {
    steps.emplace_back(name, [form = form] { form->ShowModal(); });
  }
  steps.emplace_back("message-box", [] {
    quillnet::ui::MessageBox::Show(QStringLiteral("A message box over the main window."),
                                   QStringLiteral("Quillnet"));
  });

  std::size_t next = 0;
  // Says a window is up once it has been shown and painted.
  const auto announce = [](const char* name) {
    QTimer::singleShot(300, [name] { Say("showing", name); });
  };
  std::function<void()> run_next = [&] {
    if (next == steps.size()) {
      Say("done");
      QApplication::quit();
      return;
    }
    const auto& [name, open] = steps[next++];
    announce(name);
    open();
    QTimer::singleShot(0, run_next);
  };

  // A line on standard input closes the window in front, or, with only the main window up, opens
  // the first of the others.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  bool started = false;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      input.setEnabled(false);
      QApplication::quit();
      return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    } else if (!started) {
      started = true;
      QTimer::singleShot(0, run_next);
    }
  });

  forms.Get<quillnet::ui::MainWindow>()->show();
  announce("main-window");
  return QApplication::exec();
}
