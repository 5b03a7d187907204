// Paths as the Win32 file functions are handed them. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace os {

// The path itself while it is shorter than MAX_PATH; beyond, its extended-
// length form (\\?\C:\... or \\?\UNC\server\share\...), made absolute and
// normalised first, as that form must be, so that a system whose long
// paths are off still reaches it. Used for the system calls alone: the
// paths the program shows and hands the tool stay as they are.
std::wstring SystemPath(std::u16string_view path);

}  // namespace os
