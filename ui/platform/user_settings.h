#pragma once

#include <QString>

namespace quillnet::ui {

// The user's settings: the INI file Quillnet/quillnet.ini in the per-user configuration folder
// (on Linux $XDG_CONFIG_HOME or ~/.config, on Windows %LOCALAPPDATA%), the one file the program
// keeps outside its working folder. It holds choices made in the menus, nothing else.
QString UserSettingsPath();

// A choice remembered in the user's settings. False when the file does not hold it or holds
// anything but "true" for it, and when the file is not one the program reads (see below).
bool ReadUserChoice(const QString& key);

// Remembers a choice; raises quillnet::Error, naming the file, when it cannot be written (the
// choice then holds until the program ends). A file that is not a regular file (a folder, a named
// pipe, a device), or one bigger than a settings file ever grows, is neither read nor replaced:
// opening a named pipe would wait for a writer forever.
void WriteUserChoice(const QString& key, bool value);

}  // namespace quillnet::ui
