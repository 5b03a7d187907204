// The Win32 backend's windows behind the controls: the classes of our
// own, their window procedures, and the subclasses of the system's
// controls. For the backend only.
#pragma once

#include "widgets/win32/Shared.h"

namespace widgets::backend {

// Whether a message is the user's input: keys, the mouse in or on a window.
bool IsInput(UINT message);

// Whether input asks to close the main window: a click on its close box,
// or Alt+F4 in it.
bool AsksToClose(const MSG& message);

// Set while the program itself sets a field's text.
bool& OwnTextChange();

// The path field's and the labels' subclasses.
LRESULT CALLBACK EditSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                              DWORD_PTR);
LRESULT CALLBACK LabelSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                               DWORD_PTR);

void RegisterClasses();

// Controls are made before they have a parent; until then they wait here.
HWND ParkingWindow();

HWND MakeChild(TControl* control, const wchar_t* window_class, DWORD style, DWORD ex_style = 0);

// The dialog manager tabs in z-order: puts each container's children in
// their tab order.
void ArrangeTabOrder(const TWinControl* container);
HWND FirstTabStop(const TWinControl* container);

}  // namespace widgets::backend
