// The Win32 backend's windows: RegisterClassExW for the forms, group
// boxes, the gauge and the timers, their window procedures, and
// SetWindowSubclass for the system's EDIT and STATIC controls.
#include "widgets/win32/Widgets.h"

#include <string>
#include <utility>

#include "widgets/win32/Look.h"
#include "widgets/win32/RowList.h"
#include "widgets/win32/Scaling.h"

namespace widgets::backend {

namespace {

// Children of our containers report to them; the report reaches the control
// it concerns here. Returns true with `result` set when it was handled.
bool RouteNotification(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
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

}  // namespace

// Whether a message is the user's input: keys, the mouse in or on a window.
bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_INPUT ||
         message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE || message == WM_MOUSEHOVER ||
         message == WM_MOUSELEAVE;
}

// Whether input asks to close the main window: a click on its close box,
// or Alt+F4 in it.
bool AsksToClose(const MSG& message) {
  HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  const auto* form = root != nullptr ? dynamic_cast<TForm*>(FromHwnd(root)) : nullptr;
  if (form == nullptr || Application == nullptr || Application->MainForm() != form) return false;
  const bool alt_f4 = message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 &&
                      (message.lParam & (1 << 29)) != 0;
  const bool close_box = message.message == WM_NCLBUTTONUP && message.wParam == HTCLOSE;
  return alt_f4 || close_box;
}

namespace {

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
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
        StateOf(form).dpi = HIWORD(wparam);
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

LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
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

LRESULT CALLBACK GaugeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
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

LRESULT CALLBACK TimerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (timer != nullptr && timer->OnTimer) {
      Dispatch([timer] { timer->OnTimer(timer); }, HandlerCause::kTimer);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

// Set while the program itself sets a field's text.
bool& OwnTextChange() {
  static bool own = false;
  return own;
}

namespace {

// Whether a message would change a field's text or selection, or is input
// to it: none of these reaches a field while a run holds the thread, but
// the program's own text, whoever sends them (an assistive tool's text
// arrives as WM_SETTEXT).
bool ChangesField(UINT message) {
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

}  // namespace

// The path field: key presses go to its handler first, and it asks the
// dialog manager for Enter, which would otherwise never reach it.
LRESULT CALLBACK EditSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                              DWORD_PTR) {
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

LRESULT CALLBACK LabelSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                               DWORD_PTR) {
  if (message == WM_SETCURSOR) {
    ControlState* state = StateOf(hwnd);
    if (state != nullptr && state->cursor == TCursor::crHandPoint) {
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

void RegisterClasses() {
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
HWND ParkingWindow() {
  static HWND parking = [] {
    RegisterClasses();
    return CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  return parking;
}

HWND MakeChild(TControl* control, const wchar_t* window_class, DWORD style, DWORD ex_style) {
  HWND hwnd = CreateWindowExW(ex_style, window_class, L"", WS_CHILD | style, 0, 0, 0, 0,
                              ParkingWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  return hwnd;
}

// The dialog manager tabs in z-order: put each container's children in
// their tab order.
void ArrangeTabOrder(const TWinControl* container) {
  HWND after = HWND_TOP;
  for (TWinControl* child : container->TabOrdered()) {
    SetWindowPos(H(child), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = H(child);
    ArrangeTabOrder(child);
  }
}

HWND FirstTabStop(const TWinControl* container) {
  for (TWinControl* child : container->TabOrdered()) {
    if (child->TabStop) return H(child);
    if (HWND inner = FirstTabStop(child)) return inner;
  }
  return nullptr;
}

}  // namespace widgets::backend
