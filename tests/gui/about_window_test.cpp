// The About window and the links in it.
#include <QLabel>
#include <QPushButton>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;

namespace {

// The fixture has already made the window, so the pointer taken before the first press must
// survive all three. Presses two and three find the window open and must leave it visible.
TEST_F(GuiTest, AboutWindowIsMadeOnceHiddenAndShownByAbout) {
  EXPECT_FALSE(Q(&about())->isVisible());
  ui::TForm1* const first = ui::Form1;
  for (int press = 0; press < 3; ++press) {
    Click(form().Button3);
    EXPECT_TRUE(Q(&about())->isVisible());
    EXPECT_EQ(ui::Form1, first);
  }
  EXPECT_EQ(Q(&about())->size(), QSize(351, 269));
  EXPECT_EQ(Q(&about())->windowTitle(), QS(ui::kWindowCaption));
}

TEST_F(GuiTest, CloseAndTheCloseBoxHideItAndAboutShowsItWhereItWas) {
  Click(form().Button3);
  Q(&about())->move(40, 50);
  // The position is read back instead of assumed to be (40, 50), since a window system may place
  // the window elsewhere.
  const QPoint left_at = Q(&about())->pos();
  Click(about().Button1);
  EXPECT_FALSE(Q(&about())->isVisible());
  Click(form().Button3);
  EXPECT_TRUE(Q(&about())->isVisible());
  EXPECT_EQ(Q(&about())->pos(), left_at);

  // close() takes the close event's route, not the button's. Both may only hide the window,
  // because about() is dereferenced again afterwards.
  Q(&about())->close();  // the frame's close box
  EXPECT_FALSE(Q(&about())->isVisible());
  EXPECT_FALSE(widgets::Application->Terminated());
  Click(form().Button3);
  EXPECT_TRUE(Q(&about())->isVisible());
  EXPECT_EQ(Q(&about())->pos(), left_at);
}

TEST_F(GuiTest, LinksOpenTheirAddressesAndLeaveTheWindowOpen) {
  Click(form().Button3);
  Click(about().Label5);
  Click(about().Label6);
  // Comparing whole vectors checks order and count too: two clicks give exactly two addresses,
  // Label5's first.
  EXPECT_EQ(opened_urls_, (std::vector<std::u16string>{u"https://exiftool.org",
                                                       u"https://velmora.example.org/"}));
  EXPECT_TRUE(Q(&about())->isVisible());
}

TEST_F(GuiTest, LinksLookLikeLinksAndTheTextsAreAsDesigned) {
  for (const widgets::TLabel* link : {about().Label5, about().Label6}) {
    auto* label = Q<QLabel>(link);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(label->font().underline());
  }
  EXPECT_EQ(Q<QLabel>(about().Label1)->text(), "Velmora 1.1");
  // pixelSize() is -1 for a font sized in points, so this also requires a size set in pixels.
  EXPECT_EQ(Q<QLabel>(about().Label1)->font().pixelSize(), 19);
  EXPECT_TRUE(Q<QLabel>(about().Label1)->font().bold());
  EXPECT_EQ(Q<QLabel>(about().Label2)->text(), "Automation tool for  exiftool.exe");
  EXPECT_EQ(Q<QLabel>(about().Label5)->pos(), QPoint(46, 127));
  EXPECT_EQ(Q<QPushButton>(about().Button1)->geometry(), QRect(140, 220, 75, 25));
}

}  // namespace
