// The Win32 backend of the window-class layer: the controls.
#include "widgets/win32/Accessibility.h"
#include "widgets/win32/Look.h"
#include "widgets/win32/RowList.h"
#include "widgets/win32/Scaling.h"
#include "widgets/win32/Widgets.h"

namespace widgets {

using namespace backend;

TGroupBox::TGroupBox(TComponent* Owner) : TWinControl(Owner) {
  handle_ = MakeChild(this, kGroupBoxClass, WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT);
  TabStop = false;
}

TEdit::TEdit(TComponent* Owner) : TWinControl(Owner) {
  handle_ = MakeChild(this, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE);
  SetWindowSubclass(H(this), EditSubclass, kSubclassId, 0);
}

std::u16string TEdit::Text() const { return WindowText(H(this)); }

void TEdit::SetText(std::u16string_view text) {
  if (WindowText(H(this)) == text) return;
  OwnTextChange() = true;
  SetWindowTextW(H(this), Wide(text).c_str());
  OwnTextChange() = false;
  UpdateWindow(H(this));  // a run holds the thread; the user should see the totals move
}

TButton::TButton(TComponent* Owner) : TWinControl(Owner) {
  handle_ = MakeChild(this, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
}

void TButton::Click() { SendMessageW(H(this), BM_CLICK, 0, 0); }

TListBox::TListBox(TComponent* Owner) : TWinControl(Owner) {
  // No data: with hundreds of thousands of rows, the list box keeping its
  // own copy of every path would cost more than the listing itself.
  handle_ = MakeChild(
      this, L"LISTBOX",
      WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_NODATA | LBS_OWNERDRAWFIXED,
      WS_EX_CLIENTEDGE);
  // Marked as keeping strings once made (a no-data list box cannot be
  // made so): when another process reads a row, the system asks a list box
  // so marked for the row's text, and copies it across, where it would
  // otherwise copy the row's item data; the subclass answers. The list box
  // itself still keeps no strings: it took its kind when it was made.
  SetWindowLongPtrW(H(this), GWL_STYLE, GetWindowLongPtrW(H(this), GWL_STYLE) | LBS_HASSTRINGS);
  SetWindowSubclass(H(this), ListSubclass, kSubclassId, 0);
  win32::NameRows(H(this), ListRowText, ListRowNote);
}

namespace {
int ListCount(const TListBox& list) {
  return static_cast<int>(SendMessageW(H(&list), LB_GETCOUNT, 0, 0));
}

void CheckIndex(const TListBox& list, int index) {
  if (index < 0 || index >= ListCount(list)) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

rtl::StringList& RowsOf(const TListBox& list) { return StateOf(&list).rows; }

}  // namespace

bool TListBox::Selected(int index) const {
  CheckIndex(*this, index);
  return SendMessageW(H(this), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TListBox::SetSelected(int index, bool selected) {
  CheckIndex(*this, index);
  if (selected) {
    SendMessageW(H(this), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  } else if (ItemIndex() == index) {
    SendMessageW(H(this), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
}

int TListBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(H(this), LB_GETCURSEL, 0, 0));
}

void TListBox::SetItemIndex(int index) {
  if (index < 0) {
    SendMessageW(H(this), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  SetSelected(index, true);
}

void TListBox::DeleteSelected() {
  const int index = ItemIndex();
  if (index < 0) return;
  ControlState& state = StateOf(this);
  rtl::StringList& rows = state.rows;
  if (static_cast<std::size_t>(index) < rows.size()) {
    if (!state.notes.empty()) state.notes.erase(rows[static_cast<std::size_t>(index)]);
    rows.erase(static_cast<std::size_t>(index));
  }
  SendMessageW(H(this), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendMessageW(H(this), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void TListBox::SetItemHeight(int height) {
  StateOf(this).item_height = height;
  ApplyItemHeight(this);
}

void TListBox::SetRowNote(int index, std::u16string_view note) {
  CheckIndex(*this, index);
  ControlState& state = StateOf(this);
  const std::u16string& entry = state.rows[static_cast<std::size_t>(index)];
  if (note.empty()) {
    state.notes.erase(entry);
    return;
  }
  state.notes[entry] = note;
  if (state.tooltip != nullptr) return;
  // One tool, the whole list: what it shows is asked for each time.
  state.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, H(this), nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (state.tooltip == nullptr) return;
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = H(this);
  tool.uId = reinterpret_cast<UINT_PTR>(H(this));
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(state.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // And the tool that shows a selected row's note beside it, when asked.
  TOOLINFOW selected = SelectedNoteTool(H(this));
  selected.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  selected.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(state.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&selected));
  // Paths are long: wrapped at the list's width rather than off the screen.
  RECT area;
  GetClientRect(H(this), &area);
  SendMessageW(state.tooltip, TTM_SETMAXTIPWIDTH, 0, area.right - area.left);
}

std::u16string TListBox::RowNote(int index) const {
  CheckIndex(*this, index);
  std::wstring note;
  ListRowNote(H(this), static_cast<DWORD>(index), note);
  return std::u16string(note.begin(), note.end());
}

int TListBoxStrings::Count() const { return ListCount(owner_); }

std::u16string TListBoxStrings::Strings(int index) const {
  CheckIndex(owner_, index);
  return RowsOf(owner_)[static_cast<std::size_t>(index)];
}

void TListBoxStrings::Add(const std::u16string& entry) {
  rtl::StringList& rows = RowsOf(owner_);
  rows.push_back(entry);
  if (SendMessageW(H(&owner_), LB_ADDSTRING, 0, 0) < 0) {
    rows.pop_back();
    throw std::length_error("Out of system resources");
  }
}

void TListBoxStrings::Assign(const rtl::StringList& entries) {
  HWND list = H(&owner_);
  StateOf(&owner_).notes.clear();
  rtl::StringList& rows = RowsOf(owner_);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  rows = entries;
  if (SendMessageW(list, LB_SETCOUNT, entries.size(), 0) < 0) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    rows.clear();
    throw std::length_error("Out of system resources");
  }
  InvalidateRect(list, nullptr, TRUE);
}

void TListBoxStrings::Clear() {
  SendMessageW(H(&owner_), LB_RESETCONTENT, 0, 0);
  StateOf(&owner_).notes.clear();
  RowsOf(owner_).clear();
}

TLabel::TLabel(TComponent* Owner) : TControl(Owner) {
  handle_ = MakeChild(this, L"STATIC", SS_LEFT | SS_NOTIFY | SS_NOPREFIX);
  SetWindowSubclass(H(this), LabelSubclass, kSubclassId, 0);
  StateOf(this).auto_size = true;
}

void TLabel::SetAutoSize(bool on) {
  StateOf(this).auto_size = on;
  if (on) FitToCaption(this);
}

TGauge::TGauge(TComponent* Owner) : TControl(Owner) { handle_ = MakeChild(this, kGaugeClass, 0); }

void TGauge::Changed(int old_percent) {
  if (PercentDone() == old_percent) return;
  InvalidateRect(H(this), nullptr, FALSE);
  UpdateWindow(H(this));
}

TTimer::TTimer(TComponent* Owner) : TComponent(Owner) {
  RegisterClasses();
  HWND hwnd = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  handle_ = hwnd;
  SetTimer(hwnd, 1, 1000, nullptr);
}

TTimer::~TTimer() {
  KillTimer(static_cast<HWND>(handle_), 1);
  DestroyWindow(static_cast<HWND>(handle_));
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  SetTimer(static_cast<HWND>(handle_), 1, static_cast<UINT>(milliseconds), nullptr);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled) {
    SetTimer(static_cast<HWND>(handle_), 1, static_cast<UINT>(interval_), nullptr);
  } else {
    KillTimer(static_cast<HWND>(handle_), 1);
  }
}

}  // namespace widgets
