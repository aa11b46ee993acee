/*
 * Registers a factory with Qt that gives a marked QDialog the role of a window and leaves other
 * objects to Qt.
 */
#include "platform/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace quillnet::ui {
namespace {

QAccessibleInterface* MainWindowInterface(const QString& class_name, QObject* object) {
  // Qt tries class names from the most derived upwards, so subclasses arrive here as QDialog too.
  if (class_name != QLatin1String("QDialog") || !object->property(kMainWindowProperty).toBool()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void InstallMainWindowRole() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(MainWindowInterface);
  installed = true;
}

}  // namespace quillnet::ui
