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
// This header holds what the backend's files share; for them only.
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
#include <tuple>
#include <utility>
#include <vector>

#include "widgets/Backend.h"
#include "widgets/Forms.h"
#include "widgets/win32/RowNames.h"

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

inline int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

// The dots per inch of the monitor a window is on. GetDpiForWindow comes
// with Windows 10 1607; before it, and where it has no answer, the
// system's.
inline int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi_for_window != nullptr) {
    if (const UINT dpi = get_dpi_for_window(hwnd); dpi != 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

// The program's icon at `metric`'s size (SM_CXICON or SM_CXSMICON) at
// `dpi`: the icon's own image of that size where it has one, as a small
// icon drawn for 16 pixels looks sharper than a large one scaled down.
// Icons live as long as the program; there are a few per DPI.
inline HICON ProgramIcon(int metric, int dpi) {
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

inline void SetWindowIcons(HWND hwnd) {
  const int dpi = WindowDpi(hwnd);
  if (HICON big = ProgramIcon(SM_CXICON, dpi)) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  }
  if (HICON small = ProgramIcon(SM_CXSMICON, dpi)) {
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  }
}

// Fonts live as long as the program; there are only a handful per DPI.
inline HFONT FontFor(const TFont& font, int dpi) {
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

// What a control keeps beside its window. Positions and sizes are kept as
// designed, at 96 dpi, and placed scaled.
struct ControlState {
  bool has_font = false;
  TFont font;
  bool auto_size = false;
  TCursor cursor = TCursor::crDefault;
  bool placed = false;
  int left = 0, top = 0, width = 0, height = 0;  // as designed
  int item_height = 0;                           // a list box's, as designed
  int client_width = 0, client_height = 0;       // a form's, as designed
  int dpi = kDesignDpi;                          // a form's: the dots per inch it is drawn at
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

inline std::map<const TControl*, ControlState>& States() {
  static std::map<const TControl*, ControlState> states;
  return states;
}

// The dots per inch of the form a control is on.
inline int DpiOf(const TControl* control) {
  const TControl* top = control;
  while (top->Parent() != nullptr) top = top->Parent();
  auto found = States().find(top);
  return dynamic_cast<const TForm*>(top) != nullptr && found != States().end() ? found->second.dpi
                                                                               : SystemDpi();
}

inline HFONT FontOf(const TControl* control);

inline TFont EffectiveFont(const TControl* control) {
  for (const TControl* at = control; at != nullptr; at = at->Parent()) {
    auto found = States().find(at);
    if (found != States().end() && found->second.has_font) return found->second.font;
  }
  return TFont{};
}

inline void FitToCaption(const TControl* control) {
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

inline HFONT FontOf(const TControl* control) {
  return FontFor(EffectiveFont(control), DpiOf(control));
}

inline void ApplyFont(const TControl* control) {
  SendMessageW(H(control), WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control)), TRUE);
  auto found = States().find(control);
  if (found != States().end() && found->second.auto_size) FitToCaption(control);
}

inline void ApplyFontTree(const TWinControl* container) {
  for (TControl* child : container->Children()) {
    ApplyFont(child);
    if (auto* win = dynamic_cast<TWinControl*>(child)) ApplyFontTree(win);
  }
}

// Puts a control where it was designed to be, at its form's DPI: the edges
// are scaled, so neighbours that touched still touch.
inline void Place(const TControl* control) {
  auto found = States().find(control);
  if (found == States().end() || !found->second.placed) return;
  const ControlState& state = found->second;
  const int dpi = DpiOf(control);
  const int left = Scale(state.left, dpi), top = Scale(state.top, dpi);
  SetWindowPos(H(control), nullptr, left, top, Scale(state.left + state.width, dpi) - left,
               Scale(state.top + state.height, dpi) - top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (state.auto_size) FitToCaption(control);
}

inline void ApplyItemHeight(const TControl* control) {
  auto found = States().find(control);
  if (found == States().end() || found->second.item_height == 0) return;
  SendMessageW(H(control), LB_SETITEMHEIGHT, 0,
               MAKELPARAM(Scale(found->second.item_height, DpiOf(control)), 0));
}

// The frame around a client area of the size designed, at the form's DPI.
inline void SizeClient(const TControl* form) {
  const ControlState& state = States()[form];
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
inline void Rescale(const TWinControl* container) {
  for (TControl* child : container->Children()) {
    ApplyFont(child);
    Place(child);
    ApplyItemHeight(child);
    if (auto* win = dynamic_cast<TWinControl*>(child)) Rescale(win);
  }
}

// The text of row `row` of the list box `hwnd`; false when it has none.
inline bool ListRowText(HWND hwnd, DWORD row, std::wstring& text) {
  auto found = States().find(FromHwnd(hwnd));
  if (found == States().end() || row >= found->second.rows.size()) return false;
  text = Wide(found->second.rows[row]);
  return true;
}

// The note on row `row` of the list box `hwnd`; false when it has none.
inline bool ListRowNote(HWND hwnd, DWORD row, std::wstring& text) {
  auto found = States().find(FromHwnd(hwnd));
  if (found == States().end() || row >= found->second.rows.size()) return false;
  const auto note = found->second.notes.find(found->second.rows[row]);
  if (note == found->second.notes.end()) return false;
  text = Wide(note->second);
  return true;
}

// The row under the mouse pointer in the list box `hwnd`; -1 for none.
inline int RowUnderPointer(HWND hwnd) {
  POINT at;
  if (!GetCursorPos(&at) || !ScreenToClient(hwnd, &at)) return -1;
  const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
  return HIWORD(hit) != 0 ? -1 : static_cast<int>(LOWORD(hit));
}

// The tooltip's second tool shows the note of the row the user selects
// (by a click or a key: the list says LBN_SELCHANGE), beside the row, for
// the keyboard's user too, whose pointer is elsewhere. It goes when another
// row is selected, when the rows change or the list loses the focus, and
// after as long as a hover tooltip stays.
inline constexpr UINT_PTR kSelectedNoteTool = 1;
inline constexpr UINT_PTR kSelectedNoteTimer = 0x5E1;
inline constexpr UINT kSelectedNoteMilliseconds = 10000;

inline TOOLINFOW SelectedNoteTool(HWND list) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = list;
  tool.uId = kSelectedNoteTool;
  return tool;
}

inline void HideSelectedNote(HWND list) {
  auto found = States().find(FromHwnd(list));
  if (found == States().end() || !found->second.selected_note_shown) return;
  found->second.selected_note_shown = false;
  KillTimer(list, kSelectedNoteTimer);
  TOOLINFOW tool = SelectedNoteTool(list);
  SendMessageW(found->second.tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

inline void ShowSelectedNote(HWND list) {
  HideSelectedNote(list);
  auto found = States().find(FromHwnd(list));
  if (found == States().end() || found->second.tooltip == nullptr) return;
  ControlState& state = found->second;
  const LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
  RECT item;
  if (row < 0 || !ListRowNote(list, static_cast<DWORD>(row), state.selected_note) ||
      SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
    return;
  }
  TOOLINFOW tool = SelectedNoteTool(list);  // added with the tooltip
  tool.lpszText = state.selected_note.data();
  SendMessageW(state.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  POINT beside{item.left + (item.bottom - item.top), item.bottom};
  ClientToScreen(list, &beside);
  SendMessageW(state.tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(beside.x, beside.y));
  SendMessageW(state.tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  SetTimer(list, kSelectedNoteTimer, kSelectedNoteMilliseconds, nullptr);
  state.selected_note_shown = true;
}

// A row of a list box as the system's list box draws one of its own
// strings: the text one pixel in from the left on the row's background,
// in the selection's colours when selected, grey on white otherwise when
// the list is disabled, and the focus rectangle on the row with the focus.
inline void DrawRow(const TListBox& list, const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const RECT& rect = item.rcItem;
  if (item.itemAction == ODA_FOCUS) {
    DrawFocusRect(dc, &rect);  // drawn over what is there, it comes and goes
    return;
  }
  std::wstring text;
  if (ListRowText(item.hwndItem, item.itemID, text)) {  // none for an empty list's focus
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const int text_colour = selected                               ? COLOR_HIGHLIGHTTEXT
                            : (item.itemState & ODS_DISABLED) != 0 ? COLOR_GRAYTEXT
                                                                   : COLOR_WINDOWTEXT;
    HGDIOBJ old_font = SelectObject(dc, FontOf(&list));
    const COLORREF old_text = SetTextColor(dc, GetSysColor(text_colour));
    const COLORREF old_back =
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ExtTextOutW(dc, rect.left + 1, rect.top, ETO_OPAQUE | ETO_CLIPPED, &rect, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    SetBkColor(dc, old_back);
    SetTextColor(dc, old_text);
    SelectObject(dc, old_font);
  }
  if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &rect);
}

// Children of our containers report to them; the report reaches the control
// it concerns here. Returns true with `result` set when it was handled.
inline bool RouteNotification(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lparam);
      TControl* control = from != nullptr ? FromHwnd(from) : nullptr;
      if (control == nullptr) return false;
      const WORD code = HIWORD(wparam);
      if (auto* button = dynamic_cast<TButton*>(control); button && code == BN_CLICKED) {
        if (button->OnClick) Dispatch([button] { button->OnClick(button); });
      } else if (auto* list = dynamic_cast<TListBox*>(control); list && code == LBN_DBLCLK) {
        if (list->OnDblClick) Dispatch([list] { list->OnDblClick(list); });
      } else if (list && code == LBN_SELCHANGE) {
        ShowSelectedNote(from);
      } else if (auto* label = dynamic_cast<TLabel*>(control); label && code == STN_CLICKED) {
        if (label->OnClick) Dispatch([label] { label->OnClick(label); });
      } else {
        return false;
      }
      result = 0;
      return true;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      auto* list = item->CtlType == ODT_LISTBOX ? dynamic_cast<TListBox*>(FromHwnd(item->hwndItem))
                                                : nullptr;
      if (list == nullptr) return false;
      DrawRow(*list, *item);
      result = TRUE;
      return true;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      TControl* control = FromHwnd(reinterpret_cast<HWND>(lparam));
      if (control == nullptr || dynamic_cast<TLabel*>(control) == nullptr) return false;
      SetTextColor(dc, ToColorRef(EffectiveFont(control).Color));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      return true;
    }
    default:
      return false;
  }
}

// Whether a message is the user's input: keys, the mouse in or on a window.
inline bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_INPUT ||
         message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE || message == WM_MOUSEHOVER ||
         message == WM_MOUSELEAVE;
}

// Whether input asks to close the main window: a click on its close box,
// or Alt+F4 in it.
inline bool AsksToClose(const MSG& message) {
  HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  const auto* form = root != nullptr ? dynamic_cast<TForm*>(FromHwnd(root)) : nullptr;
  if (form == nullptr || Application == nullptr || Application->MainForm() != form) return false;
  const bool alt_f4 = message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 &&
                      (message.lParam & (1 << 29)) != 0;
  const bool close_box = message.message == WM_NCLBUTTONUP && message.wParam == HTCLOSE;
  return alt_f4 || close_box;
}

inline LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT routed = 0;
  if (RouteNotification(message, wparam, lparam, routed)) return routed;
  auto* form = dynamic_cast<TForm*>(FromHwnd(hwnd));
  switch (message) {
    case WM_QUERYENDSESSION:
      // A log-out or shut-down while a run holds the thread: taken as the
      // main window's close.
      if (Application != nullptr && Application->IsBusy()) Application->RequestClose();
      break;
    case WM_CLOSE:
      if (Application != nullptr && Application->HoldsCloseWhileBusy(form)) return 0;
      // The close box hides a window; the main window's ends the program.
      if (form != nullptr && Application != nullptr && Application->MainForm() == form) {
        Dispatch([] { Application->Terminate(); });
      } else {
        ShowWindow(hwnd, SW_HIDE);
      }
      return 0;
    case WM_DROPFILES: {
      // One path dropped from a file manager, taken as the window says; the
      // drop's memory is the receiver's to free.
      auto* drop = reinterpret_cast<HDROP>(wparam);
      if (form != nullptr && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        std::wstring path(DragQueryFileW(drop, 0, nullptr, 0), L'\0');
        if (!path.empty() && DragQueryFileW(drop, 0, path.data(),
                                            static_cast<UINT>(path.size() + 1)) == path.size()) {
          form->TakesDroppedPath(std::u16string(path.begin(), path.end()), true);
        }
      }
      DragFinish(drop);
      return 0;
    }
    case WM_DPICHANGED:
      // Moved to a monitor of another DPI: everything scaled anew, and the
      // window where the system suggests.
      if (form != nullptr) {
        States()[form].dpi = HIWORD(wparam);
        SetWindowIcons(hwnd);
        ApplyFontTree(form);
        Rescale(form);
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      }
      return 0;
    case WM_ACTIVATE:
      // Keep the focus where it was when the window was left.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus)) SetPropW(hwnd, L"VelmoraFocus", focus);
      } else if (auto* saved = static_cast<HWND>(GetPropW(hwnd, L"VelmoraFocus"));
                 saved != nullptr && IsWindow(saved)) {
        SetFocus(saved);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

inline LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT routed = 0;
  if (RouteNotification(message, wparam, lparam, routed)) return routed;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      RECT client;
      GetClientRect(hwnd, &client);
      const TControl* box = FromHwnd(hwnd);
      HGDIOBJ old = SelectObject(dc, FontOf(box));
      TEXTMETRICW metrics;
      GetTextMetricsW(dc, &metrics);
      RECT frame = client;
      frame.top += metrics.tmHeight / 2;
      DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
      if (const std::wstring caption = WideWindowText(hwnd); !caption.empty()) {
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        const int indent = Scale(8, DpiOf(box));
        RECT text{indent, 0, client.right - indent, metrics.tmHeight};
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
                  DT_SINGLELINE | DT_NOPREFIX);
      }
      SelectObject(dc, old);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return result;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

inline LRESULT CALLBACK GaugeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(hwnd, message, wparam, lparam);
  auto* gauge = dynamic_cast<TGauge*>(FromHwnd(hwnd));
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  const int percent = gauge != nullptr ? gauge->PercentDone() : 0;
  FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  RECT bar = inner;
  bar.right = inner.left + (inner.right - inner.left) * percent / 100;
  RECT rest = inner;
  rest.left = bar.right;
  FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FillRect(dc, &rest, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The percentage in white where it lies on the bar, in black elsewhere.
  const std::wstring text = std::to_wstring(percent) + L"%";
  HGDIOBJ old = SelectObject(dc, FontOf(gauge));
  SetBkMode(dc, TRANSPARENT);
  for (const auto& [part, colour] :
       {std::pair{rest, RGB(0, 0, 0)}, std::pair{bar, RGB(255, 255, 255)}}) {
    if (part.right <= part.left) continue;
    HRGN clip = CreateRectRgnIndirect(&part);
    SelectClipRgn(dc, clip);
    SetTextColor(dc, colour);
    RECT area = inner;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
  }
  SelectObject(dc, old);
  EndPaint(hwnd, &paint);
  return 0;
}

inline LRESULT CALLBACK TimerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (timer != nullptr && timer->OnTimer) {
      Dispatch([timer] { timer->OnTimer(timer); }, HandlerCause::kTimer);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Set while the program itself sets a field's text.
inline bool& OwnTextChange() {
  static bool own = false;
  return own;
}

// Whether a message would change a field's text or selection, or is input
// to it: none of these reaches a field while a run holds the thread, but
// the program's own text, whoever sends them (an assistive tool's text
// arrives as WM_SETTEXT).
inline bool ChangesField(UINT message) {
  switch (message) {
    case WM_SETTEXT:
      return !OwnTextChange();
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    case EM_REPLACESEL:
    case WM_IME_CHAR:
    case WM_IME_COMPOSITION:
    case WM_CONTEXTMENU:
      return true;
    default:
      return IsInput(message);
  }
}

// The path field: key presses go to its handler first, and it asks the
// dialog manager for Enter, which would otherwise never reach it.
inline LRESULT CALLBACK EditSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR, DWORD_PTR) {
  if (Application != nullptr && Application->IsBusy() && ChangesField(message)) return 0;
  if (message == WM_GETDLGCODE && lparam != 0 &&
      reinterpret_cast<MSG*>(lparam)->message == WM_KEYDOWN &&
      reinterpret_cast<MSG*>(lparam)->wParam == VK_RETURN) {
    return DefSubclassProc(hwnd, message, wparam, lparam) | DLGC_WANTALLKEYS;
  }
  if (message == WM_CHAR) {
    auto* edit = dynamic_cast<TEdit*>(FromHwnd(hwnd));
    if (edit != nullptr && edit->OnKeyPress) {
      char16_t key = static_cast<char16_t>(wparam);
      Dispatch([&] { edit->OnKeyPress(edit, key); });
      if (!IsWindow(hwnd) || key == 0) return 0;  // swallowed by the handler
      wparam = key;
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

inline LRESULT CALLBACK LabelSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR, DWORD_PTR) {
  if (message == WM_SETCURSOR) {
    auto found = States().find(FromHwnd(hwnd));
    if (found != States().end() && found->second.cursor == TCursor::crHandPoint) {
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

// The row that typing `key` moves to, as the system's list box does for
// its own strings: the next one after `from` that starts with it, case
// aside, round to the top; -1 when none does.
inline int RowStartingWith(const rtl::StringList& rows, int from, wchar_t key) {
  const int count = static_cast<int>(rows.size());
  for (int step = 1; step <= count; ++step) {
    const int row = ((from < 0 ? -1 : from) + step) % count;
    const auto [head, tail] = rows.Parts(static_cast<std::size_t>(row));
    const char16_t first = !head.empty() ? head.front() : !tail.empty() ? tail.front() : u'\0';
    wchar_t pair[2] = {static_cast<wchar_t>(first), key};
    if (first != u'\0' && CompareStringOrdinal(pair, 1, pair + 1, 1, TRUE) == CSTR_EQUAL) {
      return row;
    }
  }
  return -1;
}

// The list box: answers for its rows' text as a list box that keeps its
// strings does (to anyone who asks it, a screen reader among them), moves
// to the row that starts with a typed character, and keeps its rows as
// high as its font.
inline LRESULT CALLBACK ListSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR, DWORD_PTR) {
  // Sent input, which the queue does not see, moves no selection during a
  // run either.
  if (Application != nullptr && Application->IsBusy() && IsInput(message) &&
      message != WM_MOUSEMOVE) {
    return 0;
  }
  switch (message) {
    case LB_GETTEXTLEN:
    case LB_GETTEXT: {
      std::wstring text;
      if (!ListRowText(hwnd, static_cast<DWORD>(wparam), text)) return LB_ERR;
      if (message == LB_GETTEXT) {
        auto* out = reinterpret_cast<wchar_t*>(lparam);
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = L'\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case WM_CHAR: {
      auto found = States().find(FromHwnd(hwnd));
      if (found == States().end() || wparam < L' ') break;
      const int row = RowStartingWith(found->second.rows,
                                      static_cast<int>(SendMessageW(hwnd, LB_GETCARETINDEX, 0, 0)),
                                      static_cast<wchar_t>(wparam));
      if (row >= 0) {
        SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    }
    case WM_SETFONT: {
      const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      const TControl* list = FromHwnd(hwnd);
      if (list != nullptr && States()[list].item_height == 0) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(wparam));
        TEXTMETRICW metrics;
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, MAKELPARAM(metrics.tmHeight, 0));
      }
      return result;
    }
    case WM_NOTIFY: {
      // The tooltip asks what to show: the note of the row under the pointer.
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      auto found = States().find(FromHwnd(hwnd));
      if (header->code != TTN_GETDISPINFOW || found == States().end() ||
          header->hwndFrom != found->second.tooltip || header->idFrom == kSelectedNoteTool) {
        break;
      }
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lparam);
      ControlState& state = found->second;
      state.tip_row = RowUnderPointer(hwnd);
      state.tip_text.clear();
      if (state.tip_row >= 0) ListRowNote(hwnd, static_cast<DWORD>(state.tip_row), state.tip_text);
      info->lpszText = state.tip_text.data();
      info->szText[0] = L'\0';
      info->hinst = nullptr;
      return 0;
    }
    case WM_MOUSEMOVE: {
      // On to another row: the tooltip goes, to come back with its note.
      auto found = States().find(FromHwnd(hwnd));
      if (found == States().end() || found->second.tooltip == nullptr) break;
      const int row = RowUnderPointer(hwnd);
      if (row != found->second.tip_row) {
        SendMessageW(found->second.tooltip, TTM_POP, 0, 0);
        found->second.tip_row = row;
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_KEYDOWN: {
      // Ctrl and a click on the selected row, or Ctrl+Space, frees the path
      // field, which follows the selected row.
      const LRESULT selected = SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
      const bool control = message == WM_LBUTTONDOWN
                               ? (wparam & MK_CONTROL) != 0
                               : wparam == VK_SPACE && GetKeyState(VK_CONTROL) < 0;
      if (!control || selected < 0) break;
      if (message == WM_LBUTTONDOWN) {
        const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, lparam);
        if (HIWORD(hit) != 0 || static_cast<LRESULT>(LOWORD(hit)) != selected) break;
        SetFocus(hwnd);
      }
      HideSelectedNote(hwnd);
      SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      return 0;
    }
    case WM_TIMER:
      if (wparam != kSelectedNoteTimer) break;
      HideSelectedNote(hwnd);
      return 0;
    case WM_KILLFOCUS:
    case LB_RESETCONTENT:
    case LB_DELETESTRING:
      HideSelectedNote(hwnd);
      break;
    case WM_NCDESTROY: {
      KillTimer(hwnd, kSelectedNoteTimer);
      win32::ForgetRowNames(hwnd);
      auto found = States().find(FromHwnd(hwnd));
      if (found != States().end() && found->second.tooltip != nullptr) {
        DestroyWindow(found->second.tooltip);
        found->second.tooltip = nullptr;
      }
      break;
    }
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

inline void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const struct {
    const wchar_t* name;
    WNDPROC proc;
  } classes[] = {{kFormClass, FormProc},
                 {kGroupBoxClass, GroupBoxProc},
                 {kGaugeClass, GaugeProc},
                 {kTimerClass, TimerProc}};
  for (const auto& c : classes) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = c.proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = c.name;
    wc.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    RegisterClassExW(&wc);
  }
}

// Controls are made before they have a parent; until then they wait here.
inline HWND ParkingWindow() {
  static HWND parking = [] {
    RegisterClasses();
    return CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  return parking;
}

inline HWND MakeChild(TControl* control, const wchar_t* window_class, DWORD style,
                      DWORD ex_style = 0) {
  HWND hwnd = CreateWindowExW(ex_style, window_class, L"", WS_CHILD | style, 0, 0, 0, 0,
                              ParkingWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  return hwnd;
}

// The dialog manager tabs in z-order: put each container's children in
// their tab order.
inline void ArrangeTabOrder(const TWinControl* container) {
  HWND after = HWND_TOP;
  for (TWinControl* child : container->TabOrdered()) {
    SetWindowPos(H(child), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = H(child);
    ArrangeTabOrder(child);
  }
}

inline HWND FirstTabStop(const TWinControl* container) {
  for (TWinControl* child : container->TabOrdered()) {
    if (child->TabStop) return H(child);
    if (HWND inner = FirstTabStop(child)) return inner;
  }
  return nullptr;
}

}  // namespace widgets::backend
