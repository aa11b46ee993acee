#pragma once

#include <QDialog>
#include <functional>
#include <string_view>

#include "platform/control_set.h"
#include "platform/layout_table.h"
#include "platform/menu_builder.h"

namespace quillnet::ui {

class Memo;

// A window built from its layout table: a client area of fixed size under an optional menu bar,
// a border the user cannot resize, centred on the screen whenever it is shown. Closing it only
// hides it, so its boxes keep their texts.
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

 protected:
  // Runs the window's member function `handler` when the button or menu item of that name in
  // the layout table is pressed or chosen, as in
  //   OnClick("EncryptButton", &MainWindow::OnEncryptClicked);
  // An error it raises is shown by the application's default error box. A button that only
  // closes its window needs no handler: its row in the layout table says ClosesWindow().
  template <class Window>
  void OnClick(std::string_view name, void (Window::*handler)()) {
    Connect(name, [window = static_cast<Window*>(this), handler] { (window->*handler)(); });
  }

  // Adds `bytes` at the end of a box's text and paints the box at once with its end in sight: the
  // progress of work that keeps the event loop waiting.
  static void AppendAndShowNow(Memo& box, std::string_view bytes);

  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Connect(std::string_view name, std::function<void()> handler);
  void CentreOnScreen();

  const FormLayout& layout_;
  QWidget* client_;
  ControlSet controls_;
  MenuItems menu_items_;
  bool busy_ = false;
};

// Makes `window` transient for the window that opens it, so that window managers (Wayland's
// among them) keep it above that window.
void MakeTransientForOpener(QWidget* window);

}  // namespace quillnet::ui
