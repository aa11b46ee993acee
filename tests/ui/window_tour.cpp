// Shows the program's windows one after another on the platform Qt is given, for a check that
// takes pictures of a real display (scripts/test.d/wayland.sh): the main window, a message box
// over it, then each other window of the list of windows, modal in front of the main window, each
// by the name of its picture. The message box comes first, while the main window is the only
// window shown and the active one. It prints "showing NAME" once a window is up, and goes on to
// the next at each line read from its standard input; after the last it prints "done" and ends.
// With --list it prints the names it would show, one a line, and ends. With --windows it prints
// each window of the list and how a user opens and closes it, one a line, and ends (for the
// accessibility check, scripts/test.d/accessibility_check.py): its object name, its caption, the
// caption of the button Escape presses in it, the object name of the window that opens it, "menu"
// or "button", and the captions of what is chosen there: the menus along the way to the item, or
// the button; all separated by tabs, with the fields after the caption empty for the main window.

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "forms/windows.h"
#include "platform/application.h"
#include "platform/form.h"
#include "platform/message_box.h"

namespace {

void Say(const char* what, const char* name = "") {
  std::printf("%s%s%s\n", what, *name != '\0' ? " " : "", name);
  std::fflush(stdout);
}

constexpr char kMessageBox[] = "message-box";

using quillnet::ui::ControlRow;
using quillnet::ui::FormLayout;
using quillnet::ui::ListedWindows;
using quillnet::ui::MenuEntry;
using quillnet::ui::WindowEntry;

const WindowEntry& ListedWindowNamed(const std::string& object_name) {
  for (const WindowEntry& window : ListedWindows()) {
    if (window.object_name == object_name) return window;
  }
  throw std::logic_error("no window " + object_name + " in the list");
}

// The caption of the button Escape presses in a window: its table's last that only closes it.
std::string EscapeCaption(const FormLayout& layout) {
  std::string caption;
  for (const ControlRow& row : layout.controls) {
    if (row.closes_window) caption = row.text;
  }
  return caption;
}

// How `opener` is used to open a window: "button" and the button's caption, or "menu" and the
// captions of the menus along the way to the item, the item's last.
std::vector<std::string> HowToOpen(const FormLayout& opener, const std::string& control) {
  for (const ControlRow& row : opener.controls) {
    if (row.name == control) return {"button", row.text};
  }
  std::vector<std::string> path;
  for (std::string name = control; !name.empty();) {
    const MenuEntry* found = nullptr;
    for (const MenuEntry& entry : opener.menu) {
      if (entry.name == name) found = &entry;
    }
    if (found == nullptr) throw std::logic_error(opener.name + " has no control " + name);
    path.insert(path.begin(), found->caption);
    name = found->parent;
  }
  path.insert(path.begin(), "menu");
  return path;
}

void ListWindows() {
  for (const WindowEntry& window : ListedWindows()) {
    std::vector<std::string> fields = {window.object_name, window.caption};
    if (window.opener.window != nullptr) {
      fields.push_back(EscapeCaption(window.layout()));
      fields.emplace_back(window.opener.window);
      for (std::string& step :
           HowToOpen(ListedWindowNamed(window.opener.window).layout(), window.opener.control)) {
        fields.push_back(std::move(step));
      }
    }
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
    Say(line.c_str());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "--windows") == 0) {
    ListWindows();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    Say(ListedWindows().front().picture);
    Say(kMessageBox);
    for (const WindowEntry& window : ListedWindows()) {
      if (window.opener.window != nullptr) Say(window.picture);
    }
    return 0;
  }
  QApplication qt_application(argc, argv);
  quillnet::ui::Application application;
  quillnet::ui::Windows forms;
  quillnet::ui::CreateWindows(application, forms);

  // Each step opens a window and returns when it is closed.
  std::vector<std::pair<const char*, std::function<void()>>> steps;
  steps.emplace_back(kMessageBox, [] {
    quillnet::ui::MessageBox::Show(QStringLiteral("A message box over the main window."),
                                   QStringLiteral("Quillnet"));
  });
  for (const WindowEntry& window : ListedWindows()) {
    if (window.opener.window == nullptr) continue;  // the main window, shown first
    steps.emplace_back(window.picture, [form = window.get(forms)] { form->ShowModal(); });
  }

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

  ListedWindows().front().get(forms)->show();
  announce(ListedWindows().front().picture);
  return QApplication::exec();
}
