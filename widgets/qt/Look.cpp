// The Qt backend's colours and fonts, on QPalette, QFontDatabase's list of
// families and QFont.
#include "widgets/qt/Look.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace widgets::backend {
namespace {

// WCAG's contrast ratio, from 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The first of the faces asked for that is installed, else the nearest in
// turn (Tahoma is seldom there), looked up once per name. It is looked up
// in the list of installed families by its name alone: asking the font
// database whether it has a family has fontconfig run its substitution
// rules for the name, and a missing family has them run for its
// fallbacks again when text is first drawn.
QString InstalledFace(const QString& wanted) {
  static QHash<QString, QString> chosen;
  auto found = chosen.find(wanted);
  if (found == chosen.end()) {
    static const QStringList installed = QFontDatabase::families();
    QString face = "Sans Serif";
    for (const QString& candidate :
         {wanted, QString("Verdana"), QString("DejaVu Sans"), QString("Liberation Sans")}) {
      if (installed.contains(candidate, Qt::CaseInsensitive)) {
        face = candidate;
        break;
      }
    }
    found = chosen.insert(wanted, face);
  }
  return *found;
}

}  // namespace

TextLook ReadableLook(TColor color, const QPalette& palette) {
  const QColor background = palette.color(QPalette::Window);
  constexpr double kReadable = 4.5;
  if (Contrast(PlainColour(color), background) >= kReadable) return {PlainColour(color), false};
  const QColor link = palette.color(QPalette::Link);
  const QColor toward =
      Contrast(QColor(Qt::white), background) >= Contrast(QColor(Qt::black), background)
          ? QColor(Qt::white)
          : QColor(Qt::black);
  QColor shown = link;
  for (int tenths = 1; tenths <= 10 && Contrast(shown, background) < kReadable; ++tenths) {
    const auto mix = [&](int a, int b) { return (a * (10 - tenths) + b * tenths) / 10; };
    shown = QColor(mix(link.red(), toward.red()), mix(link.green(), toward.green()),
                   mix(link.blue(), toward.blue()));
  }
  return {shown, true};
}

QFont ToQFont(const TFont& font) {
  QFont q(InstalledFace(Q(font.Name)));
  if (font.Height < 0) {
    q.setPixelSize(-font.Height);
  } else if (font.Height > 0) {
    q.setPixelSize(std::max(1, font.Height * 8 / 10));  // cell height, less internal leading
  }
  q.setBold(font.Bold);
  q.setUnderline(font.Underline);
  return q;
}

}  // namespace widgets::backend
