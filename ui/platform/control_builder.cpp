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

QWidget* MakeMemo(const ControlSpec& spec, QWidget* parent) {
  auto* memo = new Memo(parent);
  memo->SetInitialText(spec.text);
  memo->setReadOnly(spec.read_only);
  if (spec.vertical_scroll_bar) memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return memo;
}

QWidget* MakeEdit(const ControlSpec& spec, QWidget* parent) {
  auto* edit = new Edit(parent);
  edit->SetText(spec.text);
  edit->setReadOnly(spec.read_only);
  return edit;
}

QWidget* MakeButton(const ControlSpec& spec, QWidget* parent) {
  auto* button = new QPushButton(ToDisplay(spec.text), parent);
  // Enter in a text box does not press a button.
  button->setAutoDefault(false);
  return button;
}

QWidget* MakeLabel(const ControlSpec& spec, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(ToDisplay(spec.text));
  return label;
}

QWidget* MakeGroupBox(const ControlSpec& spec, QWidget* parent) {
  auto* group_box = new QGroupBox(ToDisplay(spec.text), parent);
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
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return image;
}

QWidget* MakeWidget(const ControlSpec& spec, QWidget* parent) {
  switch (spec.kind) {
    case ControlKind::Memo:
      return MakeMemo(spec, parent);
    case ControlKind::Edit:
      return MakeEdit(spec, parent);
    case ControlKind::Button:
      return MakeButton(spec, parent);
    case ControlKind::Label:
      return MakeLabel(spec, parent);
    case ControlKind::GroupBox:
      return MakeGroupBox(spec, parent);
    case ControlKind::Panel:
      return MakePanel(parent, QFrame::Panel, QFrame::Raised);
    case ControlKind::BorderedPanel:
      return MakePanel(parent, QFrame::Box, QFrame::Plain);
    case ControlKind::Image:
      return MakeImage(parent);
  }
  return nullptr;
}

void ApplyFontAndColour(const ControlSpec& spec, QWidget* widget) {
  QFont font = widget->font();
  if (spec.font_pixel_size > 0) font.setPixelSize(spec.font_pixel_size);
  font.setBold(spec.bold);
  font.setUnderline(spec.underline);
  widget->setFont(font);
  if (spec.colour != Colour::Default) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(spec.colour));
    widget->setPalette(palette);
  }
}

void Place(const ControlSpec& spec, QWidget* widget) {
  if (spec.kind == ControlKind::Label) {
    widget->adjustSize();
    widget->move(spec.left, spec.top);
  } else {
    widget->setGeometry(spec.left, spec.top, spec.width, spec.height);
  }
}

std::string KeyOf(const ControlSpec& spec, std::size_t row) {
  return spec.name.empty() ? "#" + std::to_string(row) : spec.name;
}

}  // namespace

ControlSet BuildControls(QWidget* client, const std::vector<ControlSpec>& controls) {
  ControlSet built;
  QWidget* previous_in_tab_order = nullptr;
  for (std::size_t row = 0; row < controls.size(); ++row) {
    const ControlSpec& spec = controls[row];
    QWidget* parent = spec.parent.empty() ? client : built.Find(spec.parent);
    if (parent == nullptr) {
      throw std::logic_error("control " + KeyOf(spec, row) + " lies in unknown " + spec.parent);
    }
    QWidget* widget = MakeWidget(spec, parent);
    widget->setObjectName(QString::fromStdString(spec.name));
    widget->setAccessibleName(QString::fromStdString(spec.name));
    ApplyFontAndColour(spec, widget);
    Place(spec, widget);
    built.Add(KeyOf(spec, row), widget);
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previous_in_tab_order != nullptr) QWidget::setTabOrder(previous_in_tab_order, widget);
      previous_in_tab_order = widget;
    }
  }
  return built;
}

}  // namespace quillnet::ui
