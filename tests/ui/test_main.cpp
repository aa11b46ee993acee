#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/user_settings.h"

int main(int argc, char* argv[]) {
  // The windows are real widgets; without a display they are drawn off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's settings go to a folder of the run's own, never to the real user's file.
  QTemporaryDir settings_folder;
  if (!settings_folder.isValid()) {
    std::fprintf(stderr, "cannot create a folder for the settings\n");
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings_folder.path()));
  QApplication application(argc, argv);
  if (!quillnet::ui::UserSettingsPath().startsWith(settings_folder.path() + QLatin1Char('/'))) {
    std::fprintf(stderr, "the settings would be written to %s\n",
                 qPrintable(quillnet::ui::UserSettingsPath()));
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
