// Every caption and the gauge's percentage read on a light and on a dark
// desktop palette: the windows take the desktop's colours, as they take the
// system's on Windows.
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <cmath>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;

namespace {

double Luminance(QRgb rgb) {
  const auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How well text reads in `area` of `image`: the contrast between the most
// common colour there (the background) and the colour that stands out from
// it most (the text's strokes).
double TextContrast(const QImage& image, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  }
  QRgb background = 0;
  int most = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (it.value() > most) std::tie(background, most) = std::pair(it.key(), it.value());
  }
  double best = 1;
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    best = std::max(best, Contrast(it.key(), background));
  }
  return best;
}

struct ThemeCase {
  const char* label;
  QPalette (*palette)();
  friend void PrintTo(const ThemeCase& c, std::ostream* out) { *out << c.label; }
};

// The desktop's palette, in place before the windows are made, as a theme
// is when the program starts; the earlier one back afterwards.
class DesktopPalette : public ::testing::WithParamInterface<ThemeCase> {
 protected:
  DesktopPalette() : previous_(QApplication::palette()) {
    QApplication::setPalette(GetParam().palette());
  }
  ~DesktopPalette() { QApplication::setPalette(previous_); }

 private:
  QPalette previous_;
};

class Themes : public DesktopPalette, public GuiTest {
 protected:
  // The contrast of each caption drawn inside `window`, by the caption.
  static std::vector<std::pair<QString, double>> Captions(QWidget* window) {
    const QImage image = window->grab().toImage();
    std::vector<std::pair<QString, double>> found;
    const auto measure = [&](QWidget* widget, QRect area, const QString& text) {
      area.translate(widget->mapTo(window, QPoint(0, 0)));
      found.emplace_back(text, TextContrast(image, area & image.rect()));
    };
    for (auto* box : window->findChildren<QGroupBox*>()) {
      if (box->title().isEmpty()) continue;
      const QFontMetrics metrics = box->fontMetrics();
      measure(box, QRect(8, 0, metrics.horizontalAdvance(box->title()) + 4, metrics.height()),
              box->title());
    }
    for (auto* label : window->findChildren<QLabel*>())
      measure(label, label->rect(), label->text());
    for (auto* button : window->findChildren<QPushButton*>()) {
      measure(button, button->rect().adjusted(4, 4, -4, -4), button->text());
    }
    return found;
  }
};

TEST_P(Themes, EveryCaptionAndTheGaugeRead) {
  Click(form().Button3);  // the About window, with its links
  constexpr double kReadable = 4.5;
  for (QWidget* window : {Q(&form()), Q(&about())}) {
    for (const auto& [text, contrast] : Captions(window)) {
      EXPECT_GE(contrast, kReadable) << text.toStdString();
    }
  }
  // The links read as links on every palette: blue and plain where blue
  // reads; elsewhere in the palette's link colour (made to read) and
  // underlined, never in the colour of the credits beside them.
  const bool light = std::string(GetParam().label) == "light";
  const QColor credit = Q(about().Label3)->palette().color(QPalette::WindowText);
  for (const widgets::TLabel* link : {about().Label5, about().Label6}) {
    const QColor shown = Q(link)->palette().color(QPalette::WindowText);
    EXPECT_NE(shown, credit);
    EXPECT_EQ(Q(link)->font().underline(), !light);
    if (light) {
      EXPECT_EQ(shown, QColor(Qt::blue));
    } else {
      EXPECT_GT(shown.blue(), shown.red()) << "the link colour, not grey";
    }
  }
  // The percentage on the empty gauge and on the full one.
  for (const int progress : {0, 100}) {
    form().Gauge1->SetProgress(progress);
    const QImage gauge = Q(form().Gauge1)->grab().toImage();
    EXPECT_GE(TextContrast(gauge, gauge.rect().adjusted(2, 2, -2, -2)), kReadable) << progress;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, Themes,
    ::testing::Values(ThemeCase{"light", [] { return QApplication::style()->standardPalette(); }},
                      ThemeCase{"dark", DarkPalette},
                      // A dark theme whose link colour is a light theme's.
                      ThemeCase{"dark_with_a_dark_link_colour",
                                [] {
                                  QPalette dark = DarkPalette();
                                  dark.setColor(QPalette::Link, QColor(0x1A, 0x5F, 0xB4));
                                  return dark;
                                }}),
    [](const auto& info) { return info.param.label; });

}  // namespace
