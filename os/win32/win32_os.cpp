// Win32 backend of the os layer.
// Paths of MAX_PATH characters or more, and paths that Win32 path parsing
// would change (a trailing dot or blank, a device name), reach the system in
// their extended-length form (\\?\), made absolute here with every name
// kept, so long paths work where the system's long-path setting is off and
// "a.jpg." is not "a.jpg". The tool is never handed such a path, nor a
// command line the system code page cannot carry to a narrow program: that
// one goes as a line of UTF-8 on its standard input instead.
// Stands on: FindFirstFileW, FindNextFileW and FindClose for the directory
// search and the single-entry lookup, GetFileAttributesW for the folder and
// presence tests, CreateFileW with GetFinalPathNameByHandleW for the target
// of a link, GetCurrentDirectoryW and GetFullPathNameW for absolute paths,
// WideCharToMultiByte and MultiByteToWideChar for the code page,
// CreatePipe, the process attribute list and CreateProcessW,
// WaitForSingleObject and CloseHandle for the tool.
// Like the POSIX backend, the search does not yield symbolic links and
// junctions (name-surrogate reparse points), so a listing never loops; other
// reparse points, such as cloud placeholders, are ordinary files here.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "os/win32/system_paths.h"

namespace os {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool StartsWith(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";

std::wstring CurrentDirectory() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

// The extended-length form of `path`: absolute, "." and ".." resolved and
// empty names dropped, every other name exactly as it is (GetFullPathNameW
// would drop trailing dots and blanks).
std::wstring ExtendedForm(const std::wstring& path) {
  std::wstring root;  // \\?\C: or \\?\UNC\server\share
  std::wstring_view rest;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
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
      return ExtendedForm(folder + L"\\" + path.substr(2));
    }
    root = std::wstring(kExtended) + path.substr(0, 2);
    rest = std::wstring_view(path).substr(2);
  } else {
    const std::wstring folder = CurrentDirectory();
    if (StartsWith(folder, kExtended) || folder.empty()) return std::wstring(kExtended) + path;
    if (!path.empty() && IsSeparator(path[0])) {  // the current drive's root
      const std::size_t root_end =
          IsSeparator(folder[0]) ? folder.find_first_of(L"\\/", folder.find_first_of(L"\\/", 2) + 1)
                                 : 2;
      return ExtendedForm(folder.substr(0, root_end) + path);
    }
    return ExtendedForm(folder + L"\\" + path);
  }
  std::vector<std::wstring_view> names;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring_view name = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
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

// "nul", "com1", "lpt\u00B9" ...: what a name names up to its first dot,
// less trailing blanks, when that is a device.
bool IsDeviceName(std::u16string_view name) {
  name = name.substr(0, name.find_first_of(u".:"));
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  std::u16string lower(name);
  for (char16_t& c : lower) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  if (lower == u"con" || lower == u"prn" || lower == u"aux" || lower == u"nul") return true;
  if (lower.size() != 4 || (lower.substr(0, 3) != u"com" && lower.substr(0, 3) != u"lpt")) {
    return false;
  }
  const char16_t digit = lower[3];
  return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
         digit == u'\u00B3';
}

}  // namespace

bool ParsingChangesPath(std::u16string_view path) {
  const std::wstring wide = Wide(path);
  if (StartsWith(wide, kExtended)) return false;
  if (StartsWith(wide, kDevice)) return true;
  while (!path.empty()) {
    std::size_t end = path.find_first_of(u"\\/");
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view name = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    if (name.empty() || name == u"." || name == u"..") continue;
    if (name.back() == u'.' || name.back() == u' ' || IsDeviceName(name)) return true;
  }
  return false;
}

std::wstring SystemPath(std::u16string_view path) {
  std::wstring wide = Wide(path);
  if (StartsWith(wide, kExtended) || StartsWith(wide, kDevice)) return wide;
  if (wide.size() < MAX_PATH && !ParsingChangesPath(path)) return wide;
  return ExtendedForm(wide);
}

bool CodePageCarries(std::u16string_view text, unsigned code_page) {
  if (text.empty()) return true;
  const std::wstring wide = Wide(text);
  const int length = static_cast<int>(wide.size());
  // The UTF code pages take neither flag nor default character.
  const bool utf = code_page == CP_UTF8 || code_page == CP_UTF7;
  const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* const defaulted = utf ? nullptr : &used_default;
  const int size =
      WideCharToMultiByte(code_page, flags, wide.c_str(), length, nullptr, 0, nullptr, defaulted);
  if (size <= 0 || used_default) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, flags, wide.c_str(), length, bytes.data(), size, nullptr,
                      defaulted);
  if (used_default) return false;
  const int back = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  std::wstring round_trip(static_cast<std::size_t>(std::max(back, 0)), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, round_trip.data(), back);
  return round_trip == wide;
}

namespace {

bool IsLink(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(data.dwReserved0);
}

void Fill(const WIN32_FIND_DATAW& data, FindData& entry) {
  const wchar_t* name = data.cFileName;
  entry.name.assign(name, name + wcslen(name));
  entry.attributes = data.dwFileAttributes;
  entry.size_high = data.nFileSizeHigh;
  entry.size_low = data.nFileSizeLow;
}

// Moves past links; false when the search has no further entry.
bool SkipLinks(HANDLE search, WIN32_FIND_DATAW& data) {
  while (IsLink(data)) {
    if (!FindNextFileW(search, &data)) return false;
  }
  return true;
}

}  // namespace

bool DirectorySearch::First(std::u16string_view pattern, FindData& entry) {
  Close();
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(SystemPath(pattern).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  handle_ = search;
  if (!SkipLinks(search, data)) return false;
  Fill(data, entry);
  return true;
}

bool DirectorySearch::Next(FindData& entry) {
  if (handle_ == nullptr) return false;
  WIN32_FIND_DATAW data;
  if (!FindNextFileW(handle_, &data) || !SkipLinks(handle_, data)) return false;
  Fill(data, entry);
  return true;
}

void DirectorySearch::Close() {
  if (handle_ != nullptr) FindClose(handle_);
  handle_ = nullptr;
}

bool LookupFirst(std::u16string_view path, FindData& entry) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(SystemPath(path).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  Fill(data, entry);
  FindClose(search);
  return true;
}

bool IsFolder(std::u16string_view path) {
  const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ResolveLink(std::u16string_view path, std::u16string& target) {
  if (path.find_first_of(u"*?") != std::u16string_view::npos) return false;  // no such name
  const std::wstring wide = SystemPath(path);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(wide.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  if (!IsLink(data)) return false;
  target.clear();
  // Opening the link opens what it finally points to; the handle then names
  // that entry.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(file);
  if (length == 0 || length >= buffer.size()) return true;
  buffer.resize(length);
  // The system answers in the \\?\ form; the tool gets the usual one.
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    buffer = L"\\\\" + buffer.substr(8);
  } else if (buffer.rfind(L"\\\\?\\", 0) == 0) {
    buffer = buffer.substr(4);
  }
  target.assign(buffer.begin(), buffer.end());
  return true;
}

bool IsProgramPresent(std::u16string_view name) {
  const DWORD attributes = GetFileAttributesW(Wide(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// A file the tool may be handed: it exists, is no folder, and Win32 path
// parsing, which the tool's own opening goes through, leaves its path as
// it is (so "a.jpg." beside "a.jpg" and "com1.jpg" are never handed over).
bool IsRegularFile(std::u16string_view path) {
  if (ParsingChangesPath(path)) return false;
  const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Hands `handle` to a program started with it as the one handle it
// inherits.
class InheritOnly {
 public:
  explicit InheritOnly(HANDLE& handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle,
                                       sizeof(handle), nullptr, nullptr);
  }
  ~InheritOnly() { DeleteProcThreadAttributeList(list_); }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

// Starts the program with `input` on its standard input, through a pipe
// whose read end is the one handle it inherits; its output and error go
// nowhere. The input is written whole and the pipe closed before the wait.
bool StartWithInput(std::wstring& command_line, const std::string& input,
                    PROCESS_INFORMATION& process) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Room for all of it: the write cannot wait on a program that reads late.
  if (!CreatePipe(&read_end, &write_end, &inheritable, static_cast<DWORD>(input.size() + 1))) {
    return false;
  }
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  bool started = false;
  {
    const InheritOnly inherit(read_end);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = read_end;
    startup.lpAttributeList = inherit.list();
    started =
        inherit.ready() && CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                          NORMAL_PRIORITY_CLASS | EXTENDED_STARTUPINFO_PRESENT,
                                          nullptr, nullptr, &startup.StartupInfo, &process);
  }
  CloseHandle(read_end);
  for (std::size_t at = 0; started && at < input.size();) {
    DWORD written = 0;
    if (!WriteFile(write_end, input.data() + at, static_cast<DWORD>(input.size() - at), &written,
                   nullptr)) {
      break;  // the program is gone, or never reads: its wait tells
    }
    at += written;
  }
  CloseHandle(write_end);
  return started;
}

}  // namespace

bool RunAndWaitProcess(const CommandLine& command, const std::function<void()>& still_running) {
  if (command.file && !IsRegularFile(command.file->path)) return false;
  // A narrow program reads its command line in the system code page: what
  // that cannot carry would arrive changed, or as look-alikes that change
  // its arguments.
  const bool via_input = !CodePageCarries(command.command_line, GetACP());
  if (via_input && command.command_line_via_input.empty()) return false;
  // CreateProcessW may write into the command line: it gets a copy of its own.
  std::wstring buffer = Wide(via_input ? command.command_line_via_input : command.command_line);

  PROCESS_INFORMATION process{};
  if (via_input) {
    if (!StartWithInput(buffer, command.input, process)) return false;
  } else {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &process)) {
      return false;
    }
  }
  // Whatever the call does, the program is waited for before it goes on.
  std::exception_ptr failure;
  if (still_running &&
      WaitForSingleObject(process.hProcess, kStillRunningMilliseconds) == WAIT_TIMEOUT) {
    try {
      still_running();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace os
