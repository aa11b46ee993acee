/*
 * Turns a list of control rows into widgets under a client widget and returns them by key. One
 * pass in row order finds the parent, makes the widget, styles it, places it, records it and links
 * it into the tab order. Parents are looked up among the widgets built so far, so a container's
 * row must come before the rows inside it. A second pass ties captions to their boxes. A row that
 * refers to an unknown name raises a logic_error.
 */
#include "platform/control_builder.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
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
  // Enter in a text box does not press a button.
  button->setAutoDefault(false);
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
  group_box->setStyleSheet(QString::fromLatin1(kGroupBoxStyle));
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
  // A size of zero or less stands for the standard form size.
  QFont font = FormFont(row.font_pixel_size > 0 ? row.font_pixel_size : kFormFontPixelSize);
  font.setBold(row.bold);
  font.setUnderline(row.underline);
  widget->setFont(font);
  if (row.colour != Colour::Default) {
    QPalette palette = widget->palette();
    // WindowText is the role a QLabel draws its text with; a push button uses another, so a colour
    // set on a button's row does not reach its text.
    palette.setColor(QPalette::WindowText, ToQColor(row.colour));
    widget->setPalette(palette);
  }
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
    // Positions are relative to this parent, which also owns the new widget in Qt's way.
    QWidget* parent = row.parent.empty() ? client : built.Find(row.parent);
    if (parent == nullptr) {
      throw std::logic_error("control " + KeyOf(row, index) + " lies in unknown " + row.parent);
    }
    QWidget* widget = MakeWidget(row, parent);
    // The design name is the object name; a screen reader reads what a sighted user reads.
    widget->setObjectName(QString::fromStdString(row.name));
    if (!row.spoken_name.empty()) widget->setAccessibleName(ToDisplay(row.spoken_name));
    ApplyFontAndColour(row, widget);
    Place(row, widget);
    built.Add(KeyOf(row, index), widget);
    // Widgets the Tab key does not stop at are passed over: for a button, a label and a second
    // button, the first button is linked straight to the second.
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previous_in_tab_order != nullptr) QWidget::setTabOrder(previous_in_tab_order, widget);
      previous_in_tab_order = widget;
    }
  }
  // This waits until every row is built because a caption's row may come before that of its box.
  TieLabelsToTheirBoxes(controls, built);
  return built;
}

}  // namespace quillnet::ui
