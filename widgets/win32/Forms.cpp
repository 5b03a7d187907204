// The Win32 backend of the window-class layer: the forms and the application.
#include "widgets/win32/Look.h"
#include "widgets/win32/Scaling.h"
#include "widgets/win32/Widgets.h"

namespace widgets {

using namespace backend;

TApplication* Application = nullptr;

namespace {
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;

}  // namespace

TForm::TForm(TComponent* Owner) : TWinControl(Owner) {
  RegisterClasses();
  HWND hwnd =
      CreateWindowExW(kFormExStyle, kFormClass, L"", kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100,
                      100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  handle_ = hwnd;
  TabStop = false;
  StateOf(this).dpi = WindowDpi(hwnd);
}

TForm::~TForm() {
  DestroyComponents();  // the controls go first, while the window is whole
  SetWindowLongPtrW(H(this), GWLP_USERDATA, 0);
  DestroyWindow(H(this));
  handle_ = nullptr;
}

void TForm::SetClientSize(int width, int height) {
  ControlState& state = StateOf(this);
  state.client_width = width;
  state.client_height = height;
  SizeClient(this);
}

int TForm::ClientWidth() const {
  RECT rect;
  GetClientRect(H(this), &rect);
  return rect.right;
}

int TForm::ClientHeight() const {
  RECT rect;
  GetClientRect(H(this), &rect);
  return rect.bottom;
}

void TForm::SetWindowFont(const TFont& font) {
  ControlState& state = StateOf(this);
  state.has_font = true;
  state.font = font;
  ApplyFontTree(this);
}

void TForm::Show() {
  HWND hwnd = H(this);
  if (!shown_before_) {
    shown_before_ = true;
    if (Application != nullptr && Application->MainForm() == this) {
      // A tool window stays off the task bar unless asked: the main one is.
      // Whether it takes dropped files stays as it was set.
      SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    }
    SetWindowIcons(hwnd);
    ArrangeTabOrder(this);
    if (Position == TPosition::poScreenCenter) {
      RECT work, window;
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      GetWindowRect(hwnd, &window);
      const int width = window.right - window.left, height = window.bottom - window.top;
      SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (HWND first = FirstTabStop(this)) SetPropW(hwnd, L"VelmoraFocus", first);
  }
  ShowWindow(hwnd, SW_SHOW);
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd);
  if (auto* saved = static_cast<HWND>(GetPropW(hwnd, L"VelmoraFocus"));
      saved && GetFocus() == nullptr) {
    ::SetFocus(saved);
  }
}

void TForm::Hide() { ShowWindow(H(this), SW_HIDE); }

void TForm::AcceptDroppedPaths(bool accept) { DragAcceptFiles(H(this), accept ? TRUE : FALSE); }

// Nothing is read on another thread here.
struct TApplication::StartupReads {};

TApplication::TApplication() : TComponent(nullptr) { Application = this; }

TApplication::~TApplication() {
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  // The shell's folder dialog and the list rows' names for screen readers
  // want COM on this thread, before any window is made.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  RegisterClasses();
}

void TApplication::Adopt(TForm* form) {
  if (main_form_ == nullptr) main_form_ = form;
}

void TApplication::Run() {
  if (main_form_ != nullptr) main_form_->Show();
  running_ = true;
  MSG message;
  while (!terminated_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (root != nullptr && IsDialogMessageW(root, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  running_ = false;
}

void TApplication::DropWaitingInput() {
  // The thread's queue holds the input for all its windows; what waits
  // there now arrived while the thread was busy.
  MSG message;
  for (const auto& [first, last] : {std::pair<UINT, UINT>{WM_KEYFIRST, WM_KEYLAST},
                                    std::pair<UINT, UINT>{WM_MOUSEFIRST, WM_MOUSELAST},
                                    std::pair<UINT, UINT>{WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK}}) {
    while (PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) {
    }
  }
}

void TApplication::AnswerWindowSystem() {
  // Looking at the queue answers what other programs send (a broadcast,
  // the system's hung check) and keeps the window from being taken for
  // hung. What was posted is dispatched, where any handler it asks for is
  // refused; input is dropped, but for a request to close the main window
  // (its close box, Alt+F4), which the run takes. A bound, should a window
  // leave its update region unvalidated.
  MSG message;
  for (int handled = 0; handled < 256 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
       ++handled) {
    if (message.message == WM_QUIT) {
      RequestClose();
      continue;
    }
    if (backend::IsInput(message.message)) {
      if (backend::AsksToClose(message)) RequestClose();
      continue;
    }
    DispatchMessageW(&message);
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  if (running_) PostQuitMessage(0);  // also ends a dialog's loop on the way out
}

}  // namespace widgets
