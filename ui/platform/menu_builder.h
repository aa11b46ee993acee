#pragma once

#include <QAction>
#include <QMenuBar>
#include <map>
#include <string>
#include <vector>

#include "platform/layout_table.h"

namespace quillnet::ui {

// The actions of a built menu bar by name; a menu is found by the action that opens it.
using MenuItems = std::map<std::string, QAction*, std::less<>>;

// Fills `bar` with the menus and items of a menu table, in the order of the table.
MenuItems BuildMenu(QMenuBar* bar, const std::vector<MenuEntry>& entries);

}  // namespace quillnet::ui
