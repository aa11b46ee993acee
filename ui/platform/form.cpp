#include "platform/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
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
  const Qt::WindowFlags common = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                 Qt::MSWindowsFixedSizeDialogHint;
  if (layout.main_window) return Qt::Window | common | Qt::WindowMinimizeButtonHint;
  return Qt::Dialog | common;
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
  stack->setSizeConstraint(QLayout::SetFixedSize);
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
  client_->setFixedSize(layout.client_width, layout.client_height);
  stack->addWidget(client_);
  controls_ = BuildControls(client_, layout.controls);
  for (const ControlRow& row : layout.controls) {
    if (!row.closes_window) continue;
    auto* button = qobject_cast<QAbstractButton*>(controls_.Find(row.name));
    if (button == nullptr) throw std::logic_error("only a button closes a window: " + row.name);
    connect(button, &QAbstractButton::clicked, this, &Form::Close);
  }
}

void Form::ShowModal() {
  MakeTransientForOpener(this);
  exec();
}

// The window that opens a modal one: the modal window in front, else the active window, else the
// main window. On Wayland a window without a transient parent is a toplevel of its own, which a
// click on the blocked window would raise over it.
void MakeTransientForOpener(QWidget* window) {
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
  if (opener == nullptr) return;
  opener = opener->window();
  window->winId();  // makes the native window, so that it can be given its parent
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(opener->windowHandle());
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

void Form::Connect(std::string_view name, std::function<void()> handler) {
  auto run = [handler = std::move(handler)] { Application::RunHandler(handler); };
  if (auto* button = qobject_cast<QAbstractButton*>(controls_.Find(name))) {
    connect(button, &QAbstractButton::clicked, this, std::move(run));
    return;
  }
  // Not a button: a menu item of that name, or a programming error that MenuItem reports.
  connect(MenuItem(name), &QAction::triggered, this, std::move(run));
}

void Form::keyPressEvent(QKeyEvent* event) {
  // Escape does not close a window here; only its own buttons and its border's close box do.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  // Return and Enter press the button that has the focus; in a box they press nothing, as no
  // window has a default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) {
      button->click();
      event->accept();
      return;
    }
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
  QDialog::showEvent(event);
}

void Form::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  adjustSize();
  // move() places the outer corner of the border, so the border is counted in.
  const QSize border = frameGeometry().size() - geometry().size();
  QRect frame(QPoint(0, 0), size() + border);
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

}  // namespace quillnet::ui
