#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string_view>

#include "platform/control_set.h"
#include "platform/layout_table.h"
#include "platform/menu_builder.h"

class QAbstractButton;
class QAction;

namespace quillnet::ui {

class Memo;

// A window built from its layout table: a client area under an optional menu bar, centred on the
// screen whenever it is shown. Its size is the table's, and the user cannot change it, unless
// some of its controls follow its edges (FormLayout::Grows): then the user can make it larger,
// and those controls move and grow with it. Closing it only hides it, so its boxes keep their
// texts.
//
// The keyboard: Tab follows the table; Return presses the button that has the focus, and in a
// one-line box the window's default button; Ctrl+Return in a box presses the button its row
// names; Escape presses the window's last button that only closes it, as its Cancel (or OK).
class Form : public QDialog {
 public:
  explicit Form(const FormLayout& layout);

  // Shows the window modally; returns when it is closed.
  void ShowModal();
  // Closes (hides) the window; a modal showing of it returns.
  void Close();

  // Runs `work` on a thread of its own while the window goes on handling its events, and returns
  // once it is done, raising the error it raised. Meanwhile the controls of its client area are
  // disabled and it cannot be closed, so that nothing in it starts a second piece of work. `work`
  // must not touch any window.
  void RunAside(const std::function<void()>& work);

  const FormLayout& LayoutTable() const { return layout_; }
  QWidget* ClientArea() const { return client_; }
  const ControlSet& Controls() const { return controls_; }
  QAction* MenuItem(std::string_view name) const;
  QAction* MenuItem(MenuItemName name) const { return MenuItem(std::string_view(name.name)); }

 protected:
  // Runs the window's member function `handler` when `button` is pressed or the menu item `item`
  // chosen, as in
  //   OnClick(encrypt_button_, &MainWindow::OnEncryptClicked);
  // An error it raises is shown by the application's default error box. A button that only
  // closes its window needs no handler: its row in the layout table says ClosesWindow().
  template <class Window>
  void OnClick(QAbstractButton* button, void (Window::*handler)()) {
    ConnectButton(button, Bound(handler));
  }
  template <class Window>
  void OnClick(QAction* item, void (Window::*handler)()) {
    ConnectItem(item, Bound(handler));
  }

  // Adds `bytes` at the end of a box's text and paints the box at once with its end in sight: the
  // progress of work that keeps the event loop waiting.
  static void AppendAndShowNow(Memo& box, std::string_view bytes);

  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <class Window>
  std::function<void()> Bound(void (Window::*handler)()) {
    return [window = static_cast<Window*>(this), handler] { (window->*handler)(); };
  }
  void ConnectButton(QAbstractButton* button, std::function<void()> handler);
  void ConnectItem(QAction* item, std::function<void()> handler);
  void TakeKeys();
  void CentreOnScreen();

  const FormLayout& layout_;
  QWidget* client_;
  ControlSet controls_;
  MenuItems menu_items_;
  bool busy_ = false;
  bool shown_before_ = false;
  QAbstractButton* default_button_ = nullptr;
  QAbstractButton* escape_button_ = nullptr;
  std::map<const QWidget*, QAbstractButton*> ctrl_return_buttons_;
};

// Makes `window` transient for the window that opens it, so that window managers (Wayland's
// among them) keep it above that window; returns that window, or nullptr when none is in sight.
QWidget* MakeTransientForOpener(QWidget* window);

}  // namespace quillnet::ui
