#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
  // The windows are real widgets; without a display they are drawn off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
