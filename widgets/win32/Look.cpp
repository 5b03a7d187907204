// The Win32 backend's fonts and icons, on CreateFontW and LoadImageW.
#include "widgets/win32/Look.h"

#include <map>
#include <tuple>

#include "widgets/win32/Scaling.h"

namespace widgets::backend {

namespace {

// The program's icon at `metric`'s size (SM_CXICON or SM_CXSMICON) at
// `dpi`: the icon's own image of that size where it has one, as a small
// icon drawn for 16 pixels looks sharper than a large one scaled down.
// Icons live as long as the program; there are a few per DPI.
HICON ProgramIcon(int metric, int dpi) {
  using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
  static const auto metrics_for_dpi =
      reinterpret_cast<GetSystemMetricsForDpiFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  const int size = metrics_for_dpi != nullptr ? metrics_for_dpi(metric, static_cast<UINT>(dpi))
                                              : GetSystemMetrics(metric);
  static std::map<int, HICON> icons;
  HICON& icon = icons[size];
  if (icon == nullptr) {
    icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                         size, size, LR_DEFAULTCOLOR));
  }
  return icon;
}

}  // namespace

void SetWindowIcons(HWND hwnd) {
  const int dpi = WindowDpi(hwnd);
  if (HICON big = ProgramIcon(SM_CXICON, dpi)) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  }
  if (HICON small = ProgramIcon(SM_CXSMICON, dpi)) {
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  }
}

namespace {

// Fonts live as long as the program; there are only a handful per DPI.
HFONT FontFor(const TFont& font, int dpi) {
  static std::map<std::tuple<std::u16string, int, bool, bool, int>, HFONT> fonts;
  const auto key = std::make_tuple(font.Name, font.Height, font.Bold, font.Underline, dpi);
  auto found = fonts.find(key);
  if (found != fonts.end()) return found->second;
  HFONT handle =
      CreateFontW(Scale(font.Height, dpi), 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE,
                  font.Underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(font.Name).c_str());
  fonts.emplace(key, handle);
  return handle;
}

}  // namespace

TFont EffectiveFont(const TControl* control) {
  for (const TControl* at = control; at != nullptr; at = at->Parent()) {
    if (const ControlState& state = StateOf(at); state.has_font) return state.font;
  }
  return TFont{};
}

void FitToCaption(const TControl* control) {
  HWND hwnd = H(control);
  const std::wstring text = WideWindowText(hwnd);
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, FontOf(control));
  RECT rect{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  SetWindowPos(hwnd, nullptr, 0, 0, rect.right, rect.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT FontOf(const TControl* control) { return FontFor(EffectiveFont(control), DpiOf(control)); }

void ApplyFont(const TControl* control) {
  SendMessageW(H(control), WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control)), TRUE);
  if (StateOf(control).auto_size) FitToCaption(control);
}

void ApplyFontTree(const TWinControl* container) {
  for (TControl* child : container->Children()) {
    ApplyFont(child);
    if (auto* win = dynamic_cast<TWinControl*>(child)) ApplyFontTree(win);
  }
}

}  // namespace widgets::backend
