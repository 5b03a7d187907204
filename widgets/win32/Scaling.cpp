// The Win32 backend's scaling, on GetDpiForWindow and AdjustWindowRectExForDpi
// where the system has them, GetDeviceCaps and AdjustWindowRectEx where not.
#include "widgets/win32/Scaling.h"

#include "widgets/win32/Look.h"

namespace widgets::backend {

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

// The dots per inch of the monitor a window is on. GetDpiForWindow comes
// with Windows 10 1607; before it, and where it has no answer, the
// system's.
int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi_for_window != nullptr) {
    if (const UINT dpi = get_dpi_for_window(hwnd); dpi != 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

// The dots per inch of the form a control is on.
int DpiOf(const TControl* control) {
  const TControl* top = control;
  while (top->Parent() != nullptr) top = top->Parent();
  return dynamic_cast<const TForm*>(top) != nullptr ? StateOf(top).dpi : SystemDpi();
}

// Puts a control where it was designed to be, at its form's DPI: the edges
// are scaled, so neighbours that touched still touch.
void Place(const TControl* control) {
  const ControlState& state = StateOf(control);
  if (!state.placed) return;
  const int dpi = DpiOf(control);
  const int left = Scale(state.left, dpi), top = Scale(state.top, dpi);
  SetWindowPos(H(control), nullptr, left, top, Scale(state.left + state.width, dpi) - left,
               Scale(state.top + state.height, dpi) - top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (state.auto_size) FitToCaption(control);
}

void ApplyItemHeight(const TControl* control) {
  const int height = StateOf(control).item_height;
  if (height == 0) return;
  SendMessageW(H(control), LB_SETITEMHEIGHT, 0, MAKELPARAM(Scale(height, DpiOf(control)), 0));
}

// The frame around a client area of the size designed, at the form's DPI.
void SizeClient(const TControl* form) {
  const ControlState& state = StateOf(form);
  HWND hwnd = H(form);
  RECT rect{0, 0, Scale(state.client_width, state.dpi), Scale(state.client_height, state.dpi)};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust_for_dpi == nullptr ||
      !adjust_for_dpi(&rect, style, FALSE, ex_style, static_cast<UINT>(state.dpi))) {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Everything on a form again at its new DPI: fonts, places, item heights.
void Rescale(const TWinControl* container) {
  for (TControl* child : container->Children()) {
    ApplyFont(child);
    Place(child);
    ApplyItemHeight(child);
    if (auto* win = dynamic_cast<TWinControl*>(child)) Rescale(win);
  }
}

}  // namespace widgets::backend
