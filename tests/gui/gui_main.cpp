// One application object for the whole test process, as the program has.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // The tests drive real windows without a display; listing them (CTest
  // asks at build time) must work without one too.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
