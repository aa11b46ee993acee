#pragma once

#include <QWidget>
#include <vector>

#include "platform/control_set.h"
#include "platform/layout_table.h"

namespace quillnet::ui {

// Makes the widgets of a layout table inside `client`, gives each its name as object name and
// accessible name, and sets the tab order of the focusable ones to the order of the table.
ControlSet BuildControls(QWidget* client, const std::vector<ControlRow>& controls);

// Moves and sizes the controls whose rows follow their window's edges (ControlRow::follow) to
// the present size of `client`, which the layout gives as client_width by client_height; every
// other control stays where the table puts it.
void FollowClientSize(const FormLayout& layout, QWidget* client, const ControlSet& built);

}  // namespace quillnet::ui
