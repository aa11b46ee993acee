#include "platform/user_settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include "core/io_error.h"

namespace quillnet::ui {
namespace {

// Far more than the few choices the file holds.
constexpr qint64 kMostBytes = 64 * 1024;

// Why the file at `path` is not read, or an empty text when it may be.
QString Unusable(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists()) return {};
  if (!file.isFile()) return QStringLiteral("is not a regular file");
  if (file.size() > kMostBytes) return QStringLiteral("is too big to be a settings file");
  return {};
}

}  // namespace

QString UserSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Quillnet/quillnet.ini");
}

bool ReadUserChoice(const QString& key) {
  const QString path = UserSettingsPath();
  if (!Unusable(path).isEmpty()) return false;
  // Read as text: a QVariant takes any text but "0" and "false" for true, and a file edited by
  // hand must not switch a choice on by accident.
  return QSettings(path, QSettings::IniFormat).value(key).toString() == QLatin1String("true");
}

void WriteUserChoice(const QString& key, bool value) {
  const QString path = UserSettingsPath();
  const QString unusable = Unusable(path);
  if (!unusable.isEmpty()) {
    throw Error("The choice could not be remembered: the settings file " + path.toStdString() +
                " " + unusable.toStdString());
  }
  QSettings settings(path, QSettings::IniFormat);
  settings.setValue(key, value);
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw Error("The choice could not be remembered: the settings file " + path.toStdString() +
                " cannot be written");
  }
}

}  // namespace quillnet::ui
