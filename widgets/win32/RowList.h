// The Win32 backend's list box: a system list box that keeps no strings,
// its rows drawn, named and noted from the control's own rows. For the
// backend only.
#pragma once

#include "widgets/win32/Shared.h"

namespace widgets::backend {

// The text of row `row` of the list box `hwnd`; false when it has none.
bool ListRowText(HWND hwnd, DWORD row, std::wstring& text);

// The note on row `row` of the list box `hwnd`; false when it has none.
bool ListRowNote(HWND hwnd, DWORD row, std::wstring& text);

// The tooltip's tool that shows the selected row's note.
constexpr UINT_PTR kSelectedNoteTool = 1;
TOOLINFOW SelectedNoteTool(HWND list);

// Shows the note of the row now selected beside it, if it has one.
void ShowSelectedNote(HWND list);

// A row drawn as the system's list box draws its own strings.
void DrawRow(const TListBox& list, const DRAWITEMSTRUCT& item);

// The list box's subclass (see RowList.cpp).
LRESULT CALLBACK ListSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                              DWORD_PTR);

}  // namespace widgets::backend
