// The Win32 backend's fonts and icons, made once for each DPI and kept for
// the program's lifetime. For the backend only.
#pragma once

#include "widgets/win32/Shared.h"

namespace widgets::backend {

// The window's big and small icons, at its DPI.
void SetWindowIcons(HWND hwnd);

// The font a control draws with: its own, else its nearest container's.
TFont EffectiveFont(const TControl* control);
HFONT FontOf(const TControl* control);

// A label sized to its caption.
void FitToCaption(const TControl* control);

void ApplyFont(const TControl* control);
void ApplyFontTree(const TWinControl* container);

}  // namespace widgets::backend
