/*
 * Creates the program's windows from the compile-time WindowList and describes them in a run-time
 * table. Each window's pointer goes into the slot of the shared Windows that has its index in the
 * list. The main window, at index 0, is created first and the others follow in list order.
 */
#include "forms/windows.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "forms/about_window.h"
#include "forms/add_entry_window.h"
#include "forms/create_account_window.h"
#include "forms/guide_window.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "forms/online_help_window.h"
#include "forms/view_address_book_window.h"
#include "platform/application.h"

namespace quillnet::ui {
namespace {

template <std::size_t index>
void Create(Application& application, Windows& windows) {
  using Window = std::remove_pointer_t<std::tuple_element_t<index, WindowList>>;
  // A reference to the slot, which is filled only once the constructor has returned. A constructor
  // given the Windows may keep it, but cannot yet find its own window there.
  Window*& made = std::get<index>(windows.all);
  if constexpr (std::is_constructible_v<Window, const Windows&>) {
    made = application.CreateForm<Window>(std::as_const(windows));
  } else {
    made = application.CreateForm<Window>();
  }
}

template <std::size_t... index>
void CreateAfterTheMain(Application& application, Windows& windows,
                        std::index_sequence<index...> /*unused*/) {
  (Create<index + 1>(application, windows), ...);
}

// The getter captures nothing and reads the slot when called, so the table can be built before the
// windows exist.
template <class Window>
WindowEntry EntryOf(const Listed<Window>& listed) {
  return {
      .object_name = listed.object_name,
      .caption = listed.caption,
      .picture = listed.picture,
      .opener = listed.opener,
      .get = [](const Windows& windows) -> Form* { return windows.Get<Window>(); },
      .layout = &Window::Layout,
  };
}

}  // namespace

const std::vector<WindowEntry>& ListedWindows() {
  static const std::vector<WindowEntry> entries =
      std::apply([](const auto&... listed) { return std::vector<WindowEntry>{EntryOf(listed)...}; },
                 kWindowList);
  return entries;
}

void CreateMainWindow(Application& application, Windows& windows) {
  Create<0>(application, windows);
}

void CreateOtherWindows(Application& application, Windows& windows) {
  // With three windows in the list the sequence is 0, 1, and the added one makes that Create<1>,
  // then Create<2>.
  CreateAfterTheMain(application, windows,
                     std::make_index_sequence<std::tuple_size_v<WindowList> - 1>{});
}

void CreateWindows(Application& application, Windows& windows) {
  CreateMainWindow(application, windows);
  CreateOtherWindows(application, windows);
}

}  // namespace quillnet::ui
