#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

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

TEST_F(ApplicationTest, CreatesTheSevenWindowsInOrderAllHidden) {
  QStringList created;
  for (Form* form : application_->Forms()) {
    created << form->objectName() + QLatin1Char(':') + form->windowTitle();
    EXPECT_FALSE(form->isVisible());
  }
  EXPECT_EQ(created.join(QLatin1Char(' ')),
            QStringLiteral("Form1:Quillnet Form2:Add Account Form3:Load Account "
                           "Form4:About Quillnet Form5:View Address Book Form6:Add Entry "
                           "Form7:Online Help"));
  EXPECT_EQ(application_->MainForm(), windows_.Get<MainWindow>());
}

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
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QString::fromUtf8(GetParam().shown));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Quillnet"));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
}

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

constexpr ControlName<QPushButton> kPressButton{"Button1"};
constexpr MenuItemName kOpenItem{"Open1"};

// A window of one button, one label and one menu item, each handler recording its call.
class ClickWindow : public Form {
 public:
  ClickWindow() : Form(Layout()) {
    OnClick(Controls().Get(kPressButton), &ClickWindow::OnPressClicked);
    OnClick(MenuItem(kOpenItem), &ClickWindow::OnOpenChosen);
  }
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
    EXPECT_THROW(window.MenuItem(MenuItemName{name}), std::logic_error) << name;
  }
}

TEST_F(ApplicationTest, TheProgramGoesOnAfterAnErrorBox) {
  windows_.Get<LoadAccountWindow>()->show();
  windows_.Get<LoadAccountWindow>()->ScreenNameBox()->SetText("nobody");
  QTimer::singleShot(0, windows_.Get<MainWindow>(), [&] {
    Button(windows_.Get<LoadAccountWindow>(), "Button1")->click();
    QTimer::singleShot(0, windows_.Get<MainWindow>(), [&] { windows_.Get<MainWindow>()->Close(); });
  });
  EXPECT_EQ(application_->Run(), 0);
  EXPECT_EQ(LastBox().text, QStringLiteral("File not found."));
}

}  // namespace
}  // namespace quillnet::ui::testing
