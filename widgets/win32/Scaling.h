// The Win32 backend's scaling: the forms, designed at 96 dpi, drawn at the
// DPI of the monitor they are on. For the backend only.
#pragma once

#include "widgets/win32/Shared.h"

namespace widgets::backend {

int SystemDpi();

// The dots per inch of the monitor a window is on.
int WindowDpi(HWND hwnd);

// The dots per inch of the form a control is on.
int DpiOf(const TControl* control);

// Puts a control where it was designed to be, at its form's DPI.
void Place(const TControl* control);

void ApplyItemHeight(const TControl* control);

// The frame around a client area of the size designed, at the form's DPI.
void SizeClient(const TControl* form);

// Everything on a form again at its new DPI: fonts, places, item heights.
void Rescale(const TWinControl* container);

}  // namespace widgets::backend
