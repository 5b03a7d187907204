// Paths and command lines as the Win32 functions are handed them. Windows
// only.
#pragma once

#include <string>
#include <string_view>

namespace os {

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

}  // namespace os
