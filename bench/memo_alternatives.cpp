// Times the ways a stock Qt or Debian text widget could show a message of one long line, so that
// the desktop boxes' own view can be weighed against them:
//   memo_alternatives plain|document|scintilla MIB
// plain: QPlainTextEdit::setPlainText; document: a QTextDocument filled away from the widget and
// attached once; scintilla: QsciScintilla with word wrap. Each until the widget is painted, on
// the offscreen platform. Prints CPU and wall seconds.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/message/display_codec.h"
#include "platform/look.h"

#if QUILLNET_HAVE_QSCINTILLA
#include <Qsci/qsciscintilla.h>
#endif

namespace {

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The display text of `mib` MiB of random bytes with no CR LF in them: one line.
QString OneLine(long mib) {
  std::string bytes(static_cast<std::size_t>(mib) << 20, '\0');
  std::mt19937 random(9);
  for (char& byte : bytes) {
    byte = static_cast<char>(random());
    if (byte == '\r') byte = 'r';
  }
  const std::string utf8 = quillnet::BytesToDisplay(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: memo_alternatives plain|document|scintilla MIB\n");
    return 2;
  }
  quillnet::ui::ApplyLook();
  const QString text = OneLine(std::atol(argv[2]));
  const double cpu = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  if (std::strcmp(argv[1], "plain") == 0) {
    QPlainTextEdit edit;
    edit.resize(521, 129);
    edit.show();
    edit.setPlainText(text);
    edit.grab();
  } else if (std::strcmp(argv[1], "document") == 0) {
    QPlainTextEdit edit;
    edit.resize(521, 129);
    edit.show();
    auto* document = new QTextDocument(&edit);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setPlainText(text);
    std::printf("document filled: %.3f s CPU\n", CpuSeconds() - cpu);
    edit.setDocument(document);
    edit.grab();
#if QUILLNET_HAVE_QSCINTILLA
  } else if (std::strcmp(argv[1], "scintilla") == 0) {
    QsciScintilla editor;
    editor.resize(521, 129);
    editor.setWrapMode(QsciScintilla::WrapWord);
    editor.setUtf8(true);
    editor.show();
    editor.setText(text);
    editor.grab();
#endif
  } else {
    std::fprintf(stderr, "unknown way %s\n", argv[1]);
    return 2;
  }
  std::printf("%s %s MiB: %.3f s CPU, %.3f s wall\n", argv[1], argv[2], CpuSeconds() - cpu,
              static_cast<double>(wall.nsecsElapsed()) / 1e9);
  return 0;
}
