// Paths and command lines as the Win32 functions are handed them: the
// extended-length form, the usual one, the final path of an open handle,
// and what the code page carries. For the Win32 backend and its tests.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace os {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

inline bool StartsWith(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

inline constexpr std::wstring_view kExtended = L"\\\\?\\";
inline constexpr std::wstring_view kDevice = L"\\\\.\\";

// The path itself while it is shorter than MAX_PATH and Win32 path parsing
// leaves it as it is; otherwise its extended-length form (\\?\C:\... or
// \\?\UNC\server\share\...), made absolute and normalised first, as that
// form must be, but with every name kept exactly: a system whose long paths
// are off still reaches it, and a name such as "a.jpg." or "nul.jpg" names
// that entry, not "a.jpg" or a device. Used for the system calls alone:
// the paths the program shows and hands the tool stay as they are.
std::wstring SystemPath(std::u16string_view path);

// True when Win32 path parsing would have `path` name something other than
// what its text says: a name that ends in a dot or a blank (both are
// dropped), a device name with any extension or none ("con", "prn", "aux",
// "nul", "com1" to "com9" and "lpt1" to "lpt9", also with the superscript
// digits, in any letter case: "nul.jpg" opens the null device), or a path
// in the device namespace (\\.\). A path already in the \\?\ form is taken
// as it stands.
bool ParsingChangesPath(std::u16string_view path);

// True when the text survives the code page `code_page` exactly: converted
// without best-fit look-alikes and without any default character, and back
// to the same text. A narrow program that reads its command line in that
// code page then receives what was meant, every character in place.
bool CodePageCarries(std::u16string_view text, unsigned code_page);

// The extended-length form of `path`: absolute, "." and ".." resolved and
// empty names dropped, every other name exactly as it is (GetFullPathNameW
// would drop trailing dots and blanks).
std::wstring ExtendedForm(const std::wstring& path);

// The usual form of a \\?\ path, as programs are handed paths.
std::wstring DosForm(const std::wstring& path);

// The full path the system has for a folder opened by `typed`, in the
// extended form: no link in it, and every name read as itself. Wine answers with a
// failure where that is MAX_PATH long or longer; the typed path's own
// extended form serves then.
std::wstring FinalPath(HANDLE handle, std::u16string_view typed);

// `name` in the folder `parent` (a drive's root ends in a separator already).
std::wstring Child(const std::wstring& parent, std::wstring_view name);

}  // namespace os
