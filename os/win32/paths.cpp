// The Win32 backend's path forms, on GetCurrentDirectoryW,
// GetFullPathNameW and GetFinalPathNameByHandleW, and the code page's
// reach, on WideCharToMultiByte and MultiByteToWideChar. Paths of MAX_PATH
// characters or more, and paths that Win32 path parsing would change (a
// trailing dot or blank, a device name), reach the system in their
// extended-length form (\\?\), made absolute here with every name kept,
// so long paths work where the system's long-path setting is off and
// "a.jpg." is not "a.jpg".
#include "os/win32/paths.h"

#include <algorithm>
#include <vector>

#include "os/paths.h"

namespace os {
namespace {

// The call with no buffer gives the size with the terminating null, the second the length without
// it, so the resize drops the null. A failure leaves the string empty, which ExtendedForm tests
// for.
std::wstring CurrentDirectory() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

// "nul", "com1", "lpt\u00B9" ...: what a name names up to its first dot,
// less trailing blanks, when that is a device.
bool IsDeviceName(std::u16string_view name) {
  // An extension or a stream name does not stop a name from being a device: "NUL.txt" and "com1
  // .jpg" are cut to "NUL" and "com1" before the comparison.
  name = name.substr(0, name.find_first_of(u".:"));
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  std::u16string lower(name);
  for (char16_t& c : lower) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  if (lower == u"con" || lower == u"prn" || lower == u"aux" || lower == u"nul") return true;
  // A port needs exactly one digit after its three letters, so "com", "com0" and "com10" are
  // ordinary names.
  if (lower.size() != 4 || (lower.substr(0, 3) != u"com" && lower.substr(0, 3) != u"lpt")) {
    return false;
  }
  const char16_t digit = lower[3];
  return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
         digit == u'\u00B3';
}

}  // namespace

std::wstring ExtendedForm(const std::wstring& path) {
  std::wstring root;  // \\?\C: or \\?\UNC\server\share
  std::wstring_view rest;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // For "\\server\share\a.jpg" the first round stops past the separator after "server", the
    // second at the one after "share". The root becomes \\?\UNC\server\share and the rest
    // "\a.jpg".
    std::size_t end = 2;
    for (int part = 0; part < 2 && end < path.size(); ++part) {  // server, share
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      if (part == 0 && end < path.size()) ++end;
    }
    root = L"\\\\?\\UNC\\" + path.substr(2, end - 2);
    for (wchar_t& c : root) c = c == L'/' ? L'\\' : c;
    rest = std::wstring_view(path).substr(end);
  } else if (path.size() >= 2 && path[1] == L':') {
    if (path.size() == 2 || !IsSeparator(path[2])) {
      // Relative to that drive's current folder, which only the drive gives.
      const wchar_t drive[] = {path[0], L':', L'\0'};
      std::wstring folder(MAX_PATH, L'\0');
      const DWORD length = GetFullPathNameW(drive, MAX_PATH, folder.data(), nullptr);
      folder.resize(length > 0 && length < MAX_PATH ? length : 0);
      if (folder.empty()) folder = {path[0], L':'};  // its root, then
      // "C:a.jpg" with C:\photos current comes back in as "C:\photos\a.jpg". A folder that ends in
      // a backslash gives a doubled one, which the split below drops as an empty name.
      return ExtendedForm(folder + L"\\" + path.substr(2));
    }
    root = std::wstring(kExtended) + path.substr(0, 2);
    rest = std::wstring_view(path).substr(2);
  } else {
    const std::wstring folder = CurrentDirectory();
    if (StartsWith(folder, kExtended) || folder.empty()) return std::wstring(kExtended) + path;
    if (!path.empty() && IsSeparator(path[0])) {  // the current drive's root
      // The root is "C:" for a drive, or everything up to the separator after the share for a
      // network folder. With no such separator the search gives npos, and substr takes the whole
      // folder.
      const std::size_t root_end =
          IsSeparator(folder[0]) ? folder.find_first_of(L"\\/", folder.find_first_of(L"\\/", 2) + 1)
                                 : 2;
      return ExtendedForm(folder.substr(0, root_end) + path);
    }
    return ExtendedForm(folder + L"\\" + path);
  }
  // These views point into `path`, which outlives them, so no name is copied before the join.
  std::vector<std::wstring_view> names;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring_view name = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      // A ".." with nothing left to drop is ignored, so the path cannot climb above its root:
      // "C:\a\..\..\b" gives \\?\C:\b.
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  if (names.empty()) return root + L"\\";
  for (const std::wstring_view name : names) {
    root += L'\\';
    root += name;
  }
  return root;
}

// Tests each name on the way, not just the last, since a folder called "a." is changed as well. An
// extended path is exempt because Win32 does not parse it.
bool ParsingChangesPath(std::u16string_view path) {
  const std::wstring wide = Wide(path);
  if (StartsWith(wide, kExtended)) return false;
  if (StartsWith(wide, kDevice)) return true;
  while (!path.empty()) {
    std::size_t end = path.find_first_of(u"\\/");
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view name = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    // These end in a dot too, but are steps rather than names, and ExtendedForm resolves them
    // itself.
    if (name.empty() || name == u"." || name == u"..") continue;
    if (name.back() == u'.' || name.back() == u' ' || IsDeviceName(name)) return true;
  }
  return false;
}

std::wstring SystemPath(std::u16string_view path) {
  std::wstring wide = Wide(path);
  // Both prefixes go through as they are. This must come before the test below, for which a device
  // path counts as changed by parsing and would be sent to ExtendedForm.
  if (StartsWith(wide, kExtended) || StartsWith(wide, kDevice)) return wide;
  if (wide.size() < MAX_PATH && !ParsingChangesPath(path)) return wide;
  return ExtendedForm(wide);
}

// Converts the text to the code page and back, and accepts it only if the same text returns. The
// default-character flag catches what the page lacks. The comparison catches silent changes, such
// as a lone surrogate that UTF-8 turns into U+FFFD.
bool CodePageCarries(std::u16string_view text, unsigned code_page) {
  if (text.empty()) return true;
  const std::wstring wide = Wide(text);
  const int length = static_cast<int>(wide.size());
  // The UTF code pages take neither flag nor default character.
  const bool utf = code_page == CP_UTF8 || code_page == CP_UTF7;
  // Without this flag a lookalike may be substituted and not reported, such as "A" for "Ā" in code
  // page 1252.
  const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* const defaulted = utf ? nullptr : &used_default;
  const int size =
      WideCharToMultiByte(code_page, flags, wide.c_str(), length, nullptr, 0, nullptr, defaulted);
  // A size of zero is a failed call, for instance for a code page the system does not have.
  if (size <= 0 || used_default) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, flags, wide.c_str(), length, bytes.data(), size, nullptr,
                      defaulted);
  if (used_default) return false;
  const int back = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  // A failed conversion back leaves this empty, which cannot equal the text, as empty text has
  // returned already.
  std::wstring round_trip(static_cast<std::size_t>(std::max(back, 0)), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, round_trip.data(), back);
  return round_trip == wide;
}

std::wstring FinalPath(HANDLE handle, std::u16string_view typed) {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // On success the length leaves out the null and is below the buffer's size. A value at or above
  // it is the size needed, so one retry follows.
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= buffer.size()) {
    return GetLastError() == ERROR_MORE_DATA && !typed.empty() ? ExtendedForm(Wide(typed))
                                                               : std::wstring();
  }
  buffer.resize(length);
  return buffer;
}

std::wstring DosForm(const std::wstring& path) {
  // Must be tested before the plain prefix, which these paths share: cutting only four characters
  // would leave "UNC\server\share", a relative path. Cutting eight and adding two backslashes
  // gives "\\server\share".
  if (StartsWith(path, L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (StartsWith(path, kExtended)) return path.substr(4);
  return path;
}

std::wstring Child(const std::wstring& parent, std::wstring_view name) {
  std::wstring child = parent;
  if (!child.empty() && child.back() != L'\\') child += L'\\';
  child += name;
  return child;
}

// "C:a" and "\a" are not absolute: the first depends on the drive's current folder, the second on
// the current drive.
bool IsAbsolutePath(std::u16string_view path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
  return path.size() >= 3 && path[1] == u':' && IsSeparator(path[2]) &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

std::u16string AbsolutePath(std::u16string_view path) {
  const std::wstring wide = Wide(path.empty() ? u"." : path);
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length =
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  }
  if (length == 0 || length >= buffer.size()) return {};
  buffer.resize(length);
  return std::u16string(buffer.begin(), buffer.end());
}

}  // namespace os
