// The Win32 backend of the window-class layer: the base control classes.
#include "widgets/win32/Look.h"
#include "widgets/win32/Scaling.h"
#include "widgets/win32/Widgets.h"

namespace widgets {

using namespace backend;

TControl::TControl(TComponent* Owner)
    : TComponent(Owner), state_(std::make_unique<BackendState>()) {}

TControl::~TControl() {
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  if (handle_ != nullptr) DestroyWindow(H(this));
}

TWinControl::~TWinControl() {
  // Children outlive this control's window only as long as their owner
  // keeps them; they must not go down with it.
  for (TControl* child : children_) {
    ::SetParent(H(child), ParkingWindow());
    child->parent_ = nullptr;
  }
}

void TControl::NameChanged() {}

void TControl::SetParent(TWinControl* parent) {
  parent_ = parent;
  parent->children_.push_back(this);
  ::SetParent(H(this), H(parent));
  ApplyFont(this);
  Place(this);  // on a form of another DPI than the one it was made on
  ShowWindow(H(this), SW_SHOWNA);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  ControlState& state = StateOf(this);
  state.placed = true;
  state.left = left;
  state.top = top;
  state.width = width;
  state.height = height;
  Place(this);
}

namespace {
RECT RectInParent(HWND hwnd) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

int TControl::Left() const { return RectInParent(H(this)).left; }
int TControl::Top() const { return RectInParent(H(this)).top; }
int TControl::Width() const {
  RECT rect;
  GetWindowRect(H(this), &rect);
  return rect.right - rect.left;
}
int TControl::Height() const {
  RECT rect;
  GetWindowRect(H(this), &rect);
  return rect.bottom - rect.top;
}

void TControl::SetCaption(std::u16string_view caption) {
  SetWindowTextW(H(this), Wide(caption).c_str());
  if (StateOf(this).auto_size) FitToCaption(this);
}

std::u16string TControl::Caption() const { return WindowText(H(this)); }

void TControl::SetFont(const TFont& font) {
  ControlState& state = StateOf(this);
  state.has_font = true;
  state.font = font;
  ApplyFont(this);
}

void TControl::SetCursor(TCursor cursor) { StateOf(this).cursor = cursor; }

bool TControl::Visible() const { return IsWindowVisible(H(this)) != FALSE; }

void TControl::Refresh() {
  // A list marks what changed itself (the rows gone, moved or selected):
  // only that is drawn, not every row in view, at each file of a run.
  const UINT whole = dynamic_cast<TListBox*>(this) != nullptr ? 0 : RDW_INVALIDATE | RDW_ERASE;
  RedrawWindow(H(this), nullptr, nullptr, whole | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWinControl::SetFocus() { ::SetFocus(H(this)); }

bool TWinControl::Focused() const { return GetFocus() == H(this); }

}  // namespace widgets
