#pragma once

#include <tuple>
#include <vector>

namespace quillnet::ui {

class Application;
class Form;
struct FormLayout;
class MainWindow;
class CreateAccountWindow;
class LoadAccountWindow;
class AboutWindow;
class ViewAddressBookWindow;
class AddEntryWindow;
class OnlineHelpWindow;
class GuideWindow;

// How a user opens a window: with the menu item or button `control` (its name in the layout
// table) of the window whose object name is `window`.
struct Opener {
  const char* window = nullptr;
  const char* control = nullptr;
};

// A window of the program, as the list below names it.
template <class Window>
struct Listed {
  using Type = Window;
  const char* object_name;  // the window's name in the design, its object name
  const char* caption;
  const char* picture;  // its pictures in docs/screenshots: NAME.png, and NAME-dark.png
  Opener opener;        // none for the main window, which the program shows at start-up
};

// The program's windows, in the order they are created at start-up, the main window first. A
// window joins the program by its entry here (and its header in windows.cpp): it is then created
// once, found by its class with Windows::Get, and gone over by every check of all the windows
// (their looks, their names, their pictures, the tour of a real display, the user guide).
inline constexpr std::tuple kWindowList{
    Listed<MainWindow>{"Form1", "Quillnet", "main-window", {}},
    Listed<CreateAccountWindow>{"Form2", "Add Account", "add-account", {"Form1", "Delete1"}},
    Listed<LoadAccountWindow>{
        "Form3", "Load Account", "load-account", {"Form1", "EnterNewPersonalData1"}},
    Listed<AboutWindow>{"Form4", "About Quillnet", "about", {"Form1", "About1"}},
    Listed<ViewAddressBookWindow>{
        "Form5", "View Address Book", "view-address-book", {"Form1", "ViewBook1"}},
    Listed<AddEntryWindow>{"Form6", "Add Entry", "add-entry", {"Form1", "AddEntry1"}},
    Listed<OnlineHelpWindow>{"Form7", "Online Help", "online-help", {"Form1", "Contents1"}},
    Listed<GuideWindow>{"GuideWindow", "QUILLNET.DOC", "guide", {"Form7", "ReadGuideButton"}},
};

template <class... Entries>
std::tuple<typename Entries::Type*...> PointersTo(const std::tuple<Entries...>&);
using WindowList = decltype(PointersTo(kWindowList));

// The windows once created; a window whose constructor takes the Windows can open the others.
struct Windows {
  template <class Window>
  Window* Get() const {
    return std::get<Window*>(all);
  }

  WindowList all{};
};

// An entry of the list as code that goes over every window sees it.
struct WindowEntry {
  const char* object_name;
  const char* caption;
  const char* picture;
  Opener opener;
  Form* (*get)(const Windows& windows);
  const FormLayout& (*layout)();
};

// The list's entries in its order.
const std::vector<WindowEntry>& ListedWindows();

// Creates every window of the list in its order.
void CreateWindows(Application& application, Windows& windows);
// The same in two steps, so that the main window can be shown before the others are made: first
// the main window, then the others in their order.
void CreateMainWindow(Application& application, Windows& windows);
void CreateOtherWindows(Application& application, Windows& windows);

}  // namespace quillnet::ui
