// Win32 backend of the os layer.
// Paths of MAX_PATH characters or more reach the system in their extended-
// length form (GetFullPathNameW, then \\?\), so long paths work where the
// system's long-path setting is off.
// Stands on: FindFirstFileW, FindNextFileW and FindClose for the directory
// search and the single-entry lookup, GetFileAttributesW for the folder and
// presence tests, CreateFileW with GetFinalPathNameByHandleW for the target
// of a link, CreateProcessW, WaitForSingleObject and CloseHandle for the tool.
// Like the POSIX backend, the search does not yield symbolic links and
// junctions (name-surrogate reparse points), so a listing never loops; other
// reparse points, such as cloud placeholders, are ordinary files here.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <exception>
#include <string>

#include "os/os.h"
#include "os/win32/long_paths.h"

namespace os {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

std::wstring SystemPath(std::u16string_view path) {
  std::wstring wide = Wide(path);
  if (wide.size() < MAX_PATH || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) return wide;
  full.resize(size);
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;                           // a device, \\.\name
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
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

// A file the tool may be handed: it exists and is no folder.
bool IsRegularFile(std::u16string_view path) {
  const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool RunAndWaitProcess(const CommandLine& command, const std::function<void()>& still_running) {
  if (command.file && !IsRegularFile(command.file->path)) return false;
  // CreateProcessW may write into the command line: it gets a copy of its own.
  std::wstring buffer = Wide(command.command_line);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &process)) {
    return false;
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
