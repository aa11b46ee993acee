// Writes a PNG picture of each of the program's windows into the directory given as the
// only argument, in the palette the platform gives (NAME.png) and again in a dark one
// (NAME-dark.png). Runs without a display unless QT_QPA_PLATFORM names one.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "forms/guide_window.h"
#include "forms/windows.h"
#include "platform/application.h"
#include "platform/look.h"

namespace {

bool SaveShot(quillnet::ui::Form* form, const QDir& directory, const QString& name) {
  form->show();
  QApplication::processEvents();
  const QString path = directory.filePath(name + QStringLiteral(".png"));
  const bool saved = form->grab().save(path, "PNG");
  form->hide();
  std::printf("%s %s\n", saved ? "wrote" : "FAILED to write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace quillnet::ui;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt_application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillnet-screenshots DIRECTORY\n");
    return 2;
  }
  QDir directory(QString::fromLocal8Bit(argv[1]));
  if (!directory.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }

  quillnet::ui::Application application;
  quillnet::ui::Windows windows;
  quillnet::ui::CreateWindows(application, windows);
  // The guide's window as a reader sees it: the guide of this source tree in it.
  windows.Get<quillnet::ui::GuideWindow>()->SetGuide(quillnet::ui::ReadUserGuide(QUILLNET_GUIDE));
  bool all_saved = true;
  for (const WindowEntry& shot : ListedWindows()) {
    all_saved =
        SaveShot(shot.get(windows), directory, QString::fromLatin1(shot.picture)) && all_saved;
  }
  // The windows follow the palette as it changes, as they do when the desktop turns dark.
  QApplication::setPalette(DarkPalette());
  for (const WindowEntry& shot : ListedWindows()) {
    all_saved = SaveShot(shot.get(windows), directory,
                         QString::fromLatin1(shot.picture) + QStringLiteral("-dark")) &&
                all_saved;
  }
  return all_saved ? 0 : 1;
}
