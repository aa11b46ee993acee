// quillnet-screenshots, run as the documents' pictures are made, draws each window as the picture
// in docs/screenshots shows it: the same size to the pixel, and the same picture but for the
// edges of letters, which may move by a pixel or change their shade with the version of FreeType
// on the machine.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/windows.h"
#include "support/process.h"

namespace quillnet::ui::testing {
namespace {

// The picture of each listed window in the platform's palette, then in a dark one.
std::vector<std::string> Pictures() {
  std::vector<std::string> pictures;
  for (const char* suffix : {"", "-dark"}) {
    for (const WindowEntry& window : ListedWindows())
      pictures.push_back(window.picture + std::string(suffix));
  }
  return pictures;
}

// A pixel is matched when the other picture has, at its place or one pixel away, a pixel with no
// channel further than this from it: a letter whose edges moved by a pixel or changed their shade
// with another version of FreeType or of its hinting is matched. A word changed or a control moved
// by a few pixels leaves tens of pixels unmatched; a font whose letters have other widths moves
// whole lines of text, which is a change a user sees, so the pictures are drawn again then
// (quillnet-screenshots docs/screenshots).
constexpr int kChannelTolerance = 48;
// At most this many of either picture's pixels may go unmatched.
constexpr long kUnmatchedAllowed = 8;

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= kChannelTolerance &&
         std::abs(qGreen(a) - qGreen(b)) <= kChannelTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kChannelTolerance;
}

// How many pixels of `picture` have no near pixel around the same place in `other`, of the same
// size.
long Unmatched(const QImage& picture, const QImage& other) {
  long unmatched = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      bool matched = false;
      for (int dy = -1; dy <= 1 && !matched; ++dy) {
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          const QPoint at(x + dx, y + dy);
          matched = other.rect().contains(at) && Near(pixel, other.pixel(at));
        }
      }
      unmatched += !matched;
    }
  }
  return unmatched;
}

// The tool runs once, into a folder of the build that a failure names, and each window's picture
// is compared with its reference.
TEST(ScreenshotsTest, EveryWindowIsDrawnAsItsPictureInTheDocumentation) {
  const QDir folder(QStringLiteral(QUILLNET_SCREENSHOTS_MADE));
  QDir(folder).removeRecursively();
  const auto run = quillnet::testing::RunProcess(
      QUILLNET_SCREENSHOTS, {folder.path().toStdString()}, {.timeout_seconds = 120});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // After a change of a window on purpose, quillnet-screenshots docs/screenshots draws them again.
  for (const std::string& picture : Pictures()) {
    SCOPED_TRACE(picture);
    const QString name = QString::fromStdString(picture) + QStringLiteral(".png");
    const QString path = folder.filePath(name);
    EXPECT_NE(run.out.find("wrote " + path.toStdString()), std::string::npos) << run.out;
    const QImage made = QImage(path).convertToFormat(QImage::Format_RGB32);
    const QImage reference = QImage(QStringLiteral(QUILLNET_SCREENSHOTS_REFERENCE "/") + name)
                                 .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull()) << "no picture to compare with";
    ASSERT_FALSE(made.isNull()) << path.toStdString() << " was not written as a picture";
    ASSERT_EQ(made.size(), reference.size());
    EXPECT_LE(Unmatched(made, reference), kUnmatchedAllowed)
        << "something was drawn that the reference lacks; "
        << "the picture made is " << path.toStdString();
    EXPECT_LE(Unmatched(reference, made), kUnmatchedAllowed)
        << "something of the reference is missing; "
        << "the picture made is " << path.toStdString();
  }
}

}  // namespace
}  // namespace quillnet::ui::testing
