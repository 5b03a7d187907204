// Win32 backend of the window-class layer, on plain user32 and shell calls.
// Stands on: window classes of our own for forms, group boxes and the gauge;
// the system's EDIT, BUTTON, LISTBOX and STATIC controls (the first and the
// last subclassed for key presses and the hand cursor); a message-only window
// per timer with SetTimer; MessageBoxW owned by the active form, the other
// windows disabled meanwhile; SHBrowseForFolderW with
// SHGetPathFromIDListW and CoTaskMemFree; ShellExecuteW; IsDialogMessageW in
// the message loop for Tab and Enter.
// Scales the forms, designed at 96 dpi, to the DPI of their monitor (per-
// monitor aware, v2), anew on WM_DPICHANGED.
// Lacks, next to Qt: nothing the forms use.
// Its files, one concern each: Control.cpp, Controls.cpp and Forms.cpp the
// layer's classes; Widgets.cpp the window procedures and classes behind
// them; RowList.cpp the list box's rows, notes and keys; Look.cpp fonts and
// icons; Scaling.cpp the DPI; Accessibility.cpp the rows' names for screen
// readers; Dialogs.cpp the boxes and the folder chooser.
// This header holds what those files share; for them only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/Backend.h"
#include "widgets/Forms.h"

namespace widgets::backend {

inline constexpr wchar_t kFormClass[] = L"VelmoraForm";
inline constexpr wchar_t kGroupBoxClass[] = L"VelmoraGroupBox";
inline constexpr wchar_t kGaugeClass[] = L"VelmoraGauge";
inline constexpr wchar_t kTimerClass[] = L"VelmoraTimer";
inline constexpr UINT_PTR kSubclassId = 1;

inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string Text16(const wchar_t* text, std::size_t length) {
  return std::u16string(text, text + length);
}

inline std::wstring WideWindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

inline std::u16string WindowText(HWND hwnd) {
  const std::wstring text = WideWindowText(hwnd);
  return Text16(text.c_str(), text.size());
}

inline HWND H(const TControl* control) { return static_cast<HWND>(control->Handle()); }

inline TControl* FromHwnd(HWND hwnd) {
  return reinterpret_cast<TControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

inline COLORREF ToColorRef(TColor color) {
  if (color & 0xFF000000) return GetSysColor(static_cast<int>(color & 0xFF));
  return static_cast<COLORREF>(color);  // 0x00BBGGRR, as COLORREF is
}

// The forms are designed at 96 dots per inch; on a screen of more, every
// position, size, font height and item height is multiplied by dpi / 96,
// rounded as MulDiv rounds, as the class library scales a form.
inline constexpr int kDesignDpi = 96;

inline int Scale(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }

}  // namespace widgets::backend

namespace widgets {

// What a control keeps beside its window, in an object of its own that
// goes with the control. Positions and sizes are kept as designed, at 96
// dpi, and placed scaled.
struct TControl::BackendState {
  bool has_font = false;
  TFont font;
  bool auto_size = false;
  TCursor cursor = TCursor::crDefault;
  bool placed = false;
  int left = 0, top = 0, width = 0, height = 0;  // as designed
  int item_height = 0;                           // a list box's, as designed
  int client_width = 0, client_height = 0;       // a form's, as designed
  int dpi = backend::kDesignDpi;                 // a form's: the dots per inch it is drawn at
  // A list box's rows: the system's list box is told only how many there
  // are (no data of its own), and draws each row it shows from here.
  rtl::StringList rows;
  // Notes on a few rows' entries (see TListBox::SetRowNote), by entry, and
  // the tooltip that shows them, made with the first note.
  std::map<std::u16string, std::u16string> notes;
  HWND tooltip = nullptr;
  int tip_row = -1;       // the row the tooltip was last asked about
  std::wstring tip_text;  // what it was told, kept while it shows it
  // The note of the row the user selected, shown beside it by the
  // tooltip's second tool, and kept while it shows.
  bool selected_note_shown = false;
  std::wstring selected_note;
};

}  // namespace widgets

namespace widgets::backend {

using ControlState = TControl::BackendState;

inline ControlState& StateOf(const TControl* control) { return control->State(); }

// The state of the control behind a window made for one (a form, or a
// child control: they keep their control in the window's user data); null
// when the window keeps none.
inline ControlState* StateOf(HWND hwnd) {
  TControl* control = FromHwnd(hwnd);
  return control != nullptr ? &control->State() : nullptr;
}

}  // namespace widgets::backend
