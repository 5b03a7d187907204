// The application object as the program makes it: this process makes no
// QApplication of its own, so the layer makes it, as in the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QObject>
#include <QSettings>
#include <QTimer>
#include <filesystem>

#include "tests/support/TestSupport.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"

namespace {

// The session manager restarts the program by its first argument, which
// must be the program itself, and the X11 window class follows its name
// (nor is "-name" added to the restart command); the desktop id names it
// to Wayland and the desktop entry.
TEST(ApplicationIdentity, IsTheProgramItselfWithTheDesktopId) {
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

// The program keeps no settings: the folder chooser stores nothing in the
// user's configuration (Qt's dialog would write its history and last
// folder to QtProject.conf), whether it is confirmed or cancelled.
TEST(FolderChooser, StoresNothing) {
  const testing_support::TempDir home;
  const testing_support::ScopedEnv config("XDG_CONFIG_HOME", home / "config");
  const testing_support::ScopedEnv home_variable("HOME", home.path());
  widgets::TApplication application;
  application.Initialize();
  // Where this process's settings go, as long as nothing has redirected
  // them: in the test's own folder, or the test cannot tell.
  if (!QSettings(QSettings::UserScope, "QtProject")
           .fileName()
           .startsWith(QString::fromStdString(home.path()))) {
    GTEST_SKIP() << "this process's settings were placed before the test";
  }
  const std::string chosen = home.MakeDir("photos");
  for (const bool confirm : {false, true}) {
    QObject guard;
    QTimer::singleShot(300, &guard, [&] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        dialog->setDirectory(QString::fromStdString(chosen));
        if (confirm) {
          static_cast<QDialog*>(dialog)->accept();
        } else {
          static_cast<QDialog*>(dialog)->reject();
        }
      }
    });
    std::u16string path;
    EXPECT_EQ(widgets::BrowseForFolderDialog(u"", path), confirm);
  }
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    if (entry.is_regular_file()) written.push_back(entry.path().string());
  }
  EXPECT_TRUE(written.empty()) << written.front();
}

}  // namespace
