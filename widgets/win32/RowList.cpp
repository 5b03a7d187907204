// The Win32 backend's list box, on an owner-drawn LISTBOX with LBS_NODATA,
// a subclass for its text, keys and tooltip, and a tracking tooltip tool.
#include "widgets/win32/RowList.h"

#include <algorithm>

#include "widgets/win32/Accessibility.h"
#include "widgets/win32/Look.h"
#include "widgets/win32/Widgets.h"

namespace widgets::backend {

// The text of row `row` of the list box `hwnd`; false when it has none.
bool ListRowText(HWND hwnd, DWORD row, std::wstring& text) {
  ControlState* state = StateOf(hwnd);
  if (state == nullptr || row >= state->rows.size()) return false;
  text = Wide(state->rows[row]);
  return true;
}

// The note on row `row` of the list box `hwnd`; false when it has none.
bool ListRowNote(HWND hwnd, DWORD row, std::wstring& text) {
  ControlState* state = StateOf(hwnd);
  if (state == nullptr || row >= state->rows.size()) return false;
  const auto note = state->notes.find(state->rows[row]);
  if (note == state->notes.end()) return false;
  text = Wide(note->second);
  return true;
}

namespace {

// The row under the mouse pointer in the list box `hwnd`; -1 for none.
int RowUnderPointer(HWND hwnd) {
  POINT at;
  if (!GetCursorPos(&at) || !ScreenToClient(hwnd, &at)) return -1;
  const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
  return HIWORD(hit) != 0 ? -1 : static_cast<int>(LOWORD(hit));
}

}  // namespace

// The tooltip's second tool shows the note of the row the user selects
// (by a click or a key: the list says LBN_SELCHANGE), beside the row, for
// the keyboard's user too, whose pointer is elsewhere. It goes when another
// row is selected, when the rows change or the list loses the focus, and
// after as long as a hover tooltip stays.
namespace {

constexpr UINT_PTR kSelectedNoteTimer = 0x5E1;
constexpr UINT kSelectedNoteMilliseconds = 10000;

}  // namespace

TOOLINFOW SelectedNoteTool(HWND list) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = list;
  tool.uId = kSelectedNoteTool;
  return tool;
}

namespace {

void HideSelectedNote(HWND list) {
  ControlState* state = StateOf(list);
  if (state == nullptr || !state->selected_note_shown) return;
  state->selected_note_shown = false;
  KillTimer(list, kSelectedNoteTimer);
  TOOLINFOW tool = SelectedNoteTool(list);
  SendMessageW(state->tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

void ShowSelectedNote(HWND list) {
  HideSelectedNote(list);
  ControlState* found = StateOf(list);
  if (found == nullptr || found->tooltip == nullptr) return;
  ControlState& state = *found;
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
void DrawRow(const TListBox& list, const DRAWITEMSTRUCT& item) {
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

namespace {

// The row that typing `key` moves to, as the system's list box does for
// its own strings: the next one after `from` that starts with it, case
// aside, round to the top; -1 when none does.
int RowStartingWith(const rtl::StringList& rows, int from, wchar_t key) {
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

}  // namespace

// The list box: answers for its rows' text as a list box that keeps its
// strings does (to anyone who asks it, a screen reader among them), moves
// to the row that starts with a typed character, and keeps its rows as
// high as its font.
LRESULT CALLBACK ListSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                              DWORD_PTR) {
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
      ControlState* state = StateOf(hwnd);
      if (state == nullptr || wparam < L' ') break;
      const int row =
          RowStartingWith(state->rows, static_cast<int>(SendMessageW(hwnd, LB_GETCARETINDEX, 0, 0)),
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
      if (list != nullptr && StateOf(list).item_height == 0) {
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
      ControlState* found = StateOf(hwnd);
      if (header->code != TTN_GETDISPINFOW || found == nullptr ||
          header->hwndFrom != found->tooltip || header->idFrom == kSelectedNoteTool) {
        break;
      }
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lparam);
      ControlState& state = *found;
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
      ControlState* state = StateOf(hwnd);
      if (state == nullptr || state->tooltip == nullptr) break;
      const int row = RowUnderPointer(hwnd);
      if (row != state->tip_row) {
        SendMessageW(state->tooltip, TTM_POP, 0, 0);
        state->tip_row = row;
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
      ControlState* state = StateOf(hwnd);
      if (state != nullptr && state->tooltip != nullptr) {
        DestroyWindow(state->tooltip);
        state->tooltip = nullptr;
      }
      break;
    }
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace widgets::backend
