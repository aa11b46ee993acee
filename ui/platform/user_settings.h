#pragma once

#include <QString>

namespace quillnet::ui {

// The user's settings: the INI file Quillnet/quillnet.ini in the per-user configuration folder
// (on Linux $XDG_CONFIG_HOME or ~/.config), the one file the program keeps outside its working
// folder. It holds what the program remembers between runs, nothing else: "key=value" lines
// under "[General]"; other lines and sections a user wrote by hand are kept as they are.
//
// The file is used only as a regular file of the user's, at most 64 KiB, in a Quillnet folder of
// the user's that is no link; a link (dangling or not) under either name is never followed, and
// a named pipe, socket, device or folder under the file's name is never opened in a way that
// could wait. It is replaced as a whole (a copy written, flushed and renamed over it), with
// permissions 0600, and never locked, so no other file beside it is ever opened.
QString UserSettingsPath();

// The longest value a setting holds, in bytes of UTF-8.
inline constexpr int kMostSettingBytes = 1024;

// A setting, under a key of letters and digits in the [General] section; an empty text where the
// file does not hold it, and where the file is not one the program uses (the program then goes
// on with its defaults, silently).
QString ReadUserSetting(const QString& key);

// Remembers a setting: one line of text of at most kMostSettingBytes, without control characters
// (anything else raises quillnet::Error, and the file stays as it was). Where the file cannot be
// used or written, raises quillnet::Error saying so, naming the file and what stands there; the
// setting then holds only until the program ends. A fault is told once: the same fault met
// again, before the file has been found usable again, raises nothing.
void WriteUserSetting(const QString& key, const QString& value);

// A choice remembered in the user's settings: true where the file holds "true" for it, false
// where it holds "false", and `by_default` where it holds neither (no file yet, no such line, a
// value edited by hand into something else, a file the program does not use).
bool ReadUserChoice(const QString& key, bool by_default = false);

// Remembers a choice as "true" or "false", as WriteUserSetting does.
void WriteUserChoice(const QString& key, bool value);

}  // namespace quillnet::ui
