/*
 * Checks the running application against its list of windows: which windows exist, what opens
 * them, how the event loop ends, and how errors raised in handlers reach the user. The tests share
 * the fixture's `application_` and `windows_`, and read message boxes back through `BoxCount` and
 * `LastBox`. Anything that must happen while a loop is running is queued as a zero-delay timer
 * before the blocking call, so the timer has to be set up first. A small window defined here
 * exercises the wiring of handlers without depending on the program's own forms.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/io_error.h"
#include "core/version.h"
#include "forms/about_window.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "forms/online_help_window.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

using ApplicationTest = UiTest;

// The windows the program creates are the list's, in its order, under its names and captions.
TEST_F(ApplicationTest, CreatesTheListedWindowsInOrderAllHidden) {
  const std::vector<WindowEntry>& listed = ListedWindows();
  const std::vector<Form*> created = application_->Forms();
  // Stops the test on a mismatch, because the loop below indexes both vectors with the same `i`.
  ASSERT_EQ(created.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(listed[i].object_name);
    EXPECT_EQ(created[i], listed[i].get(windows_));
    EXPECT_EQ(created[i]->objectName(), QString::fromLatin1(listed[i].object_name));
    EXPECT_EQ(created[i]->windowTitle(), QString::fromLatin1(listed[i].caption));
    // Compares addresses, not contents: the window has to refer to the very table the list
    // returns, so an equal copy would fail.
    EXPECT_EQ(&created[i]->LayoutTable(), &listed[i].layout());
    EXPECT_FALSE(created[i]->isVisible());
  }
  EXPECT_EQ(application_->MainForm(), windows_.Get<MainWindow>());
  EXPECT_EQ(listed.front().opener.window, nullptr);
}

// The listed window that opens in front when `use` runs, closed again; nullptr when none does.
const WindowEntry* WindowOpenedBy(const Windows& windows, const std::function<void()>& use) {
  // The timer is queued before `use` runs because a modal window may hold `use` in a nested event
  // loop until it is closed. The timer fires inside that loop, notes the window and closes it,
  // which lets `use` return.
  QWidget* opened = nullptr;
  QTimer::singleShot(0, [&opened] {
    opened = QApplication::activeModalWidget();
    if (opened != nullptr) opened->close();
  });
  use();
  // When `use` returns without running a loop, the timer is still pending and holds a reference to
  // `opened`. Running it here lets it fire while that local still exists.
  QCoreApplication::processEvents();
  if (opened == nullptr) return nullptr;
  for (const WindowEntry& entry : ListedWindows()) {
    if (entry.get(windows) == opened) return &entry;
  }
  ADD_FAILURE() << opened->objectName().toStdString() << " opened, a window not in the list";
  return nullptr;
}

// Throws rather than returning null, so callers can use the result without a check.
Form* ListedWindowNamed(const Windows& windows, const char* object_name) {
  for (const WindowEntry& entry : ListedWindows()) {
    // The `string_view` makes this a comparison of characters; two `const char*` would be compared
    // by address.
    if (std::string_view(entry.object_name) == object_name) return entry.get(windows);
  }
  throw std::logic_error(std::string("no listed window is named ") + object_name);
}

// Each window opens, in front, from the control the list says opens it.
TEST_F(ApplicationTest, EachListedWindowOpensFromItsOpener) {
  WriteFileBytes("QUILLNET.DOC", "the guide\n");
  for (const WindowEntry& entry : ListedWindows()) {
    // An entry with no opener has nothing to click, as with the first entry in the list.
    if (entry.opener.window == nullptr) continue;
    SCOPED_TRACE(entry.object_name);
    Form* opener = ListedWindowNamed(windows_, entry.opener.window);
    const QString control = QString::fromLatin1(entry.opener.control);
    const std::function<void()> use = [opener, &control, &entry] {
      // The list gives just a name for the control, so a push button of that name is tried first,
      // and a menu item is assumed when there is none.
      if (auto* button = opener->findChild<QPushButton*>(control)) {
        button->click();
      } else {
        opener->MenuItem(entry.opener.control)->trigger();
      }
    };
    const WindowEntry* opened = WindowOpenedBy(windows_, use);
    EXPECT_STREQ(opened == nullptr ? "nothing" : opened->object_name, entry.object_name);
  }
  EXPECT_EQ(BoxCount(), 0u);
}

// No window can be opened that the list lacks: every window made with the others is listed, and
// every menu item that opens a window opens the one the list says it opens.
TEST_F(ApplicationTest, EveryWindowTheProgramCanOpenIsListed) {
  std::set<const QWidget*> listed;
  for (const WindowEntry& entry : ListedWindows()) listed.insert(entry.get(windows_));
  for (const QWidget* top : QApplication::topLevelWidgets()) {
    // Qt's top-level widgets can include ones that are not forms, such as popup menus, so those
    // are passed over.
    if (dynamic_cast<const Form*>(top) != nullptr) {
      EXPECT_TRUE(listed.contains(top)) << top->objectName().toStdString() << " is not listed";
    }
  }
  for (const WindowEntry& entry : ListedWindows()) {
    Form* window = entry.get(windows_);
    const std::vector<MenuEntry>& menu = window->LayoutTable().menu;
    for (const MenuEntry& item : menu) {
      // An item that another entry names as its parent is a submenu heading, not a command. In a
      // table with File1 and an Open1 whose parent is File1, File1 is skipped and Open1 is
      // triggered.
      const bool opens_a_menu = std::any_of(
          menu.begin(), menu.end(), [&item](const MenuEntry& e) { return e.parent == item.name; });
      if (opens_a_menu) continue;
      SCOPED_TRACE(item.name);
      const WindowEntry* opened =
          WindowOpenedBy(windows_, [window, &item] { window->MenuItem(item.name)->trigger(); });
      if (opened == nullptr) continue;
      EXPECT_STREQ(opened->opener.window, entry.object_name);
      EXPECT_EQ(opened->opener.control, item.name);
    }
  }
}

// `what` also becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct WayToClose {
  const char* what;
  std::function<void(MainWindow*)> close;
};

void PrintTo(const WayToClose& c, std::ostream* os) { *os << c.what; }

class ClosingTest : public UiTest, public ::testing::WithParamInterface<WayToClose> {};

TEST_P(ClosingTest, ClosingTheMainWindowEndsTheEventLoop) {
  MainWindow* main = windows_.Get<MainWindow>();
  bool shown_while_running = false;
  QTimer::singleShot(0, main, [&] {
    shown_while_running = main->isVisible();
    GetParam().close(main);
  });
  // `Run` blocks until the loop ends, so a way of closing that failed to end it would hang here
  // rather than fail an expectation.
  EXPECT_EQ(application_->Run(), 0);
  EXPECT_TRUE(shown_while_running);
  EXPECT_FALSE(main->isVisible());
}

TEST_F(ApplicationTest, WorkLeftForAfterTheFirstPaintRunsOnceWithTheMainWindowOnScreen) {
  MainWindow* main = windows_.Get<MainWindow>();
  int runs = 0;
  bool shown_when_run = false;
  const auto once_painted = [&] {
    ++runs;
    shown_when_run = main->isVisible();
    main->update();  // a second paint must not run it again
    // The delay leaves the loop running long enough for the requested repaint, so a second call
    // would show up in `runs` before the window closes.
    QTimer::singleShot(50, main, [main] { main->close(); });
  };
  EXPECT_EQ(application_->Run(once_painted), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(shown_when_run);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingTest,
    ::testing::Values(WayToClose{"exit_menu",
                                 [](MainWindow* main) { main->MenuItem("Exit1")->trigger(); }},
                      WayToClose{"window_close_box", [](MainWindow* main) { main->close(); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ApplicationTest, ClosingADialogDoesNotEndTheProgram) {
  MainWindow* main = windows_.Get<MainWindow>();
  bool still_running = false;
  QTimer::singleShot(0, main, [&] {
    windows_.Get<AboutWindow>()->show();
    Button(windows_.Get<AboutWindow>(), "Button1")->click();
    // The check waits for a later pass of the loop. If closing the dialog had ended the loop, this
    // timer would not run and `still_running` would stay false.
    QTimer::singleShot(0, main, [&] {
      still_running = main->isVisible();
      main->Close();
    });
  });
  application_->Run();
  EXPECT_TRUE(still_running);
}

struct RaisedError {
  const char* what;
  std::function<void()> raise;
  const char* shown;
};

void PrintTo(const RaisedError& c, std::ostream* os) { *os << c.what; }

class DefaultErrorBoxTest : public UiTest, public ::testing::WithParamInterface<RaisedError> {};

// An error raised in a handler ends the handler and is shown with a full stop under the
// program's title; the code after it does not run.
TEST_P(DefaultErrorBoxTest, ShowsTheMessageWithAFullStop) {
  bool went_on = false;
  Application::RunHandler([&] {
    GetParam().raise();
    went_on = true;
  });
  EXPECT_FALSE(went_on);
  // An assertion, since the lines below read the last box and need one to exist.
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QString::fromUtf8(GetParam().shown));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Quillnet"));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
}

// The cases cover both sides of the full stop: "out of memory" gains one, while "Done." already
// has its own and is not given a second.
INSTANTIATE_TEST_SUITE_P(
    Errors, DefaultErrorBoxTest,
    ::testing::Values(
        RaisedError{"io_error", [] { throw IoError(IoError::kAccessDenied); },
                    "File access denied."},
        RaisedError{"other_code", [] { throw IoError(7); }, "I/O error 7."},
        RaisedError{"already_stopped", [] { throw Error("Done."); }, "Done."},
        RaisedError{"encoding", [] { throw TextEncodingError("The character \"\u4e2d\" is bad"); },
                    "The character \"\u4e2d\" is bad."},
        RaisedError{"standard", [] { throw std::runtime_error("out of memory"); },
                    "out of memory."}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ApplicationTest, AboutShowsTheVersionOfTheBuild) {
  const QString version = QStringLiteral("Version ") + QString::fromLatin1(kVersion);
  EXPECT_EQ(Find<QLabel>(windows_.Get<AboutWindow>(), "Label3")->text(), version);
  EXPECT_EQ(Find<QLabel>(windows_.Get<AboutWindow>(), "Label5")->text(), version);
}

// The table and the constructor both use these constants, so a control and its handler cannot
// drift apart by name.
constexpr ControlName<QPushButton> kPressButton{"Button1"};
constexpr MenuItemName kOpenItem{"Open1"};

// A window of one button, one label and one menu item, each handler recording its call.
class ClickWindow : public Form {
 public:
  ClickWindow() : Form(Layout()) {
    OnClick(Controls().Get(kPressButton), &ClickWindow::OnPressClicked);
    OnClick(MenuItem(kOpenItem), &ClickWindow::OnOpenChosen);
  }
  // Static because the constructor passes the table to the base class before this object's own
  // members exist.
  static const FormLayout& Layout() {
    using enum ControlKind;
    static const FormLayout layout{
        .name = "Clicks",
        .caption = "Clicks",
        .client_width = 200,
        .client_height = 40,
        .main_window = false,
        .controls = {Control(kPressButton, "Press").At(8, 8).Size(75, 25),
                     Control(Label, "Label1", "Caption").At(100, 8)},
        .menu = {{"File1", "File", ""}, {kOpenItem.name, "Open", "File1"}},
    };
    return layout;
  }
  void OnPressClicked() { calls += "button "; }
  void OnOpenChosen() {
    // Recorded before the throw, so the test can tell that the handler ran as well as that its
    // error was shown.
    calls += "menu ";
    throw IoError(IoError::kFileNotFound);
  }
  std::string calls;
};

TEST_F(ApplicationTest, OnClickConnectsAButtonOrMenuItemOfTheTable) {
  ClickWindow window;
  Button(&window, "Button1")->click();
  window.MenuItem("Open1")->trigger();
  EXPECT_EQ(window.calls, "button menu ");
  // The handler's error went to the default error box.
  EXPECT_EQ(LastBox().text, QStringLiteral("File not found."));
  // A name the table lacks, or gives to a control of another kind, is a programming error.
  for (const char* name : {"Label1", "Open1", ""}) {
    EXPECT_THROW(window.Controls().Get(ControlName<QPushButton>{name}), std::logic_error) << name;
  }
  for (const char* name : {"Button1", "File2", ""}) {
    // "Button1" is in the table but as a control, and "File2" is not there at all, though "File1"
    // is.
    EXPECT_THROW(window.MenuItem(MenuItemName{name}), std::logic_error) << name;
  }
}

TEST_F(ApplicationTest, TheProgramGoesOnAfterAnErrorBox) {
  windows_.Get<LoadAccountWindow>()->show();
  windows_.Get<LoadAccountWindow>()->ScreenNameBox()->SetText("nobody");
  QTimer::singleShot(0, windows_.Get<MainWindow>(), [&] {
    Button(windows_.Get<LoadAccountWindow>(), "Button1")->click();
    // Closing from a second timer means the loop has to keep turning after the failed click; `Run`
    // then returns 0 in the ordinary way.
    QTimer::singleShot(0, windows_.Get<MainWindow>(), [&] { windows_.Get<MainWindow>()->Close(); });
  });
  EXPECT_EQ(application_->Run(), 0);
  EXPECT_EQ(LastBox().text, QStringLiteral("File not found."));
}

}  // namespace
}  // namespace quillnet::ui::testing
