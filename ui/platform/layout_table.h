#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/look.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace quillnet::ui {

class Edit;
class Memo;

enum class ControlKind {
  Memo,           // multi-line text box
  Edit,           // one-line text box
  Button,         // push button
  Label,          // text that sizes itself to its caption
  GroupBox,       // captioned frame around other controls
  Panel,          // raised panel around other controls
  BorderedPanel,  // panel drawn with a single-line border
  Image,          // the banner picture
};

// The name of a control of a layout table, with the class of the widget it is built as. The row
// that makes the control and the window's member that holds it are both written with the same
// constant, so that a misspelt name is an unknown identifier rather than a control missing when
// the window is built:
//   constexpr ControlName<QPushButton> kLoadButton{"Button1"};
//   Control(kLoadButton, "Load Account").At(104, 152).Size(99, 25)    // its row
//   load_button_(Controls().Get(kLoadButton))                         // the member
// The string is the design's name, which stays the widget's object name.
template <class Widget>
struct ControlName {
  const char* name;
};

// The name of an item (or menu) of a window's menu table, used as ControlName is.
struct MenuItemName {
  const char* name;
};

// The kind of control a widget class is built from.
template <class Widget>
constexpr ControlKind KindOf() {
  if constexpr (std::is_same_v<Widget, Memo>) {
    return ControlKind::Memo;
  } else if constexpr (std::is_same_v<Widget, Edit>) {
    return ControlKind::Edit;
  } else if constexpr (std::is_same_v<Widget, QPushButton>) {
    return ControlKind::Button;
  } else if constexpr (std::is_same_v<Widget, QGroupBox>) {
    return ControlKind::GroupBox;
  } else {
    static_assert(std::is_same_v<Widget, QLabel>, "no kind of control is built as this class");
    return ControlKind::Label;
  }
}

// How a control follows a window that the user makes larger than its layout's size: each of its
// edges moves by that share of the extra width (left, right) or height (top, bottom) of the
// control it lies in, or of the client area. No shares keep it where the table puts it, at its
// size; {.right = 1} widens it with its window; {.left = 1, .right = 1} moves it with the right
// edge; two boxes one above the other share the extra height with {.bottom = 0.5} and
// {.top = 0.5, .bottom = 1}. A share is from 0 to 1, an edge never moves less than the one
// before it (a control never shrinks), and a label, which sizes itself, only moves.
struct Follow {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  bool operator==(const Follow&) const = default;
};

// One control of a window: a row of the window's layout table, written as
//   Control(ControlKind::Memo, "InputBox", "InputBox").At(8, 224).Size(273, 33)
// Positions are left, top in pixels within the parent; sizes are width by height. A label
// sizes itself to its caption and needs no size.
struct ControlRow {
  std::string name;  // the control's name; an unnamed control is referred to as "#row"
  ControlKind kind = ControlKind::Label;
  std::string text;    // caption or initial text, single-byte text
  std::string parent;  // the control it lies in; empty for the window itself
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool read_only = false;
  bool vertical_scroll_bar = false;
  bool closes_window = false;       // a button that closes its window and does nothing else
  bool default_button = false;      // the button that Return in a one-line box presses
  std::string ctrl_return_presses;  // the button that Ctrl+Return in this box presses
  Follow follow;
  Colour colour = Colour::Default;
  bool bold = false;
  bool underline = false;
  int font_pixel_size = 0;  // 0 for the window's font size
  // Screen readers: a label names the box beside it (its buddy); a box with no caption of its
  // own is given a short name. Everything else is read by its caption or text.
  std::string names;
  std::string spoken_name;

  ControlRow& In(std::string container) {
    parent = std::move(container);
    return *this;
  }
  template <class Widget>
  ControlRow& In(ControlName<Widget> container) {
    return In(std::string(container.name));
  }
  ControlRow& At(int x, int y) {
    left = x;
    top = y;
    return *this;
  }
  ControlRow& Size(int w, int h) {
    width = w;
    height = h;
    return *this;
  }
  ControlRow& ReadOnly() {
    read_only = true;
    return *this;
  }
  ControlRow& ScrollBar() {
    vertical_scroll_bar = true;
    return *this;
  }
  // This button closes its window and does nothing else; it needs no handler. Escape presses
  // the last such button of the table (Cancel, or OK where there is no Cancel).
  ControlRow& ClosesWindow() {
    closes_window = true;
    return *this;
  }
  // This button is the window's default: Return in any of its one-line boxes presses it, and it
  // is drawn as the default. A window has at most one.
  ControlRow& Default() {
    default_button = true;
    return *this;
  }
  // Ctrl+Return (or Ctrl+Enter) in this box presses `button`, as Return presses a default
  // button in a one-line box; Return alone still starts a new line.
  ControlRow& CtrlReturnPresses(ControlName<QPushButton> button) {
    ctrl_return_presses = button.name;
    return *this;
  }
  // How this control follows a window made larger than its layout (see Follow).
  ControlRow& Follows(Follow edges) {
    follow = edges;
    return *this;
  }
  ControlRow& Coloured(Colour c) {
    colour = c;
    return *this;
  }
  ControlRow& Bold() {
    bold = true;
    return *this;
  }
  ControlRow& Underlined() {
    underline = true;
    return *this;
  }
  ControlRow& PixelSize(int pixels) {
    font_pixel_size = pixels;
    return *this;
  }
  // This label is the caption of `box`.
  template <class Widget>
  ControlRow& Names(ControlName<Widget> box) {
    names = box.name;
    return *this;
  }
  // The name a screen reader gives this box, which has no caption of its own.
  ControlRow& Spoken(std::string name) {
    spoken_name = std::move(name);
    return *this;
  }
};

inline ControlRow Control(ControlKind kind, std::string name, std::string text = {}) {
  ControlRow row;
  row.kind = kind;
  row.name = std::move(name);
  row.text = std::move(text);
  return row;
}

// A row of a control that code reaches by its name: its kind follows from the widget's class.
template <class Widget>
ControlRow Control(ControlName<Widget> name, std::string text = {}) {
  return Control(KindOf<Widget>(), name.name, std::move(text));
}

// One entry of a window's menu bar. An entry that other entries name as their parent is a menu
// of its own; the others are items that run a handler. A checkable item shows a check mark that
// each choice of it turns on or off; it starts unchecked.
struct MenuEntry {
  std::string name;
  std::string caption;
  std::string parent;  // empty for a menu on the menu bar
  bool checkable = false;
  // A letter of the caption, its access key: Alt and the letter open a menu of the menu bar, and
  // the letter alone chooses an entry of an open menu. It is underlined while Alt is held and
  // while the menus are used from the keyboard. Unique among the entries of one menu.
  char access_key = 0;
};

// A window: its caption, the size of its client area and its controls in tab order.
struct FormLayout {
  std::string name;
  std::string caption;
  int client_width = 0;
  int client_height = 0;
  bool main_window = false;
  std::vector<ControlRow> controls;
  std::vector<MenuEntry> menu;

  // A window with a control that follows its edges can be made larger than its client size, and
  // no smaller; any other keeps its size.
  bool Grows() const {
    for (const ControlRow& row : controls) {
      if (row.follow != Follow{}) return true;
    }
    return false;
  }
};

}  // namespace quillnet::ui
