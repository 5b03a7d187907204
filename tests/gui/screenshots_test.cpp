// Renders both windows to PNG files for a person to look at (make
// screenshots): the main window after a run, and the About window, on the
// default palette and on a dark one.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;
using testing_support::PhotoBytes;
using testing_support::U;

namespace {

TEST_F(GuiTest, RendersBothWindowsToPng) {
  // The fixture works in a temporary folder: write beside the test program.
  const QString out_dir = qEnvironmentVariable(
      "VELMORA_SCREENSHOT_DIR", QCoreApplication::applicationDirPath() + "/screenshots");
  ASSERT_TRUE(QDir().mkpath(out_dir));
  dir_.Write("photos/a.png", PhotoBytes(300000, 'a'));
  dir_.Write("photos/b.png", PhotoBytes(200000, 'b'));
  dir_.Write("photos/c.png", PhotoBytes(100000, 'c'));
  TypeInto(form().Edit1, U(dir_ / "photos"));
  Click(form().Button2);
  Click(form().Button5);
  Click(form().Button3);

  const QImage main = Q(&form())->grab().toImage();
  const QImage about_image = Q(&about())->grab().toImage();
  EXPECT_EQ(main.size(), QSize(895, 536));
  EXPECT_EQ(about_image.size(), QSize(351, 269));
  EXPECT_TRUE(main.save(out_dir + "/main-window.png"));
  EXPECT_TRUE(about_image.save(out_dir + "/about-window.png"));

  // The same on a dark desktop.
  const QPalette light = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  QApplication::processEvents();  // the change reaches the widgets as events
  EXPECT_TRUE(Q(&form())->grab().toImage().save(out_dir + "/main-window-dark.png"));
  EXPECT_TRUE(Q(&about())->grab().toImage().save(out_dir + "/about-window-dark.png"));
  QApplication::setPalette(light);
  QApplication::processEvents();
}

}  // namespace
