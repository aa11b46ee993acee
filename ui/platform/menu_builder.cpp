/*
 * Builds a menu bar from a flat table in one pass over its rows. A row that some entry names as
 * its parent becomes a menu, any other a plain action, and both end up in one map by name. A
 * menu's row must come before the rows inside it.
 */
#include "platform/menu_builder.h"

#include <QMenu>
#include <algorithm>
#include <stdexcept>

#include "platform/look.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

bool HasEntries(const std::vector<MenuEntry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const MenuEntry& entry) { return entry.parent == name; });
}

QAction* AddMenu(QMenuBar* bar, QMenu* parent, const MenuEntry& entry) {
  const QString caption = ToDisplay(entry.caption);
  QMenu* menu = parent == nullptr ? bar->addMenu(caption) : parent->addMenu(caption);
  menu->setObjectName(QString::fromStdString(entry.name));
  menu->setFont(FormFont());  // a menu pops up as a window of its own: it inherits no font
  // A menu has no accessible name of its own: it is read by its caption.
  menu->setAccessibleName(caption);
  // The action that opens the menu stands for it, so BuildMenu names and records menus and plain
  // items alike.
  return menu->menuAction();
}

}  // namespace

MenuItems BuildMenu(QMenuBar* bar, const std::vector<MenuEntry>& entries) {
  bar->setFont(FormFont());
  MenuItems items;
  std::map<std::string, QMenu*, std::less<>> menus;
  for (const MenuEntry& entry : entries) {
    QMenu* parent = nullptr;
    if (!entry.parent.empty()) {
      const auto found = menus.find(entry.parent);
      // A parent listed further down, or one without entries, fails here too; what was already
      // added stays in the bar.
      if (found == menus.end()) throw std::logic_error("menu entry in unknown " + entry.parent);
      parent = found->second;
    }
    QAction* action = nullptr;
    if (HasEntries(entries, entry.name)) {
      action = AddMenu(bar, parent, entry);
      menus[entry.name] = action->menu();
    } else if (parent != nullptr) {
      action = parent->addAction(ToDisplay(entry.caption));
    } else {
      action = bar->addAction(ToDisplay(entry.caption));
    }
    action->setObjectName(QString::fromStdString(entry.name));
    action->setCheckable(entry.checkable);
    // With a repeated name, the later action replaces the earlier one here, though both remain in
    // the bar.
    items[entry.name] = action;
  }
  return items;
}

}  // namespace quillnet::ui
