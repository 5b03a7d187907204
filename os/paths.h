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

// `path`, behind "./" (".\" on Windows) when it starts with one of the
// characters `risky`, which a program would read as more than a name; no
// absolute path starts with one.
inline std::u16string BehindCurrentFolder(std::u16string_view path, std::u16string_view risky) {
  std::u16string guarded;
  if (!path.empty() && risky.find(path.front()) != std::u16string_view::npos) {
    guarded = u".";
    guarded += kPathSeparator;
  }
  guarded += path;
  return guarded;
}

// True when `path` names a place without a current folder or drive to
// complete it: "/..." on POSIX; "C:\..." or "\\server\..." on Windows.
bool IsAbsolutePath(std::u16string_view path);

// `path` made absolute against our own working folder (on Windows, a path
// relative to a drive against that drive's); empty when it cannot be.
std::u16string AbsolutePath(std::u16string_view path);

}  // namespace os
