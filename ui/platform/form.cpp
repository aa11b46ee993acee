#include "platform/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/accessibility.h"
#include "platform/application.h"
#include "platform/control_builder.h"
#include "platform/look.h"
#include "platform/memo.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

Qt::WindowFlags FlagsFor(const FormLayout& layout) {
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (!layout.Grows()) flags |= Qt::MSWindowsFixedSizeDialogHint;
  if (!layout.main_window) return Qt::Dialog | flags;
  flags |= Qt::WindowMinimizeButtonHint;
  if (layout.Grows()) flags |= Qt::WindowMaximizeButtonHint;
  return Qt::Window | flags;
}

bool IsReturn(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The keys held with a key, less the keypad's, which only says where Enter was.
Qt::KeyboardModifiers HeldWith(const QKeyEvent* event) {
  return event->modifiers() & ~Qt::KeypadModifier;
}

}  // namespace

Form::Form(const FormLayout& layout)
    : QDialog(nullptr, FlagsFor(layout)), layout_(layout), client_(new QWidget(this)) {
  // Screen readers name a window by its caption.
  setObjectName(QString::fromStdString(layout.name));
  if (layout.main_window) setProperty(kMainWindowProperty, true);
  setWindowTitle(ToDisplay(layout.caption));
  // The window keeps the design's font whatever font the desktop theme gives the application.
  setFont(FormFont());
  setModal(false);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // A window that grows is no smaller than its table, and its client area takes what it grows by.
  stack->setSizeConstraint(layout.Grows() ? QLayout::SetMinimumSize : QLayout::SetFixedSize);
  if (!layout.menu.empty()) {
    auto* bar = new QMenuBar(this);
    menu_items_ = BuildMenu(bar, layout.menu);
    // F10 selects the first menu just as a press of Alt alone does, without opening it.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
      QCoreApplication::sendEvent(this, &press);
      QCoreApplication::sendEvent(this, &release);
    });
    stack->setMenuBar(bar);
  }
  if (layout.Grows()) {
    client_->setMinimumSize(layout.client_width, layout.client_height);
    client_->resize(layout.client_width, layout.client_height);
    client_->installEventFilter(this);
  } else {
    client_->setFixedSize(layout.client_width, layout.client_height);
  }
  stack->addWidget(client_);
  controls_ = BuildControls(client_, layout.controls);
  for (const ControlRow& row : layout.controls) {
    if (!row.closes_window) continue;
    auto* button = qobject_cast<QAbstractButton*>(controls_.Find(row.name));
    if (button == nullptr) throw std::logic_error("only a button closes a window: " + row.name);
    connect(button, &QAbstractButton::clicked, this, &Form::Close);
    escape_button_ = button;
  }
  TakeKeys();
}

void Form::TakeKeys() {
  for (const ControlRow& row : layout_.controls) {
    if (row.default_button)
      default_button_ = qobject_cast<QAbstractButton*>(controls_.Find(row.name));
    if (!row.ctrl_return_presses.empty()) {
      ctrl_return_buttons_[controls_.Find(row.name)] =
          qobject_cast<QAbstractButton*>(controls_.Find(row.ctrl_return_presses));
    }
  }
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    FollowClientSize(layout_, client_, controls_);
  }
  return QDialog::eventFilter(watched, event);
}

void Form::ShowModal() {
  const QPointer<QWidget> opener = MakeTransientForOpener(this);
  exec();
  // The window that opened this one is active again, with the focus where it left it, even where
  // no window manager sees to it.
  if (opener && opener->isVisible()) opener->activateWindow();
}

// The window that opens a modal one: the modal window in front, else the active window, else the
// main window. On Wayland a window without a transient parent is a toplevel of its own, which a
// click on the blocked window would raise over it.
QWidget* MakeTransientForOpener(QWidget* window) {
  const auto fits = [window](QWidget* opener) {
    return opener != nullptr && opener->window() != window && opener->isVisible();
  };
  QWidget* opener = QApplication::activeModalWidget();
  if (!fits(opener)) opener = QApplication::activeWindow();
  if (!fits(opener)) {
    opener = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (fits(top) && top->property(kMainWindowProperty).toBool()) opener = top;
    }
  }
  if (opener == nullptr) return nullptr;
  opener = opener->window();
  window->winId();  // makes the native window, so that it can be given its parent
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(opener->windowHandle());
  return opener;
}

void Form::Close() { close(); }

void Form::AppendAndShowNow(Memo& box, std::string_view bytes) {
  box.SetText(box.Text() + std::string(bytes));
  // The latest bytes stay in sight when the text runs past the box's one line.
  box.MoveCaretToEnd();
  box.repaint();
}

void Form::RunAside(const std::function<void()>& work) {
  if (busy_) throw std::logic_error("the window is already running work aside");
  // The window is given back as it was however this ends, a thread that cannot start included.
  struct Busy {
    Form& form;
    QPointer<QWidget> focused;
    explicit Busy(Form& f) : form(f), focused(f.focusWidget()) {
      form.busy_ = true;
      form.client_->setEnabled(false);
      form.setCursor(Qt::BusyCursor);
    }
    ~Busy() {
      form.unsetCursor();
      form.client_->setEnabled(true);
      if (focused) focused->setFocus();
      form.busy_ = false;
    }
  } busy(*this);

  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The loop ends when the work is done, or earlier when the whole program is told to end; the
  // work is waited for either way.
  loop.exec();
  worker.join();
  if (error) std::rethrow_exception(error);
}

QAction* Form::MenuItem(std::string_view name) const {
  const auto found = menu_items_.find(name);
  if (found == menu_items_.end()) {
    throw std::logic_error("the menu has no item " + std::string(name));
  }
  return found->second;
}

void Form::ConnectButton(QAbstractButton* button, std::function<void()> handler) {
  connect(button, &QAbstractButton::clicked, this,
          [handler = std::move(handler)] { Application::RunHandler(handler); });
}

void Form::ConnectItem(QAction* item, std::function<void()> handler) {
  connect(item, &QAction::triggered, this,
          [handler = std::move(handler)] { Application::RunHandler(handler); });
}

void Form::keyPressEvent(QKeyEvent* event) {
  // Escape presses the button that closes the window, as its Cancel (or OK where it has none);
  // a window without one, the main window, stays. A disabled button presses nothing, so a window
  // running work aside stays too.
  if (event->key() == Qt::Key_Escape && HeldWith(event) == Qt::NoModifier) {
    if (escape_button_ != nullptr) escape_button_->click();
    event->accept();
    return;
  }
  if (IsReturn(event)) {
    // The boxes take Return and Ctrl+Return themselves where they start a new line with it; what
    // comes here is never left to QDialog, which would press its default button from any control.
    QWidget* focused = focusWidget();
    QAbstractButton* pressed = nullptr;
    if (HeldWith(event) == Qt::ControlModifier) {
      const auto found = ctrl_return_buttons_.find(focused);
      if (found != ctrl_return_buttons_.end()) pressed = found->second;
    } else if (HeldWith(event) == Qt::NoModifier) {
      if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
        pressed = button;
      } else if (qobject_cast<QLineEdit*>(focused) != nullptr) {
        pressed = default_button_;
      }
    }
    if (pressed != nullptr) pressed->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Form::closeEvent(QCloseEvent* event) {
  // A window running work aside stays until the work is done and its outcome shown.
  if (busy_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void Form::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) CentreOnScreen();
  shown_before_ = true;
  QDialog::showEvent(event);
}

void Form::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // A window that grows opens at its table's size, and keeps the size the user gave it after.
  if (!layout_.Grows() || !shown_before_) adjustSize();
  // move() places the outer corner of the border, so the border is counted in.
  const QSize border = frameGeometry().size() - geometry().size();
  QRect frame(QPoint(0, 0), size() + border);
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

}  // namespace quillnet::ui
