// The yardsticks of the start-up benchmark: the least a Qt Widgets program does to show a window,
// either empty (minimal_qt_window) or with one line of text in it (minimal_qt_label), which is
// the least a window that shows any text does: it reads the system's font configuration and
// loads a font.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
#ifdef QUILLNET_YARDSTICK_WITH_TEXT
  QLabel window(QStringLiteral("Quillnet"));
#else
  QWidget window;
#endif
  window.show();
  return application.exec();
}
