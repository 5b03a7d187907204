// The application object as the program makes it, with no QApplication
// made before it: the session manager restarts the program by its first
// argument, which must be the program itself, and the X11 window class
// follows its name (no "-name" added to the restart command), while the
// desktop id names it to Wayland and the desktop entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <filesystem>

#include "widgets/Forms.h"

namespace {

TEST(ApplicationIdentity, IsTheProgramItselfWithTheDesktopId) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  widgets::TApplication application;
  application.Initialize();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_FALSE(QCoreApplication::arguments().isEmpty());
  EXPECT_EQ(QCoreApplication::arguments().at(0).toStdString(), program);
  EXPECT_TRUE(QFileInfo(QCoreApplication::arguments().at(0)).isExecutable());
  EXPECT_EQ(QCoreApplication::applicationName(),
            QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(QGuiApplication::desktopFileName(), "org.example.velmora");
}

}  // namespace
