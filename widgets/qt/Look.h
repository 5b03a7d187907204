// The Qt backend's colours and fonts: the desktop's palette for the system
// colours, a plain colour kept readable on it, and the forms' faces where
// they are installed. For the backend only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "widgets/qt/Shared.h"

namespace widgets::backend {

// The system colours are the desktop's palette, as on Windows they are the
// system's: light and dark themes alike. A widget drawn in them follows the
// palette when it changes, so none is set on it.
inline bool IsSystemColour(TColor color) { return (color & 0xFF000000) != 0; }

inline QColor PlainColour(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// How a label of a plain colour of its own (the links' blue) is drawn on
// `palette`: in that colour where it reads on the background (4.5 to 1,
// what text needs); otherwise, as blue does not on a dark theme, in the
// palette's link colour, brought towards white or black until it reads,
// and underlined: a link must look like a link, not like the text beside
// it.
struct TextLook {
  QColor colour;
  bool underline = false;
};
TextLook ReadableLook(TColor color, const QPalette& palette);

QFont ToQFont(const TFont& font);

}  // namespace widgets::backend
