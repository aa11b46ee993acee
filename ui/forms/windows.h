#pragma once

#include <tuple>

namespace quillnet::ui {

class Application;
class MainWindow;
class CreateAccountWindow;
class LoadAccountWindow;
class AboutWindow;
class ViewAddressBookWindow;
class AddEntryWindow;
class OnlineHelpWindow;

// The program's windows, in the order they are created at start-up, the main window first. A
// window joins the program by its place in this list (and its header in windows.cpp): it is then
// created once, listed by Application::Forms() so that the look, accessibility and screenshot
// checks go over it, and found by its class with Windows::Get.
using WindowList = std::tuple<MainWindow*, CreateAccountWindow*, LoadAccountWindow*, AboutWindow*,
                              ViewAddressBookWindow*, AddEntryWindow*, OnlineHelpWindow*>;

// The windows once created; a window whose constructor takes the Windows can open the others.
struct Windows {
  template <class Window>
  Window* Get() const {
    return std::get<Window*>(all);
  }

  WindowList all{};
};

// Creates every window of the list in its order.
void CreateWindows(Application& application, Windows& windows);
// The same in two steps, so that the main window can be shown before the others are made: first
// the main window, then the others in their order.
void CreateMainWindow(Application& application, Windows& windows);
void CreateOtherWindows(Application& application, Windows& windows);

}  // namespace quillnet::ui
