// The gauge as drawn: black bar on white in a single border, the percentage
// on it.
#include <QImage>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;

namespace {

struct GaugeCase {
  int min, max, progress;
  int shown_percent;
  friend void PrintTo(const GaugeCase& c, std::ostream* out) {
    *out << c.progress << " of " << c.min << ".." << c.max;
  }
};

class GaugeDrawing : public GuiTest, public ::testing::WithParamInterface<GaugeCase> {};

TEST_P(GaugeDrawing, FillsItsShareInBlackAndTheRestInWhite) {
  const GaugeCase& c = GetParam();
  widgets::TGauge* gauge = form().Gauge1;
  gauge->SetMinValue(c.min);
  gauge->SetMaxValue(c.max);
  gauge->SetProgress(c.progress);
  EXPECT_EQ(gauge->PercentDone(), c.shown_percent);

  const QImage image = Q(gauge)->grab().toImage();
  const int inner = image.width() - 2;
  const int bar_end = 1 + inner * c.shown_percent / 100;  // first column past the bar
  const int y = 3;                                        // above the text
  EXPECT_EQ(QColor(image.pixel(0, y)), QColor(Qt::black)) << "border";
  if (c.shown_percent > 0) {
    EXPECT_EQ(QColor(image.pixel(1, y)), QColor(Qt::black));
  }
  if (c.shown_percent < 100) {
    EXPECT_EQ(QColor(image.pixel(image.width() - 2, y)), QColor(Qt::white));
  }
  if (bar_end > 2 && bar_end < image.width() - 2) {
    EXPECT_EQ(QColor(image.pixel(bar_end - 1, y)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(bar_end, y)), QColor(Qt::white));
  }
  // The percentage is drawn in the middle, in the colour that contrasts
  // with what lies under it: some pixels there differ from the bar alone.
  int differing = 0;
  for (int x = image.width() / 2 - 15; x < image.width() / 2 + 15; ++x) {
    for (int row = 2; row < image.height() - 2; ++row) {
      const QColor under = x < bar_end ? QColor(Qt::black) : QColor(Qt::white);
      differing += QColor(image.pixel(x, row)) != under;
    }
  }
  EXPECT_GT(differing, 10);
}

INSTANTIATE_TEST_SUITE_P(Values, GaugeDrawing,
                         ::testing::Values(GaugeCase{0, 100, 0, 0}, GaugeCase{0, 100, 50, 50},
                                           GaugeCase{0, 100, 100, 100}, GaugeCase{0, 100, 250, 100},
                                           GaugeCase{0, 100, -5, 0}, GaugeCase{0, 7, 3, 42}));

}  // namespace
