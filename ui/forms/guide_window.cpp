/*
 * Shows the user guide in a read-only box and finds the text to show. The guide in the current
 * folder is preferred to the installed one, and either is read under the same size limit. Reading
 * and showing are separate steps: the caller passes the text read on to the window.
 */
#include "forms/guide_window.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QString>
#include <cerrno>

#include "core/files/file_system.h"
#include "core/io_error.h"

namespace quillnet::ui {
namespace {

constexpr ControlName<Memo> kGuideBox{"Guide"};

std::string ReadWhole(FileHandle file, const std::string& name) {
  // Asking for one byte over the limit tells a full-sized guide from a longer one: 1,048,576 bytes
  // pass, while 1,048,577 are refused without reading the rest.
  const std::string bytes = ReadAtMost(file.get(), kGuideLimit + 1);
  if (bytes.size() > kGuideLimit) {
    throw Error(name + " is larger than 1 MiB; it is not a user guide");
  }
  return bytes;
}

FileHandle OpenInstalled(const std::string& path) {
  // O_NOFOLLOW makes a link as the last part of the path fail with ELOOP, and O_NONBLOCK keeps a
  // pipe without a writer from holding up the open.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    // Kept at once, since building the messages below may change errno.
    const int err = errno;
    if (err == ELOOP) throw Error(path + " is a symbolic link; it is not read");
    throw FileError(path, err);
  }
  struct stat st {};
  // Asks about the open file, not the path, so the check holds for the very file that is read.
  if (::fstat(file.get(), &st) != 0) throw IoError::FromErrno(errno).NamingFile(path);
  if (!S_ISREG(st.st_mode)) ThrowNotAFile(path, st.st_mode);
  return file;
}

}  // namespace

const FormLayout& GuideWindow::Layout() {
  using enum ControlKind;
  static const FormLayout layout{
      .name = "GuideWindow",
      .caption = kGuideName,
      .client_width = 600,
      .client_height = 440,
      .main_window = false,
      .controls =
          {
              Control(kGuideBox).At(8, 8).Size(584, 393).ReadOnly().ScrollBar().Spoken(
                  "User guide"),
              Control(Button, "Button1", "OK").At(262, 408).Size(75, 25).ClosesWindow(),
          },
      .menu = {},
  };
  return layout;
}

GuideWindow::GuideWindow() : Form(Layout()), guide_box_(Controls().Get(kGuideBox)) {}

void GuideWindow::SetGuide(const std::string& guide) {
  guide_box_->setPlainText(QString::fromUtf8(guide.data(), static_cast<qsizetype>(guide.size())));
}

void GuideWindow::ShowGuide(const std::string& guide) {
  SetGuide(guide);
  ShowModal();
}

std::string InstalledGuidePath() {
  return (QCoreApplication::applicationDirPath() +
          QStringLiteral("/" QUILLNET_GUIDE_FROM_PROGRAM "/") + QString::fromLatin1(kGuideName))
      .toStdString();
}

std::string ReadUserGuide(const std::string& installed) {
  // A guide present here settles the matter: if it cannot be read, the error goes out and the
  // installed copy is not tried.
  if (EntryId(kGuideName)) return ReadWhole(OpenForReading(kGuideName), kGuideName);
  try {
    return ReadWhole(OpenInstalled(installed), installed);
  } catch (const IoError& error) {
    if (error.code() != IoError::kFileNotFound) throw;
  }
  throw Error(std::string(kGuideName) + " is neither in the current folder nor at " + installed);
}

}  // namespace quillnet::ui
