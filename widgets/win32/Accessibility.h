// Names for the rows of a list box that keeps no strings, for screen
// readers: the system's accessible object for a list box reads a row's
// name from the strings the list box keeps, and ours keeps none.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace widgets::win32 {

// The text of row `row` (from 0) of the list box `list`; false when it has
// no such row.
using RowText = bool (*)(HWND list, DWORD row, std::wstring& text);

// From now on each row of `list` is named with its text, asked of `text`
// when a screen reader asks (dynamic annotation of the list's children),
// and described with what `description` gives, where it gives anything.
// Does nothing where the system offers no annotation.
void NameRows(HWND list, RowText text, RowText description);

// Lets go of what NameRows set up; for a list that is being destroyed.
void ForgetRowNames(HWND list);

}  // namespace widgets::win32
