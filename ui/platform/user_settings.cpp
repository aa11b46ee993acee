#include "platform/user_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QChar>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/files/file_replacement.h"
#include "core/files/file_system.h"
#include "core/files/stale_copies.h"
#include "core/io_error.h"

namespace quillnet::ui {
namespace {

// Far more than the few settings the file holds.
constexpr std::size_t kMostBytes = 64 * 1024;
constexpr char kFolderName[] = "Quillnet";
constexpr char kFileName[] = "quillnet.ini";

// Why the settings file is not used: `reason` follows "the settings file PATH" in the message.
class Refused : public Error {
 public:
  using Error::Error;
};

[[noreturn]] void Refuse(const std::string& reason) { throw Refused(reason); }

std::string SystemWords(int err) { return IoError::FromErrno(err).what(); }

QString ConfigurationFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

std::string Shown(const QString& path) { return path.toStdString(); }

// The Quillnet folder, opened without following a link; with `create`, it is made (0700) where
// it is missing, and so is the configuration folder. Without `create`, a missing folder gives
// an empty handle.
FileHandle OpenSettingsFolder(bool create) {
  const QString home = ConfigurationFolder();
  if (home.isEmpty()) Refuse("cannot be written: the system names no configuration folder for it");
  const QByteArray home_name = QFile::encodeName(home);
  FileHandle base(::open(home_name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0 && errno == ENOENT && create) {
    if (::mkdir(home_name.constData(), 0700) != 0 && errno != EEXIST) {
      Refuse("cannot be written: " + Shown(home) + " cannot be created: " + SystemWords(errno));
    }
    base = FileHandle(::open(home_name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (base.get() < 0) {
    if (errno == ENOENT && !create) return {};
    Refuse("cannot be written: " + Shown(home) + ": " + SystemWords(errno));
  }

  const std::string folder = Shown(home) + "/" + kFolderName;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  FileHandle settings(::openat(base.get(), kFolderName, kFlags));
  if (settings.get() < 0 && errno == ENOENT && create) {
    if (::mkdirat(base.get(), kFolderName, 0700) != 0 && errno != EEXIST) {
      Refuse("cannot be written: its folder " + folder +
             " cannot be created: " + SystemWords(errno));
    }
    settings = FileHandle(::openat(base.get(), kFolderName, kFlags));
  }
  if (settings.get() < 0) {
    const int err = errno;
    if (err == ENOENT && !create) return {};
    struct stat st {};
    if ((err == ELOOP || err == ENOTDIR) &&
        ::fstatat(base.get(), kFolderName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      Refuse("cannot be written: its folder " + folder + " is " + KindOfFile(st.st_mode) +
             ", not a folder");
    }
    Refuse("cannot be written: its folder " + folder + ": " + SystemWords(err));
  }
  struct stat st {};
  if (::fstat(settings.get(), &st) != 0) Refuse("cannot be written: " + SystemWords(errno));
  if (st.st_uid != ::geteuid()) {
    Refuse("cannot be written: its folder " + folder + " belongs to another user");
  }
  return settings;
}

// What makes an entry under the file's name one the program does not use, or nullopt.
std::optional<std::string> Unusable(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    return std::string("is ") + KindOfFile(st.st_mode) +
           (S_ISLNK(st.st_mode) ? "" : ", not a file");
  }
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if (static_cast<std::uint64_t>(st.st_size) > kMostBytes) {
    return "is too big to be a settings file";
  }
  return std::nullopt;
}

struct SettingsFile {
  FileHandle folder;         // empty where the folder does not exist
  std::optional<FileId> id;  // nullopt where the file does not exist
  std::string bytes;
};

// The settings file as it stands: its folder, its entry and its contents.
SettingsFile Load(bool create) {
  SettingsFile file{OpenSettingsFolder(create), std::nullopt, {}};
  if (file.folder.get() < 0) return file;
  struct stat entry {};
  if (::fstatat(file.folder.get(), kFileName, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return file;
    Refuse("cannot be read: " + SystemWords(errno));
  }
  // Only a regular file is opened: a device is not even opened, and a named pipe that came
  // under the name meanwhile is opened without waiting for a writer and then refused.
  if (const std::optional<std::string> why = Unusable(entry)) Refuse(*why);
  FileHandle opened(::openat(file.folder.get(), kFileName,
                             O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (opened.get() < 0) {
    if (errno == ELOOP) Refuse("is a link");
    if (errno == ENXIO) Refuse("is a socket, not a file");
    Refuse("cannot be read: " + SystemWords(errno));
  }
  struct stat st {};
  if (::fstat(opened.get(), &st) != 0) Refuse("cannot be read: " + SystemWords(errno));
  if (const std::optional<std::string> why = Unusable(st)) Refuse(*why);
  try {
    file.bytes = ReadAtMost(opened.get(), kMostBytes + 1);
  } catch (const IoError& error) {
    Refuse(std::string("cannot be read: ") + error.what());
  }
  if (file.bytes.size() > kMostBytes) Refuse("is too big to be a settings file");
  file.id = FileId::Of(st);
  return file;
}

// ---- The INI text ----

constexpr std::string_view kBlanks = " \t";

std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) + 1 - start);
}

// One line of the file, its line end not included.
struct Line {
  enum Kind { kOther, kSection, kSetting } kind = kOther;
  std::string_view name;   // of the section, or the setting's key
  std::string_view value;  // the setting's value as written
};

Line Parse(std::string_view text) {
  if (text.ends_with('\r')) text.remove_suffix(1);
  text = Trimmed(text);
  if (text.starts_with('[')) {
    const std::size_t end = text.find(']');
    if (end == std::string_view::npos) return {};
    return {Line::kSection, Trimmed(text.substr(1, end - 1)), {}};
  }
  if (text.empty() || text.starts_with(';') || text.starts_with('#')) return {};
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  return {Line::kSetting, Trimmed(text.substr(0, equals)), Trimmed(text.substr(equals + 1))};
}

// The settings without a section, before the first, belong to [General] as well.
bool IsGeneral(std::string_view section) { return section == "General"; }

// A value as written: one that would lose its outer blanks, or that begins with a quote, is put
// in quotes, with backslashes and quotes in it escaped.
std::string Encoded(std::string_view value) {
  const bool quoted = !value.empty() && (kBlanks.find(value.front()) != std::string_view::npos ||
                                         kBlanks.find(value.back()) != std::string_view::npos ||
                                         value.front() == '"');
  if (!quoted) return std::string(value);
  std::string text = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + '"';
}

std::string Decoded(std::string_view written) {
  if (written.size() < 2 || !written.starts_with('"') || !written.ends_with('"')) {
    return std::string(written);
  }
  const std::string_view inside = written.substr(1, written.size() - 2);
  std::string value;
  for (std::size_t k = 0; k < inside.size(); ++k) {
    if (inside[k] == '\\' && k + 1 < inside.size() &&
        (inside[k + 1] == '"' || inside[k + 1] == '\\')) {
      ++k;
    }
    value += inside[k];
  }
  return value;
}

// Calls `each(line, end)` for every line of `bytes`, `end` being where its line end ends.
template <class Each>
void ForEachLine(std::string_view bytes, Each each) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    each(bytes.substr(start, end - start), end);
    start = end;
  }
}

std::optional<std::string> ValueIn(std::string_view bytes, std::string_view key) {
  std::optional<std::string> found;
  bool general = true;
  ForEachLine(bytes, [&](std::string_view text, std::size_t) {
    const Line line = Parse(text.substr(0, text.find('\n')));
    if (line.kind == Line::kSection) general = IsGeneral(line.name);
    if (general && !found && line.kind == Line::kSetting && line.name == key) {
      found = Decoded(line.value);
    }
  });
  return found;
}

// The file's text with `key` set to `value`: its first line in [General] replaced, any later
// one dropped, or a new line at the end of [General] (a [General] section begun at the top where
// there is none). Every other line stays as it was, byte for byte.
std::string WithValue(std::string_view bytes, std::string_view key, std::string_view value) {
  const std::string setting = std::string(key) + "=" + Encoded(value);
  std::string text;
  bool general = true;
  bool general_seen = false;  // a [General] heading
  bool set = false;
  std::size_t general_end = 0;  // in `text`, after the last line of [General] that is not blank
  ForEachLine(bytes, [&](std::string_view line_text, std::size_t) {
    const Line line = Parse(line_text.substr(0, line_text.find('\n')));
    if (line.kind == Line::kSection) {
      general = IsGeneral(line.name);
      general_seen |= general;
    }
    if (general && line.kind == Line::kSetting && line.name == key) {
      if (set) return;
      set = true;
      text += setting;
      text += line_text.ends_with("\r\n") ? "\r\n" : "\n";
    } else {
      text += line_text;
    }
    if (general && line.kind != Line::kOther) general_end = text.size();
  });
  if (set) return text;
  if (!general_seen) return "[General]\n" + setting + "\n" + text;
  // A [General] whose last line has no line break gets one before the new line.
  const bool unended = general_end > 0 && text[general_end - 1] != '\n';
  return text.substr(0, general_end) + (unended ? "\n" : "") + setting + "\n" +
         text.substr(general_end);
}

// ---- Checks of what the program asks to remember ----

void CheckKey(const QString& key) {
  bool letters_and_digits = !key.isEmpty();
  for (const QChar c : key) {
    letters_and_digits &= c.unicode() < 0x80 && c.isLetterOrNumber();
  }
  if (!letters_and_digits) {
    throw Error("The setting \"" + key.toStdString() + "\" has no name the settings file takes");
  }
}

// Why `value` cannot be one line of the file, or an empty text.
std::string NotOneLine(const QString& value, const QByteArray& utf8) {
  if (!value.isValidUtf16()) return "a text that is not valid Unicode";
  for (const QChar c : value) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      return "a line break or other control character";
    }
  }
  if (utf8.size() > kMostSettingBytes) {
    return "a setting of more than " + std::to_string(kMostSettingBytes) + " bytes";
  }
  return {};
}

// ---- Telling a fault once ----

// The last fault told, until the file is found usable again.
std::string& LastFaultTold() {
  static std::string told;
  return told;
}

void Replace(SettingsFile file, const std::string& bytes) {
  FileReplacement copy =
      FileReplacement::WithUniqueCopy(NameInFolder{std::move(file.folder), kFileName, true},
                                      Shown(UserSettingsPath()), kOutputCopyPrefix, 0600, {});
  copy.Write(bytes);
  copy.Commit(file.id);
}

}  // namespace

QString UserSettingsPath() {
  return ConfigurationFolder() + QLatin1Char('/') + QLatin1String(kFolderName) + QLatin1Char('/') +
         QLatin1String(kFileName);
}

QString ReadUserSetting(const QString& key) {
  CheckKey(key);
  try {
    const SettingsFile file = Load(false);
    LastFaultTold().clear();
    const std::optional<std::string> value = ValueIn(file.bytes, key.toStdString());
    return value ? QString::fromStdString(*value) : QString();
  } catch (const Error&) {
    return {};
  }
}

void WriteUserSetting(const QString& key, const QString& value) {
  CheckKey(key);
  const std::string prefix =
      "The choice is not remembered: the settings file " + Shown(UserSettingsPath()) + " ";
  const QByteArray utf8 = value.toUtf8();
  if (const std::string why = NotOneLine(value, utf8); !why.empty()) {
    throw Error(prefix + "cannot hold " + why);
  }
  std::string fault;
  try {
    SettingsFile file = Load(true);
    const std::string bytes = WithValue(file.bytes, key.toStdString(), utf8.toStdString());
    if (bytes.size() > kMostBytes) Refuse("would grow too big to be a settings file");
    Replace(std::move(file), bytes);
    LastFaultTold().clear();
    return;
  } catch (const Refused& refused) {
    fault = prefix + refused.what();
  } catch (const IoError& error) {
    fault = prefix + "cannot be written: " + error.what();
  }
  if (fault == LastFaultTold()) return;
  LastFaultTold() = fault;
  throw Error(fault);
}

bool ReadUserChoice(const QString& key, bool by_default) {
  // Only "true" and "false": anything else a file edited by hand holds is no choice of the user's.
  const QString value = ReadUserSetting(key);
  if (value == QLatin1String("true")) return true;
  if (value == QLatin1String("false")) return false;
  return by_default;
}

void WriteUserChoice(const QString& key, bool value) {
  WriteUserSetting(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace quillnet::ui
