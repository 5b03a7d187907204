// Win32 backend of the os layer.
// Paths of MAX_PATH characters or more, and paths that Win32 path parsing
// would change (a trailing dot or blank, a device name), reach the system in
// their extended-length form (\\?\), made absolute here with every name
// kept, so long paths work where the system's long-path setting is off and
// "a.jpg." is not "a.jpg". A named folder is opened once and held; below
// it, each folder of a listing's or a file's way is opened by name in the
// held folder above it, not by a path, as itself (no link or junction
// followed), and held, not to be renamed or replaced, while it is searched
// or while the tool runs in it: no depth is too deep for a listing.
// The tool starts inside the file's folder with ".\name", never with a
// name that parsing would change, and gets anything beyond ASCII as a line
// of UTF-8 on its standard input: a narrow program reads its command line
// in the code page, and bytes that happen to be UTF-8 as UTF-8.
// Stands on: NtCreateFile (relative to a held folder) and
// NtQueryDirectoryFile (64 KiB batches, or one entry by its name) for the
// directory search, the walk to a file and its lookup, at any depth;
// FindFirstFileW and FindClose for the lookups of a path typed alone;
// CreateFileW with GetFileInformationByHandle(Ex)
// and GetFinalPathNameByHandleW for the held folders and the target of a
// link; GetFileAttributesW for the folder and presence tests,
// GetCurrentDirectoryW and GetFullPathNameW for absolute paths,
// WideCharToMultiByte and MultiByteToWideChar for the code page,
// GetEnvironmentStringsW, CreatePipe, the process attribute list and
// CreateProcessW, a named mutex per folder (in a private namespace bound
// to the user, where there are such), WaitForSingleObject,
// GetExitCodeProcess and CloseHandle for the tool; VirtualAlloc and
// VirtualFree for pages of memory.
// Like the POSIX backend, the search does not yield symbolic links and
// junctions (name-surrogate reparse points), so a listing never loops; other
// reparse points, such as cloud placeholders, are ordinary files here.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/command_text.h"
#include "os/lock_wait.h"
#include "os/os.h"
#include "os/output_tail.h"
#include "os/utf8.h"
#include "os/win32/system_paths.h"

// ntdll's, which the SDK's headers leave out.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                               PVOID apc_context, PIO_STATUS_BLOCK io, PVOID buffer,
                                               ULONG length,
                                               FILE_INFORMATION_CLASS information_class,
                                               BOOLEAN single_entry, PUNICODE_STRING file_name,
                                               BOOLEAN restart_scan);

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

// A reparse point that stands for another entry: a symbolic link, a
// junction or a mount point (name surrogates all). Wine reports a Unix
// symbolic link as a reparse point without a tag, which on Windows none
// is: a link too.
bool IsLinkTag(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (IsReparseTagNameSurrogate(tag) || tag == 0);
}

bool IsLink(const WIN32_FIND_DATAW& data) {
  return IsLinkTag(data.dwFileAttributes, data.dwReserved0);
}

void Fill(const WIN32_FIND_DATAW& data, FindData& entry) {
  const wchar_t* name = data.cFileName;
  entry.name.assign(name, name + wcslen(name));
  entry.attributes = data.dwFileAttributes;
  entry.size_high = data.nFileSizeHigh;
  entry.size_low = data.nFileSizeLow;
}

// The full path the system has for a folder opened by `typed`, in the
// extended form: no link in it, and every name read as itself. Wine answers with a
// failure where that is MAX_PATH long or longer; the typed path's own
// extended form serves then.
std::wstring FinalPath(HANDLE handle, std::u16string_view typed) {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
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

// The usual form of a \\?\ path, as programs are handed paths.
std::wstring DosForm(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (StartsWith(path, kExtended)) return path.substr(4);
  return path;
}

bool IsFolderHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder opened so that it stays where it is while the handle lives:
// shared for reading and writing but not for deleting, so nobody can
// rename, move or delete it meanwhile (which needs the right to delete);
// what is inside it is left free. Opened with the rights to list and pass
// through it, which sharing weighs (rights to attributes alone it does not).
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens the folder at `path` as typed: links on the way followed.
HANDLE OpenFolderAsTyped(const std::wstring& path) {
  HANDLE folder = CreateFileW(path.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (folder != INVALID_HANDLE_VALUE && !IsFolderHandle(folder, info)) {
    CloseHandle(folder);
    return INVALID_HANDLE_VALUE;
  }
  return folder;
}

// `name` in the folder `parent` (a drive's root ends in a separator already).
std::wstring Child(const std::wstring& parent, std::wstring_view name) {
  std::wstring child = parent;
  if (!child.empty() && child.back() != L'\\') child += L'\\';
  child += name;
  return child;
}

// The folders of a path below a named folder, its names split at either
// separator; false for "." or "..", which no listing yields.
bool SplitNames(std::u16string_view below, std::vector<std::wstring>& names) {
  names.clear();
  while (!below.empty()) {
    std::size_t end = below.find_first_of(u"\\/");
    if (end == std::u16string_view::npos) end = below.size();
    const std::u16string_view name = below.substr(0, end);
    below.remove_prefix(end < below.size() ? end + 1 : end);
    if (name.empty()) continue;
    if (name == u"." || name == u"..") return false;
    names.push_back(Wide(name));
  }
  return true;
}

// Which file or folder a handle has open: the volume serial and the 128-bit
// id where the file system has one (ReFS), else the 64-bit file index
// every one gives.
std::optional<FolderIdentity> IdentityOf(HANDLE handle) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof(id))) {
    std::uint64_t halves[2];
    static_assert(sizeof(halves) == sizeof(id.FileId.Identifier));
    std::memcpy(halves, id.FileId.Identifier, sizeof(halves));
    return FolderIdentity{id.VolumeSerialNumber, halves[1], halves[0]};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FolderIdentity{info.dwVolumeSerialNumber, 0,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The system's number for the file a handle has open; 0 when it has none
// to give (as for a file system with 128-bit numbers).
LONGLONG FileNumberOf(HANDLE handle) {
  FILE_INTERNAL_INFORMATION info{};
  IO_STATUS_BLOCK io{};
  return NT_SUCCESS(
             NtQueryInformationFile(handle, &io, &info, sizeof(info), FileInternalInformation))
             ? info.IndexNumber.QuadPart
             : 0;
}

// A search reads its folder a large batch of entries at a time, as
// FindFirstFileExW does with FIND_FIRST_EX_LARGE_FETCH.
constexpr ULONG kBatchBytes = 64 * 1024;

// One entry as the system lists it, with the file number (the layout of
// FILE_ID_FULL_DIR_INFORMATION). For a reparse point, EaSize holds its tag.
struct ListedEntry {
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER EndOfFile;
  LARGE_INTEGER AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;
  ULONG EaSize;
  LARGE_INTEGER FileId;
  WCHAR FileName[1];
};

constexpr auto kListedEntryClass = static_cast<FILE_INFORMATION_CLASS>(38);

constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);

// Nothing at the name, or on the way to it.
bool IsMissing(NTSTATUS status) {
  return status == static_cast<NTSTATUS>(0xC0000034L) ||  // STATUS_OBJECT_NAME_NOT_FOUND
         status == static_cast<NTSTATUS>(0xC000003AL);    // STATUS_OBJECT_PATH_NOT_FOUND
}

// Opens the entry `name` of the open folder `parent` by the handle, not by
// a path (empty: the folder itself, anew), as `options` asks (a folder, a
// file; the entry itself or what a reparse point leads to); `status` says
// why not.
HANDLE OpenEntryIn(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG sharing,
                   ULONG options, NTSTATUS& status) {
  if (name.size() * sizeof(wchar_t) > 0xFFFF) {
    status = static_cast<NTSTATUS>(0xC0000033L);  // STATUS_OBJECT_NAME_INVALID
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING relative;
  relative.Buffer = const_cast<PWSTR>(name.data());
  relative.Length = relative.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &relative, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE entry = nullptr;
  status = NtCreateFile(&entry, access, &attributes, &io, nullptr, 0, sharing, FILE_OPEN,
                        options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  return NT_SUCCESS(status) ? entry : INVALID_HANDLE_VALUE;
}

// The same for a folder, the entry itself and not what a reparse point
// leads to, held like every folder of a way.
HANDLE OpenFolderIn(HANDLE parent, std::wstring_view name, NTSTATUS& status) {
  return OpenEntryIn(parent, name, kFolderAccess, kFolderSharing,
                     FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT,
                     status);
}

// An entry as its folder lists it now.
struct Listed {
  FindData entry;
  ULONG tag = 0;  // the reparse tag, for a reparse point
};

enum class Lookup { found, missing, failed };

// The entry `name` as the open folder `folder` lists it, read through a
// handle of its own (a handle keeps the first name it was asked for), so
// at any depth: no path is made. Wine lists a Unix link as what it is,
// however it opens one.
Lookup LookUpIn(HANDLE folder, std::wstring_view name, Listed& listed) {
  if (name.empty() || name.find_first_of(L"*?<>\"") != std::wstring_view::npos) {
    return Lookup::failed;  // a pattern, not one name
  }
  NTSTATUS status;
  HANDLE fresh = OpenFolderIn(folder, L"", status);
  if (fresh == INVALID_HANDLE_VALUE) return Lookup::failed;
  // One entry, its name at most the 255 characters a name may have.
  alignas(LARGE_INTEGER) unsigned char buffer[sizeof(ListedEntry) + 512 * sizeof(WCHAR)];
  UNICODE_STRING pattern;
  pattern.Buffer = const_cast<PWSTR>(name.data());
  pattern.Length = pattern.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK io{};
  status = NtQueryDirectoryFile(fresh, nullptr, nullptr, nullptr, &io, buffer, sizeof(buffer),
                                kListedEntryClass, TRUE, &pattern, TRUE);
  CloseHandle(fresh);
  if (status == kNoSuchFile || status == kNoMoreFiles) return Lookup::missing;
  if (!NT_SUCCESS(status)) return Lookup::failed;
  const auto* found = reinterpret_cast<const ListedEntry*>(buffer);
  const int length = static_cast<int>(found->FileNameLength / sizeof(WCHAR));
  if (CompareStringOrdinal(found->FileName, length, name.data(), static_cast<int>(name.size()),
                           TRUE) != CSTR_EQUAL) {
    return Lookup::missing;
  }
  listed.entry.name.assign(found->FileName, found->FileName + length);
  listed.entry.attributes = found->FileAttributes;
  listed.entry.size_high = static_cast<std::uint32_t>(found->EndOfFile.QuadPart >> 32);
  listed.entry.size_low = static_cast<std::uint32_t>(found->EndOfFile.QuadPart & 0xFFFFFFFF);
  listed.tag = found->EaSize;
  return Lookup::found;
}

bool IsListedLink(const Listed& listed) { return IsLinkTag(listed.entry.attributes, listed.tag); }

// Whether `parent` lists `name` as a folder, and no link; `missing` tells
// whether it lists nothing there.
bool ListedAsFolder(HANDLE parent, std::wstring_view name, bool& missing) {
  Listed listed;
  const Lookup lookup = LookUpIn(parent, name, listed);
  missing = lookup == Lookup::missing;
  return lookup == Lookup::found && !IsListedLink(listed) &&
         (listed.entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// How far OpenInFolder checks what it opened against the parent's listing.
enum class Check {
  tag,     // only the opened folder's own reparse tag
  number,  // and, where its number is not the one listed, the listing
  listing  // and the listing, always
};

// Opens the folder `name` in the open folder `parent`, by the handle: the
// entry itself, which must be a folder and no link or junction, held like
// every folder of a way. Held before it is looked at, it can no longer be
// renamed away and replaced. `number` is the file number the parent's
// listing gave the entry, where one was read: a handle with another number
// is kept only if the entry is still listed as a folder (Wine opens a Unix
// link's target however it is asked; a file system may number a folder one
// way in its listing and another way when it is open). `missing`, when
// given, tells whether nothing was at the name.
HANDLE OpenInFolder(HANDLE parent, std::wstring_view name, Check check, LONGLONG number = 0,
                    bool* missing = nullptr) {
  NTSTATUS status;
  HANDLE folder = OpenFolderIn(parent, name, status);
  bool listed_nothing = false;
  if (missing != nullptr) *missing = IsMissing(status);
  if (folder == INVALID_HANDLE_VALUE) return folder;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool check_listing = check == Check::listing || (check == Check::number && number != 0 &&
                                                         FileNumberOf(folder) != number);
  if (!GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof(tag)) ||
      IsLinkTag(tag.FileAttributes, tag.ReparseTag) ||
      (check_listing && !ListedAsFolder(parent, name, listed_nothing))) {
    if (missing != nullptr) *missing = listed_nothing;
    CloseHandle(folder);
    return INVALID_HANDLE_VALUE;
  }
  return folder;
}

// A named folder, held, and where a listing of it last was: every folder
// from there down to the one last listed (held too, but for deep ones no
// longer the last), with the file numbers that folder's listing gave its
// sub-folders. The next folder a listing reads is most often a child or a
// sibling of the last one: opened by name in a folder held already, as few
// calls as reading it by its path.
struct FolderState {
  // Levels this deep and deeper are held only while they are the last: a
  // handle costs little on Windows, but Wine keeps a Unix descriptor for
  // each, which a process has some thousands of at most.
  static constexpr std::size_t kHeldLevels = 256;

  struct Level {
    HANDLE handle = INVALID_HANDLE_VALUE;  // closed when it is let go
    std::size_t end = 0;                   // where its name ends in `below`
    LONGLONG number = 0;                   // the file number of the folder opened, once let go
    bool been_read = false;
    std::unordered_map<std::wstring, LONGLONG> folders;  // as its listing gave them
  };

  // The named folder itself, and its final path, in which no name is read
  // as anything but itself.
  Level top;
  std::wstring top_path;
  std::vector<Level> way;  // below it
  // The names of `way` joined by separators: no level keeps a path of its
  // own, so a way holds memory in proportion to its depth, not its square.
  std::u16string below;
  bool busy = false;  // the last level is being read by a search

  ~FolderState() {
    for (Level& level : way) CloseLevel(level);
    CloseHandle(top.handle);
  }

  Level& Last() { return way.empty() ? top : way.back(); }

  static void CloseLevel(Level& level) {
    if (level.handle != INVALID_HANDLE_VALUE) CloseHandle(level.handle);
    level.handle = INVALID_HANDLE_VALUE;
  }

  // The name of the level at `index` of the way.
  std::wstring NameOf(std::size_t index) const {
    const std::size_t start = index == 0 ? 0 : way[index - 1].end + 1;
    return Wide(std::u16string_view(below).substr(start, way[index].end - start));
  }

  // How many levels of the way the names of `target` begin with.
  std::size_t InCommon(std::u16string_view target) const {
    const std::size_t shorter = std::min(below.size(), target.size());
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(shorter),
                      target.begin(),
                      [](char16_t held, char16_t wanted) {
                        return held == wanted || (held == u'\\' && wanted == u'/');
                      })
            .first -
        below.begin());
    std::size_t common = 0;
    while (common < way.size() && way[common].end <= same &&
           (way[common].end == target.size() || IsSeparator(target[way[common].end]))) {
      ++common;
    }
    return common;
  }

  // Opens the last level again where it was let go, from the deepest level
  // still held, each folder on the way the very one it was (its file
  // number the same); false when one is not.
  bool HoldLast() {
    std::size_t from = way.size();
    while (from > 0 && way[from - 1].handle == INVALID_HANDLE_VALUE) --from;
    for (std::size_t index = from; index < way.size(); ++index) {
      HANDLE parent = index == 0 ? top.handle : way[index - 1].handle;
      HANDLE again = OpenInFolder(parent, NameOf(index), Check::tag);
      if (index > from) CloseLevel(way[index - 1]);
      if (again == INVALID_HANDLE_VALUE || FileNumberOf(again) != way[index].number) {
        if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
        return false;
      }
      way[index].handle = again;
    }
    return true;
  }

  // The level of the folder `target` names below, opened one name at a time
  // from the nearest one held, through its handle: no path is made, so at
  // any depth. Null when the way is missing, a link or no folder.
  Level* Reach(std::u16string_view target) {
    const std::size_t common = InCommon(target);
    while (way.size() > common) {
      CloseLevel(way.back());
      way.pop_back();
    }
    below.resize(way.empty() ? 0 : way.back().end);
    std::vector<std::wstring> names;
    if (!SplitNames(target.substr(below.size()), names) ||
        (!way.empty() && way.back().handle == INVALID_HANDLE_VALUE && !HoldLast())) {
      return nullptr;
    }
    for (const std::wstring& name : names) {
      Level& parent = Last();
      const auto listed = parent.folders.find(name);
      HANDLE next = OpenInFolder(parent.handle, name, Check::number,
                                 listed != parent.folders.end() ? listed->second : 0);
      if (next == INVALID_HANDLE_VALUE) return nullptr;
      // A deep level is let go once it is no longer the last; its number
      // tells the same folder when it is opened again.
      if (way.size() > kHeldLevels) {
        parent.number = FileNumberOf(parent.handle);
        CloseLevel(parent);
      }
      if (!below.empty()) below += u'\\';
      below.append(name.begin(), name.end());
      way.push_back(Level{next, below.size(), 0, false, {}});
    }
    return &Last();
  }
};

FolderState* StateOf(const NamedFolder& folder) {
  return static_cast<FolderState*>(folder.handle());
}

// The folders from a named one down to one below it, each opened through
// the one above it, held and checked as OpenInFolder does, for the
// object's lifetime: while it lives, the path end() makes names exactly
// the folder reached, and every folder of it below the named one stays
// where it is. A way deeper than any path holds only its last folder.
class HeldWay {
 public:
  HeldWay() = default;
  HeldWay(const HeldWay&) = delete;
  HeldWay& operator=(const HeldWay&) = delete;
  ~HeldWay() { Release(); }

  // From a named folder, open already.
  bool Open(const NamedFolder& root, std::u16string_view below) {
    Release();
    if (!root.IsOpen()) return false;
    root_ = StateOf(root)->top.handle;
    top_ = StateOf(root)->top_path;
    return Descend(below);
  }

  // From the folder `top` as typed, which it holds too.
  bool OpenTyped(std::u16string_view top) {
    Release();
    HANDLE folder = OpenFolderAsTyped(SystemPath(top));
    if (folder == INVALID_HANDLE_VALUE) return false;
    held_.push_back(folder);
    top_ = FinalPath(folder, top);
    return !top_.empty();
  }

  // The last Open failed for a folder on the way that is not there, or
  // that is there as something else (a link, a junction, a file).
  bool gone() const { return gone_; }
  bool not_a_folder() const { return not_a_folder_; }

  // The final path of the folder reached, \\?\ form, made on asking;
  // empty when no path can name it (a way deeper than that is walked
  // holding only the folder it is in), and its handle.
  std::wstring end() const {
    if (beyond_paths_) return {};
    return below_.empty() ? top_ : Child(top_, below_);
  }
  HANDLE last() const { return held_.empty() ? root_ : held_.back(); }

 private:
  // The most characters a path may have: a counted string's 65,535 bytes.
  static constexpr std::size_t kLongestPath = 32767;

  // Down through the names of `below`, each checked against its folder's
  // listing too; false when one is missing, a link or junction, or no
  // folder.
  bool Descend(std::u16string_view below) {
    std::vector<std::wstring> names;
    if (!SplitNames(below, names)) return false;
    beyond_paths_ = top_.size() + 1 + below.size() > kLongestPath;
    for (const std::wstring& name : names) {
      bool missing = false;
      HANDLE folder = OpenInFolder(last(), name, Check::listing, 0, &missing);
      if (folder == INVALID_HANDLE_VALUE) {
        gone_ = missing;
        not_a_folder_ = !missing;
        return false;
      }
      // Held, the folders keep the path naming them; no path, no need.
      if (beyond_paths_ && !held_.empty()) {
        CloseHandle(held_.back());
        held_.pop_back();
      }
      held_.push_back(folder);
      if (!beyond_paths_) {
        if (!below_.empty()) below_ += L'\\';
        below_ += name;
      }
    }
    return true;
  }

  void Release() {
    for (HANDLE folder : held_) CloseHandle(folder);
    held_.clear();
    root_ = INVALID_HANDLE_VALUE;
    top_.clear();
    below_.clear();
    gone_ = false;
    not_a_folder_ = false;
    beyond_paths_ = false;
  }

  HANDLE root_ = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> held_;
  std::wstring top_;    // the final path of the folder it starts from
  std::wstring below_;  // the names below it, joined by separators
  bool gone_ = false;
  bool not_a_folder_ = false;
  bool beyond_paths_ = false;  // no path names the folder reached
};

// Reaches the folder of the file a program is started for, held, and the
// file's name in it. A listed file is reached from its named folder down;
// a path typed alone from its own folder, as typed ("C:" its drive's
// current folder, "\" the current drive's root, nothing the current one).
bool ReachFolderOf(const FileArgument& file, HeldWay& way, std::u16string_view& name) {
  const std::u16string_view path = file.path;
  if (file.root != nullptr) {
    std::u16string_view rest = path.substr(std::min(file.named, path.size()));
    const std::size_t last = rest.find_last_of(u"\\/");
    name = last == std::u16string_view::npos ? rest : rest.substr(last + 1);
    return !name.empty() &&
           way.Open(*file.root, last == std::u16string_view::npos ? std::u16string_view()
                                                                  : rest.substr(0, last));
  }
  const std::size_t last = path.find_last_of(u"\\/:");
  name = last == std::u16string_view::npos ? path : path.substr(last + 1);
  std::u16string top(last == std::u16string_view::npos ? u"." : path.substr(0, last + 1));
  // "C:\x\" is "C:\x", but "C:\" and "\" are roots, and "C:" its own.
  if (top.size() > 1 && IsSeparator(top.back()) && top[top.size() - 2] != u':' &&
      !IsSeparator(top[top.size() - 2])) {
    top.pop_back();
  }
  return !name.empty() && way.OpenTyped(top);
}

struct SearchState {
  HANDLE folder = INVALID_HANDLE_VALUE;  // a named folder's level, lent
  bool* busy = nullptr;                  // the lender's mark, cleared when the search ends
  std::unordered_map<std::wstring, LONGLONG>* folders = nullptr;  // where sub-folders go
  std::wstring mask;                                              // empty: every entry
  bool first = true;
  std::vector<unsigned char> batch = std::vector<unsigned char>(kBatchBytes);
  ULONG at = 0;
  bool batch_left = false;

  ~SearchState() {
    if (busy != nullptr) *busy = false;
  }

  // The next entry that is no link; false at the end or on a failure.
  bool Read(FindData& entry) {
    for (;;) {
      if (!batch_left) {
        UNICODE_STRING pattern;
        pattern.Buffer = mask.data();
        pattern.Length = pattern.MaximumLength = static_cast<USHORT>(mask.size() * sizeof(wchar_t));
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryDirectoryFile(
            folder, nullptr, nullptr, nullptr, &io, batch.data(), kBatchBytes, kListedEntryClass,
            FALSE, first && !mask.empty() ? &pattern : nullptr, first ? TRUE : FALSE);
        first = false;
        if (status == kNoMoreFiles || !NT_SUCCESS(status) || io.Information == 0) return false;
        at = 0;
        batch_left = true;
      }
      const auto* listed = reinterpret_cast<const ListedEntry*>(batch.data() + at);
      if (listed->NextEntryOffset == 0) {
        batch_left = false;
      } else {
        at += listed->NextEntryOffset;
      }
      if (IsLinkTag(listed->FileAttributes, listed->EaSize)) continue;
      entry.name.assign(listed->FileName,
                        listed->FileName + listed->FileNameLength / sizeof(wchar_t));
      entry.attributes = listed->FileAttributes;
      entry.size_high = static_cast<std::uint32_t>(listed->EndOfFile.QuadPart >> 32);
      entry.size_low = static_cast<std::uint32_t>(listed->EndOfFile.QuadPart & 0xFFFFFFFF);
      if (folders != nullptr && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        (*folders)[std::wstring(entry.name.begin(), entry.name.end())] = listed->FileId.QuadPart;
      }
      return true;
    }
  }
};

}  // namespace

NamedFolder::NamedFolder(std::u16string_view path) : path_(path) {
  if (path.empty()) return;
  HANDLE folder = OpenFolderAsTyped(SystemPath(path));
  if (folder == INVALID_HANDLE_VALUE) return;
  auto state = std::make_unique<FolderState>();
  state->top.handle = folder;
  state->top_path = FinalPath(folder, path);
  if (state->top_path.empty()) return;  // closed with the state
  handle_ = state.release();
}

NamedFolder::~NamedFolder() { delete StateOf(*this); }

std::optional<FolderIdentity> NamedFolder::Identity() const {
  return IsOpen() ? IdentityOf(StateOf(*this)->top.handle) : std::nullopt;
}

bool DirectorySearch::First(const NamedFolder& root, std::u16string_view below,
                            std::u16string_view mask, FindData& entry) {
  Close();
  if (!root.IsOpen() || mask.empty()) return false;
  FolderState& folder = *StateOf(root);
  if (folder.busy) return false;  // one search at a time reads a named folder
  FolderState::Level* level = folder.Reach(below);
  if (level == nullptr) return false;
  // A handle reads its folder once: one read before is opened anew.
  if (level->been_read) {
    HANDLE again = OpenInFolder(level->handle, L"", Check::tag);
    if (again == INVALID_HANDLE_VALUE) return false;
    CloseHandle(level->handle);
    level->handle = again;
  }
  auto state = std::make_unique<SearchState>();
  state->folder = level->handle;
  level->been_read = true;
  level->folders.clear();
  state->folders = &level->folders;
  state->busy = &folder.busy;
  folder.busy = true;
  // "*" and "*.*" match every name, as for FindFirstFileW.
  if (mask != u"*" && mask != u"*.*") state->mask = Wide(mask);
  if (!state->Read(entry)) return false;
  handle_ = state.release();
  return true;
}

bool DirectorySearch::Next(FindData& entry) {
  return handle_ != nullptr && static_cast<SearchState*>(handle_)->Read(entry);
}

void DirectorySearch::Close() {
  delete static_cast<SearchState*>(handle_);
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
  // The system answers in the \\?\ form; the tool gets the usual one.
  const std::wstring final_path = DosForm(FinalPath(file, u""));
  CloseHandle(file);
  target.assign(final_path.begin(), final_path.end());
  return true;
}

namespace {

// Our executable's folder, with a separator at the end.
std::wstring OwnFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length;
  while ((length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(length);
  return buffer.substr(0, buffer.find_last_of(L'\\') + 1);
}

bool IsFileNoFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool IsProgramPresent(std::u16string_view name) {
  if (IsFileNoFolder(Wide(name))) return true;
  const std::wstring own = OwnFolder();
  return !own.empty() && IsFileNoFolder(own + Wide(name));
}

bool LookupFile(const FileArgument& file, FindData& entry) {
  HeldWay way;
  std::u16string_view name;
  if (!ReachFolderOf(file, way, name)) return false;
  // Looked up in the folder's handle: the name is this entry's, whatever it
  // ends in, at any depth.
  Listed listed;
  if (LookUpIn(way.last(), Wide(name), listed) != Lookup::found) return false;
  entry = std::move(listed.entry);
  return true;
}

bool ReadFileStart(const FileArgument& file, std::size_t most, std::string& bytes) {
  bytes.clear();
  HeldWay way;
  std::u16string_view name;
  if (!ReachFolderOf(file, way, name)) return false;
  // The entry itself, a file: no link or junction followed, no folder.
  NTSTATUS status;
  HANDLE handle =
      OpenEntryIn(way.last(), Wide(name), FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, status);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  bool read_all = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) &&
                  !IsLinkTag(tag.FileAttributes, tag.ReparseTag) &&
                  GetFileType(handle) == FILE_TYPE_DISK;
  bytes.resize(read_all ? most : 0);
  std::size_t got = 0;
  while (read_all && got < most) {
    DWORD now = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(most - got, 1 << 20));
    if (!ReadFile(handle, bytes.data() + got, asked, &now, nullptr)) read_all = false;
    if (now == 0) break;
    got += now;
  }
  CloseHandle(handle);
  bytes.resize(read_all ? got : 0);
  return read_all;
}

namespace {

// Hands `handles` to a program started with them as the only handles it
// inherits.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                       handles.size() * sizeof(HANDLE), nullptr, nullptr);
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

// How a program is started: where, with what environment (null: ours).
struct StartIn {
  const wchar_t* folder = nullptr;
  void* environment = nullptr;
};

constexpr DWORD kCreation = NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT;

// Starts the program with `input` (when there is any) on its standard
// input, through a pipe whose read end it inherits, its error output to
// `error_output`, and its output to the null device: the only handles it
// inherits. (With no handle there at all, the real exiftool's launcher ends
// with status 1 though it wrote the photo.) The input is written whole and
// the pipe closed before the wait.
bool Start(std::wstring& command_line, const std::string& input, HANDLE error_output,
           const StartIn& where, PROCESS_INFORMATION& process) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Room for all of it: the write cannot wait on a program that reads late.
  if (!input.empty() &&
      !CreatePipe(&read_end, &write_end, &inheritable, static_cast<DWORD>(input.size() + 1))) {
    return false;
  }
  if (write_end != nullptr) SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nowhere =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, OPEN_EXISTING, 0, nullptr);
  bool started = false;
  if (nowhere != INVALID_HANDLE_VALUE) {
    if (error_output == nullptr) error_output = nowhere;
    std::vector<HANDLE> inherited = {nowhere};
    if (read_end != nullptr) inherited.push_back(read_end);
    if (error_output != nowhere) inherited.push_back(error_output);
    const InheritOnly inherit(inherited);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = read_end != nullptr ? read_end : nowhere;
    startup.StartupInfo.hStdOutput = nowhere;
    startup.StartupInfo.hStdError = error_output;
    startup.lpAttributeList = inherit.list();
    started = inherit.ready() &&
              CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                             kCreation | EXTENDED_STARTUPINFO_PRESENT, where.environment,
                             where.folder, &startup.StartupInfo, &process);
    CloseHandle(nowhere);
  }
  if (read_end != nullptr) CloseHandle(read_end);
  for (std::size_t at = 0; started && at < input.size();) {
    DWORD written = 0;
    if (!WriteFile(write_end, input.data() + at, static_cast<DWORD>(input.size() - at), &written,
                   nullptr)) {
      break;  // the program is gone, or never reads: its wait tells
    }
    at += written;
  }
  if (write_end != nullptr) CloseHandle(write_end);
  return started;
}

// Reads a program's error pipe on a thread of its own while the program
// runs (the wait for it holds the caller's), so that it never stalls on a
// full pipe. The reads block: the pipe ends when the program and all it
// started have let go of it.
class ErrorDrain {
 public:
  explicit ErrorDrain(HANDLE pipe) : pipe_(pipe) {
    if (pipe_ != nullptr) thread_ = CreateThread(nullptr, 64 * 1024, Drain, this, 0, nullptr);
  }
  ~ErrorDrain() { Finish(); }
  ErrorDrain(const ErrorDrain&) = delete;
  ErrorDrain& operator=(const ErrorDrain&) = delete;

  // Once the program has ended: what it wrote. A child of it that still
  // holds the pipe is not waited for beyond a moment.
  std::string Finish() {
    if (thread_ != nullptr) {
      if (WaitForSingleObject(thread_, 200) == WAIT_TIMEOUT) {
        CancelSynchronousIo(thread_);
        WaitForSingleObject(thread_, INFINITE);
      }
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return tail_.Take();
  }

 private:
  static DWORD WINAPI Drain(void* self) {
    auto* drain = static_cast<ErrorDrain*>(self);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(drain->pipe_, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      drain->tail_.Add(buffer, got);
    }
    return 0;
  }

  HANDLE pipe_;
  HANDLE thread_ = nullptr;
  OutputTail tail_;  // the thread's alone until it has ended
};

// The user this process runs as, in a buffer of its own: empty on a failure.
std::vector<unsigned char> OwnUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
  CloseHandle(token);
  return user;
}

// Where the folders' locks are named. Where the system has private
// namespaces, in one of this user's: bound to the user's SID, which only
// a program running as the user has in its token, so no other user's
// program can create it first, or anything in it, and open to the user
// alone, so the user's programs of every logon meet in it. Held open for
// the process's lifetime: a namespace lasts while a handle to it does.
// Where the system has none (Wine has not), in the global namespace, where
// anything another program has put under a lock's name is a lock held
// elsewhere. Empty when this user's namespace cannot be had now.
class LockNamespace {
 public:
  static std::wstring Prefix() {
    static LockNamespace instance;
    const std::lock_guard<std::mutex> guard(instance.mutex_);
    if (instance.prefix_.empty()) instance.prefix_ = instance.Open();
    return instance.prefix_;
  }

 private:
  static constexpr const wchar_t* kName = L"Velmora";

  std::wstring Open() {
    if (boundary_ == nullptr) {
      boundary_ = CreateBoundaryDescriptorW(kName, 0);
      if (boundary_ == nullptr) return L"Global\\";  // no private namespaces here
      user_ = OwnUser();
      if (user_.empty() || !AddSIDToBoundaryDescriptor(
                               &boundary_, reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid)) {
        DeleteBoundaryDescriptor(boundary_);
        boundary_ = nullptr;
        return {};
      }
    }
    // All access for the user alone, and nobody else's rights inherited.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    std::vector<unsigned char> acl_storage(acl_size);
    auto* acl = reinterpret_cast<PACL>(acl_storage.data());
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return {};
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
    namespace_ = CreatePrivateNamespaceW(&attributes, boundary_, kName);
    // One of the user's programs made it first: the same one, bound alike.
    if (namespace_ == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      namespace_ = OpenPrivateNamespaceW(boundary_, kName);
    }
    return namespace_ != nullptr ? std::wstring(kName) + L"\\" : std::wstring();
  }

  std::mutex mutex_;
  std::wstring prefix_;
  HANDLE boundary_ = nullptr;
  std::vector<unsigned char> user_;
  HANDLE namespace_ = nullptr;
};

// The name of the mutex a folder's lock is: the folder's identity in
// hexadecimal, after `prefix`.
std::wstring MutexName(const std::wstring& prefix, const FolderIdentity& folder) {
  wchar_t name[64];
  swprintf(name, 64, L"Velmora-folder-%08llX-%016llX%016llX",
           static_cast<unsigned long long>(folder.volume),
           static_cast<unsigned long long>(folder.high),
           static_cast<unsigned long long>(folder.low));
  return prefix + name;
}

// Takes turns with every other program started for a file of the same
// folder, in this process or another, for the object's lifetime: a mutex
// named after the folder's identity (see IdentityOf), which every name of
// the folder shares, in the user's own namespace (see LockNamespace), so
// that the user's runs of two logons take turns too. The tool writes
// NAME_exiftool_tmp beside the photo and renames it over the photo; two at
// once write the same temporary file, and when the second rename fails the
// tool's fallback erases the photo. A lock that cannot be had (the
// namespace not to be had, or, where the global one serves, another
// object under the name) is a lock held elsewhere, waited for only as
// `waits` allows, and no file is handed over without the lock.
class FolderLock {
 public:
  FolderLock(HANDLE folder, LockWaits& waits) {
    const std::optional<FolderIdentity> identity = IdentityOf(folder);
    if (!identity) return;
    held_ = WaitForLock(*identity, waits, [this, &identity] {
      if (mutex_ == nullptr) {
        // It may be had at the next try: the namespace, or the name freed.
        const std::wstring prefix = LockNamespace::Prefix();
        if (prefix.empty()) return false;
        mutex_ = CreateMutexW(nullptr, FALSE, MutexName(prefix, *identity).c_str());
      }
      if (mutex_ == nullptr) return false;
      // An owner that ended without letting go leaves it abandoned: ours then.
      const DWORD waited = WaitForSingleObject(mutex_, 0);
      owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
      return owned_;
    });
  }
  ~FolderLock() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False: another program held it for as long as the run could wait.
  bool held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;
  bool owned_ = false;
  bool held_ = true;
};

// Our environment with the variables `changed` names set to new values, as
// CreateProcessW takes it: "name=value" strings, each ended by a NUL, in
// the order of their names regardless of case, then one more NUL.
std::wstring ChangedEnvironment(
    const std::vector<std::pair<std::u16string, std::u16string>>& changed) {
  std::vector<std::wstring> entries;
  for (const auto& [name, value] : changed) entries.push_back(Wide(name) + L"=" + Wide(value));
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* at = block; *at != L'\0'; at += wcslen(at) + 1) {
      const std::wstring_view entry(at);
      const bool replaced = std::any_of(changed.begin(), changed.end(), [&](const auto& variable) {
        const std::wstring name = Wide(variable.first) + L"=";
        return entry.size() >= name.size() &&
               CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                                    static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
      });
      if (!replaced) entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

bool IsAscii(std::wstring_view text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// What a program is started with: its command line, and the line its
// input gets (empty: none).
struct Handed {
  std::wstring command_line;
  std::string input;
};

// The program's command line with `last` as its last argument (the file's
// name or path as the program is to open it). A narrow program takes bytes
// that happen to be valid UTF-8 for UTF-8, and what the code page lacks it
// gets changed or as look-alikes: only ASCII goes on the command line, the
// last argument of any other as a line of UTF-8 on its input, where the
// command says how; none where it does not.
std::optional<Handed> HandOver(const CommandLine& command, std::u16string_view last) {
  std::vector<std::u16string> args = command.args;
  args.back() = last;
  Handed handed{Wide(CommandLineText(args, command.file.has_value())), {}};
  if (IsAscii(handed.command_line)) return handed;
  if (!LastArgumentOnInput(command, last, args, handed.input)) return std::nullopt;
  handed.command_line = Wide(CommandLineText(args, /*file_last=*/false));
  return handed;
}

}  // namespace

ProcessOutcome RunAndWaitProcess(const CommandLine& command,
                                 const std::function<void()>& still_running,
                                 LockWaits* lock_waits) {
  ProcessOutcome outcome;
  if (command.args.empty()) return outcome;
  std::optional<Handed> handed;
  HeldWay way;
  std::wstring folder;  // where it starts, in the usual form
  if (command.file) {
    std::u16string_view name;
    // A name that parsing would change opens another file, or a device.
    if (!ReachFolderOf(*command.file, way, name)) {
      outcome.gone = way.gone();
      outcome.not_a_file = way.not_a_folder();
      return outcome;
    }
    if (ParsingChangesPath(name)) {
      outcome.unnameable = true;
      return outcome;
    }
    Listed listed;
    const Lookup lookup = LookUpIn(way.last(), Wide(name), listed);
    if (lookup != Lookup::found) {
      outcome.gone = lookup == Lookup::missing;
      return outcome;
    }
    if ((listed.entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || IsListedLink(listed)) {
      outcome.not_a_file = true;
      return outcome;
    }
    // Started inside the file's folder, held, it gets ".\name". A folder
    // whose usual form parsing would change it cannot be started in; one
    // too long to start in, it gets the file's full path in, still held.
    folder = DosForm(way.end());
    if (folder.empty() || ParsingChangesPath(std::u16string(folder.begin(), folder.end()))) {
      outcome.unnameable = true;
      return outcome;
    }
    if (folder.size() + 2 < MAX_PATH) {
      handed = HandOver(command, u".\\" + std::u16string(name));
    } else {
      const std::wstring path = Child(folder, Wide(name));
      handed = HandOver(command, std::u16string(path.begin(), path.end()));
      folder.clear();
    }
  } else {
    handed = HandOver(command, command.args.back());
  }
  if (!handed) return outcome;
  // CreateProcessW may write into the command line: it gets a copy of its own.
  std::wstring buffer = handed->command_line;
  std::wstring environment;
  if (!command.environment.empty()) environment = ChangedEnvironment(command.environment);
  const StartIn where{folder.empty() ? nullptr : folder.c_str(),
                      environment.empty() ? nullptr : environment.data()};

  LockWaits own_waits;
  std::optional<FolderLock> lock;
  if (command.file) {
    lock.emplace(way.last(), lock_waits != nullptr ? *lock_waits : own_waits);
    if (!lock->held()) {
      outcome.locked_elsewhere = true;
      return outcome;
    }
  }
  // The error output's pipe: the program inherits its write end alone,
  // which is closed here once it has started, so the pipe ends with it.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE error_read = nullptr;
  HANDLE error_write = nullptr;
  if (CreatePipe(&error_read, &error_write, &inheritable, 0)) {
    SetHandleInformation(error_read, HANDLE_FLAG_INHERIT, 0);
  } else {
    error_read = error_write = nullptr;
  }
  PROCESS_INFORMATION process{};
  const bool started = Start(buffer, handed->input, error_write, where, process);
  if (error_write != nullptr) CloseHandle(error_write);
  if (!started) {
    if (error_read != nullptr) CloseHandle(error_read);
    return outcome;
  }
  outcome.started = true;
  ErrorDrain error_drain(error_read);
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
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) {
    outcome.exited = true;
    outcome.exit_code = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  outcome.error_output = error_drain.Finish();
  if (error_read != nullptr) CloseHandle(error_read);
  if (failure) std::rethrow_exception(failure);
  return outcome;
}

void* AllocatePages(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* pages, std::size_t) {
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) {
  const std::wstring wide = Wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::u16string();
  }
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(size);
  return std::u16string(value.begin(), value.end());
}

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
