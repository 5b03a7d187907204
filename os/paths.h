// Paths as the system writes them: the separator, and whether a path is
// complete without a current folder.
#pragma once

#include <string>
#include <string_view>

namespace os {

// Separator between a folder and an entry name, as the system writes paths.
#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// True when `path` names a place without a current folder or drive to
// complete it: "/..." on POSIX; "C:\..." or "\\server\..." on Windows.
bool IsAbsolutePath(std::u16string_view path);

// `path` made absolute against our own working folder (on Windows, a path
// relative to a drive against that drive's); empty when it cannot be.
std::u16string AbsolutePath(std::u16string_view path);

}  // namespace os
