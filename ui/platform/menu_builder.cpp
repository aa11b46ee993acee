#include "platform/menu_builder.h"

#include <QMenu>
#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/look.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

// The caption with its access key marked for Qt: an ampersand before the first of its letters
// that is the key (of the same case if there is one), every ampersand of the caption doubled.
QString WithAccessKey(const MenuEntry& entry) {
  QString caption = ToDisplay(entry.caption);
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  if (entry.access_key == 0) return caption;
  const QChar key = QLatin1Char(entry.access_key);
  qsizetype at = caption.indexOf(key, 0, Qt::CaseSensitive);
  if (at < 0) at = caption.indexOf(key, 0, Qt::CaseInsensitive);
  if (at < 0 || !key.isLetterOrNumber()) {
    throw std::logic_error("the access key of " + entry.name + " is no letter of its caption");
  }
  return caption.insert(at, QLatin1Char('&'));
}

// No two entries of one menu share an access key: the key would choose neither at once.
void CheckAccessKeys(const std::vector<MenuEntry>& entries) {
  std::set<std::pair<std::string, char>> taken;
  for (const MenuEntry& entry : entries) {
    if (entry.access_key == 0) continue;
    const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(entry.access_key)));
    if (!taken.emplace(entry.parent, key).second) {
      throw std::logic_error("access key of " + entry.name + " taken twice in its menu");
    }
  }
}

bool HasEntries(const std::vector<MenuEntry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const MenuEntry& entry) { return entry.parent == name; });
}

QAction* AddMenu(QMenuBar* bar, QMenu* parent, const MenuEntry& entry) {
  const QString title = WithAccessKey(entry);
  QMenu* menu = parent == nullptr ? bar->addMenu(title) : parent->addMenu(title);
  menu->setObjectName(QString::fromStdString(entry.name));
  menu->setFont(FormFont());  // a menu pops up as a window of its own: it inherits no font
  // A menu has no accessible name of its own: it is read by its caption, without the mark of its
  // access key.
  menu->setAccessibleName(ToDisplay(entry.caption));
  return menu->menuAction();
}

}  // namespace

MenuItems BuildMenu(QMenuBar* bar, const std::vector<MenuEntry>& entries) {
  bar->setFont(FormFont());
  CheckAccessKeys(entries);
  MenuItems items;
  std::map<std::string, QMenu*, std::less<>> menus;
  for (const MenuEntry& entry : entries) {
    QMenu* parent = nullptr;
    if (!entry.parent.empty()) {
      const auto found = menus.find(entry.parent);
      if (found == menus.end()) throw std::logic_error("menu entry in unknown " + entry.parent);
      parent = found->second;
    }
    QAction* action = nullptr;
    if (HasEntries(entries, entry.name)) {
      action = AddMenu(bar, parent, entry);
      menus[entry.name] = action->menu();
    } else if (parent != nullptr) {
      action = parent->addAction(WithAccessKey(entry));
    } else {
      action = bar->addAction(WithAccessKey(entry));
    }
    action->setObjectName(QString::fromStdString(entry.name));
    action->setCheckable(entry.checkable);
    items[entry.name] = action;
  }
  return items;
}

}  // namespace quillnet::ui
