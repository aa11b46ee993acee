#pragma once

#include <QWidget>
#include <vector>

#include "platform/control_set.h"
#include "platform/layout_table.h"

namespace quillnet::ui {

// Makes the widgets of a layout table inside `client`, gives each its name as object name and
// accessible name, and sets the tab order of the focusable ones to the order of the table.
ControlSet BuildControls(QWidget* client, const std::vector<ControlRow>& controls);

}  // namespace quillnet::ui
