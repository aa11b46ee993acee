#include "platform/control_builder.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/edit.h"
#include "platform/look.h"
#include "platform/memo.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

constexpr char kBannerResource[] = ":/quillnet/banner.png";

QWidget* MakeMemo(const ControlRow& row, QWidget* parent) {
  auto* memo = new Memo(parent);
  memo->SetInitialText(row.text);
  memo->setReadOnly(row.read_only);
  if (row.vertical_scroll_bar) memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return memo;
}

QWidget* MakeEdit(const ControlRow& row, QWidget* parent) {
  auto* edit = new Edit(parent);
  edit->SetText(row.text);
  edit->setReadOnly(row.read_only);
  return edit;
}

QWidget* MakeButton(const ControlRow& row, QWidget* parent) {
  auto* button = new QPushButton(ToDisplay(row.text), parent);
  // The focus passing over a button does not make it the default; only its row does (Form
  // presses it for Return in a one-line box).
  button->setAutoDefault(false);
  button->setDefault(row.default_button);
  return button;
}

QWidget* MakeLabel(const ControlRow& row, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Without this QLabel guesses the format, and text that looks like markup would be rendered as
  // such.
  label->setTextFormat(Qt::PlainText);
  label->setText(ToDisplay(row.text));
  return label;
}

QWidget* MakeGroupBox(const ControlRow& row, QWidget* parent) {
  auto* group_box = new QGroupBox(ToDisplay(row.text), parent);
  StyleGroupBox(group_box);
  return group_box;
}

QWidget* MakePanel(QWidget* parent, QFrame::Shape shape, QFrame::Shadow shadow) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(shape);
  panel->setFrameShadow(shadow);
  return panel;
}

QWidget* MakeImage(QWidget* parent) {
  auto* image = new QLabel(parent);
  image->setPixmap(QPixmap(QString::fromLatin1(kBannerResource)));
  // The picture is not scaled: its top left corner stays put, and a row of another size cuts it
  // off or leaves space at the right and bottom.
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return image;
}

QWidget* MakeWidget(const ControlRow& row, QWidget* parent) {
  switch (row.kind) {
    case ControlKind::Memo:
      return MakeMemo(row, parent);
    case ControlKind::Edit:
      return MakeEdit(row, parent);
    case ControlKind::Button:
      return MakeButton(row, parent);
    case ControlKind::Label:
      return MakeLabel(row, parent);
    case ControlKind::GroupBox:
      return MakeGroupBox(row, parent);
    case ControlKind::Panel:
      return MakePanel(parent, QFrame::Panel, QFrame::Raised);
    case ControlKind::BorderedPanel:
      return MakePanel(parent, QFrame::Box, QFrame::Plain);
    case ControlKind::Image:
      return MakeImage(parent);
  }
  // Reached only for a kind with no case above. BuildControls uses the result without a test, so a
  // new kind needs its case here.
  return nullptr;
}

// Every control has the whole of its font set, so that no font a desktop theme gives the
// application or a kind of control replaces it.
void ApplyFontAndColour(const ControlRow& row, QWidget* widget) {
  QFont font = FormFont(row.font_pixel_size > 0 ? row.font_pixel_size : kFormFontPixelSize);
  font.setBold(row.bold);
  font.setUnderline(row.underline);
  widget->setFont(font);
  if (row.colour != Colour::Default) ShowInColour(widget, row.colour);
}

void Place(const ControlRow& row, QWidget* widget) {
  if (row.kind == ControlKind::Label) {
    // The size comes from the text and font, so the font must already be set; the row's width and
    // height are ignored for labels.
    widget->adjustSize();
    widget->move(row.left, row.top);
  } else {
    widget->setGeometry(row.left, row.top, row.width, row.height);
  }
}

// An unnamed row gets its index as key, so the row at index 3 becomes "#3" and unnamed rows do not
// collide.
std::string KeyOf(const ControlRow& row, std::size_t index) {
  if (!row.name.empty()) return row.name;
  std::string key = "#";
  key += std::to_string(index);
  return key;
}

// A row that follows its window's edges must keep its control whole: shares from 0 to 1, each
// far edge moving at least as far as the near one, a label (which sizes itself) only moving.
void CheckFollow(const ControlRow& row, std::size_t index) {
  const Follow& f = row.follow;
  const auto share = [](double s) { return s >= 0 && s <= 1; };
  bool sound = share(f.left) && share(f.top) && share(f.right) && share(f.bottom) &&
               f.right >= f.left && f.bottom >= f.top;
  if (row.kind == ControlKind::Label) sound = sound && f.right == f.left && f.bottom == f.top;
  if (!sound) throw std::logic_error("control " + KeyOf(row, index) + " follows its window badly");
}

// The buttons that rows name are buttons of the table; a window has at most one default.
void CheckButtonsNamed(const std::vector<ControlRow>& controls, const ControlSet& built) {
  int defaults = 0;
  for (const ControlRow& row : controls) {
    defaults += row.default_button;
    if (row.default_button && row.kind != ControlKind::Button) {
      throw std::logic_error("only a button is a default: " + row.name);
    }
    if (!row.ctrl_return_presses.empty() &&
        qobject_cast<QPushButton*>(built.Find(row.ctrl_return_presses)) == nullptr) {
      throw std::logic_error("Ctrl+Return in " + row.name + " presses no button " +
                             row.ctrl_return_presses);
    }
  }
  if (defaults > 1) throw std::logic_error("a window has more than one default button");
}

// A label that is a box's caption becomes its buddy: screen readers then name the box by it.
void TieLabelsToTheirBoxes(const std::vector<ControlRow>& controls, const ControlSet& built) {
  for (const ControlRow& row : controls) {
    if (row.names.empty()) continue;
    // The cast gives null both for a missing widget and for one that is not a label, so the test
    // below covers either mistake.
    auto* label = qobject_cast<QLabel*>(built.Find(row.name));
    QWidget* box = built.Find(row.names);
    if (label == nullptr || box == nullptr) {
      throw std::logic_error("label " + row.name + " names no box " + row.names);
    }
    label->setBuddy(box);
  }
}

}  // namespace

ControlSet BuildControls(QWidget* client, const std::vector<ControlRow>& controls) {
  ControlSet built;
  QWidget* previous_in_tab_order = nullptr;
  for (std::size_t index = 0; index < controls.size(); ++index) {
    const ControlRow& row = controls[index];
    QWidget* parent = row.parent.empty() ? client : built.Find(row.parent);
    if (parent == nullptr) {
      throw std::logic_error("control " + KeyOf(row, index) + " lies in unknown " + row.parent);
    }
    CheckFollow(row, index);
    QWidget* widget = MakeWidget(row, parent);
    // The design name is the object name; a screen reader reads what a sighted user reads.
    widget->setObjectName(QString::fromStdString(row.name));
    if (!row.spoken_name.empty()) widget->setAccessibleName(ToDisplay(row.spoken_name));
    ApplyFontAndColour(row, widget);
    Place(row, widget);
    built.Add(KeyOf(row, index), widget);
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previous_in_tab_order != nullptr) QWidget::setTabOrder(previous_in_tab_order, widget);
      previous_in_tab_order = widget;
    }
  }
  TieLabelsToTheirBoxes(controls, built);
  CheckButtonsNamed(controls, built);
  return built;
}

void FollowClientSize(const FormLayout& layout, QWidget* client, const ControlSet& built) {
  // What each container has grown by since it was laid out, containers coming before what lies
  // in them in the table; the client area, named "", holds the rows with no parent.
  std::map<std::string, QSize, std::less<>> grown{
      {"", QSize(std::max(0, client->width() - layout.client_width),
                 std::max(0, client->height() - layout.client_height))}};
  const auto moved = [](int at, double share, int extra) {
    return at + static_cast<int>(std::lround(share * extra));
  };
  for (std::size_t index = 0; index < layout.controls.size(); ++index) {
    const ControlRow& row = layout.controls[index];
    if (row.follow == Follow{}) continue;
    QWidget* widget = built.Find(KeyOf(row, index));
    const auto container = grown.find(row.parent);
    if (widget == nullptr || container == grown.end()) continue;
    const QSize extra = container->second;
    const Follow& f = row.follow;
    const int left = moved(row.left, f.left, extra.width());
    const int top = moved(row.top, f.top, extra.height());
    if (row.kind == ControlKind::Label) {
      widget->move(left, top);
      continue;
    }
    // Each edge is placed on its own, so that two controls whose edges follow by the same share
    // keep the gap between them to the pixel.
    const int right = moved(row.left + row.width, f.right, extra.width());
    const int bottom = moved(row.top + row.height, f.bottom, extra.height());
    widget->setGeometry(left, top, right - left, bottom - top);
    if (!row.name.empty()) {
      grown[row.name] = QSize(right - left - row.width, bottom - top - row.height);
    }
  }
}

}  // namespace quillnet::ui
