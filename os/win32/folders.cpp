// The Win32 backend's named folders and the walk below them. A named
// folder is opened once and held; below it, each folder of a listing's or
// a file's way is opened by name in the held folder above it, not by a
// path, as itself (no link or junction followed), and held, not to be
// renamed or replaced, while it is searched or while the tool runs in it:
// no depth is too deep. Stands on NtCreateFile relative to a held folder,
// NtQueryDirectoryFile for one entry by its name, CreateFileW with
// GetFileInformationByHandle(Ex) for the held folders, FindFirstFileW and
// GetFileAttributesW for a path typed alone.
#include "os/win32/folders.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "os/win32/nt.h"
#include "os/win32/paths.h"

namespace os {
namespace {

bool IsFolderHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
ScopedHandle OpenInFolder(HANDLE parent, std::wstring_view name, Check check, LONGLONG number = 0,
                          bool* missing = nullptr) {
  NTSTATUS status;
  ScopedHandle folder(OpenFolderIn(parent, name, status));
  bool listed_nothing = false;
  if (missing != nullptr) *missing = IsMissing(status);
  if (!folder.valid()) return {};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool check_listing = check == Check::listing || (check == Check::number && number != 0 &&
                                                         FileNumberOf(folder.get()) != number);
  if (!GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
      IsLinkTag(tag.FileAttributes, tag.ReparseTag) ||
      (check_listing && !ListedAsFolder(parent, name, listed_nothing))) {
    if (missing != nullptr) *missing = listed_nothing;
    return {};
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
    ScopedHandle handle;  // closed when it is let go
    std::size_t end = 0;  // where its name ends in `below`
    LONGLONG number = 0;  // the file number of the folder opened, once let go
    bool been_read = false;
    ListedFolders folders;  // as its listing gave them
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

  Level& Last() { return way.empty() ? top : way.back(); }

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
    while (from > 0 && !way[from - 1].handle.valid()) --from;
    for (std::size_t index = from; index < way.size(); ++index) {
      HANDLE parent = index == 0 ? top.handle.get() : way[index - 1].handle.get();
      ScopedHandle again = OpenInFolder(parent, NameOf(index), Check::tag);
      if (index > from) way[index - 1].handle.Close();
      if (!again.valid() || FileNumberOf(again.get()) != way[index].number) return false;
      way[index].handle = std::move(again);
    }
    return true;
  }

  // The level of the folder `target` names below, opened one name at a time
  // from the nearest one held, through its handle: no path is made, so at
  // any depth. Null when the way is missing, a link or no folder.
  Level* Reach(std::u16string_view target) {
    const std::size_t common = InCommon(target);
    while (way.size() > common) way.pop_back();
    below.resize(way.empty() ? 0 : way.back().end);
    std::vector<std::wstring> names;
    if (!SplitNames(target.substr(below.size()), names) ||
        (!way.empty() && !way.back().handle.valid() && !HoldLast())) {
      return nullptr;
    }
    for (const std::wstring& name : names) {
      Level& parent = Last();
      const auto listed = parent.folders.find(name);
      ScopedHandle next = OpenInFolder(parent.handle.get(), name, Check::number,
                                       listed != parent.folders.end() ? listed->second : 0);
      if (!next.valid()) return nullptr;
      // A deep level is let go once it is no longer the last; its number
      // tells the same folder when it is opened again.
      if (way.size() > kHeldLevels) {
        parent.number = FileNumberOf(parent.handle.get());
        parent.handle.Close();
      }
      if (!below.empty()) below += u'\\';
      below.append(name.begin(), name.end());
      way.push_back(Level{std::move(next), below.size(), 0, false, {}});
    }
    return &Last();
  }
};

FolderState* StateOf(const NamedFolder& folder) {
  return static_cast<FolderState*>(folder.handle());
}

}  // namespace

HANDLE OpenFolderAsTyped(const std::wstring& path) {
  ScopedHandle folder(CreateFileW(path.c_str(), kFolderAccess, kFolderSharing, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!folder.valid() || !IsFolderHandle(folder.get(), info)) return INVALID_HANDLE_VALUE;
  return folder.Release();
}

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

Lookup LookUpIn(HANDLE folder, std::wstring_view name, Listed& listed) {
  if (name.empty() || name.find_first_of(L"*?<>\"") != std::wstring_view::npos) {
    return Lookup::failed;  // a pattern, not one name
  }
  NTSTATUS status;
  ScopedHandle fresh(OpenFolderIn(folder, L"", status));
  if (!fresh.valid()) return Lookup::failed;
  // One entry, its name at most the 255 characters a name may have.
  alignas(LARGE_INTEGER) unsigned char buffer[sizeof(ListedEntry) + 512 * sizeof(WCHAR)];
  UNICODE_STRING pattern;
  pattern.Buffer = const_cast<PWSTR>(name.data());
  pattern.Length = pattern.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK io{};
  status = NtQueryDirectoryFile(fresh.get(), nullptr, nullptr, nullptr, &io, buffer, sizeof(buffer),
                                kListedEntryClass, TRUE, &pattern, TRUE);
  fresh.Close();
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

HANDLE LendFolder(const NamedFolder& root, std::u16string_view below, bool*& busy,
                  ListedFolders*& folders) {
  if (!root.IsOpen()) return INVALID_HANDLE_VALUE;
  FolderState& folder = *StateOf(root);
  if (folder.busy) return INVALID_HANDLE_VALUE;  // one search at a time reads a named folder
  FolderState::Level* level = folder.Reach(below);
  if (level == nullptr) return INVALID_HANDLE_VALUE;
  // A handle reads its folder once: one read before is opened anew.
  if (level->been_read) {
    ScopedHandle again = OpenInFolder(level->handle.get(), L"", Check::tag);
    if (!again.valid()) return INVALID_HANDLE_VALUE;
    level->handle = std::move(again);
  }
  level->been_read = true;
  level->folders.clear();
  folders = &level->folders;
  busy = &folder.busy;
  folder.busy = true;
  return level->handle.get();
}

bool HeldWay::Open(const NamedFolder& root, std::u16string_view below) {
  Release();
  if (!root.IsOpen()) return false;
  root_ = StateOf(root)->top.handle.get();
  top_ = StateOf(root)->top_path;
  return Descend(below);
}

bool HeldWay::OpenTyped(std::u16string_view top) {
  Release();
  ScopedHandle folder(OpenFolderAsTyped(SystemPath(top)));
  if (!folder.valid()) return false;
  held_.push_back(std::move(folder));
  top_ = FinalPath(held_.back().get(), top);
  return !top_.empty();
}

std::wstring HeldWay::end() const {
  if (beyond_paths_) return {};
  return below_.empty() ? top_ : Child(top_, below_);
}

bool HeldWay::Descend(std::u16string_view below) {
  std::vector<std::wstring> names;
  if (!SplitNames(below, names)) return false;
  beyond_paths_ = top_.size() + 1 + below.size() > kLongestPath;
  for (const std::wstring& name : names) {
    bool missing = false;
    ScopedHandle folder = OpenInFolder(last(), name, Check::listing, 0, &missing);
    if (!folder.valid()) {
      unreached_ = missing ? Unreached::gone : Unreached::not_a_file;
      return false;
    }
    // Held, the folders keep the path naming them; no path, no need.
    if (beyond_paths_ && !held_.empty()) held_.pop_back();
    held_.push_back(std::move(folder));
    if (!beyond_paths_) {
      if (!below_.empty()) below_ += L'\\';
      below_ += name;
    }
  }
  return true;
}

void HeldWay::Release() {
  held_.clear();
  root_ = INVALID_HANDLE_VALUE;
  top_.clear();
  below_.clear();
  unreached_ = Unreached::otherwise;
  beyond_paths_ = false;
}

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

NamedFolder::NamedFolder(std::u16string_view path) : path_(path) {
  if (path.empty()) return;
  ScopedHandle folder(OpenFolderAsTyped(SystemPath(path)));
  if (!folder.valid()) return;
  auto state = std::make_unique<FolderState>();
  state->top.handle = std::move(folder);
  state->top_path = FinalPath(state->top.handle.get(), path);
  if (state->top_path.empty()) return;  // closed with the state
  handle_ = state.release();
}

NamedFolder::~NamedFolder() { delete StateOf(*this); }

std::optional<FolderIdentity> NamedFolder::Identity() const {
  return IsOpen() ? IdentityOf(StateOf(*this)->top.handle.get()) : std::nullopt;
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
  const ScopedHandle file(CreateFileW(wide.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return true;
  // The system answers in the \\?\ form; the tool gets the usual one.
  const std::wstring final_path = DosForm(FinalPath(file.get(), u""));
  target.assign(final_path.begin(), final_path.end());
  return true;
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

FileReader::FileReader(const FileArgument& file) {
  HeldWay way;
  std::u16string_view name;
  if (!ReachFolderOf(file, way, name)) {
    unreached_ = way.unreached();
    return;
  }
  // The entry itself, a file: no link or junction followed, no folder.
  NTSTATUS status;
  ScopedHandle handle(OpenEntryIn(way.last(), Wide(name),
                                  FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, status));
  if (!handle.valid()) {
    unreached_ = IsMissing(status)          ? Unreached::gone
                 : status == kFileIsAFolder ? Unreached::not_a_file
                                            : Unreached::otherwise;
    return;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
      IsLinkTag(tag.FileAttributes, tag.ReparseTag) ||
      GetFileType(handle.get()) != FILE_TYPE_DISK) {
    unreached_ = Unreached::not_a_file;
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle.Release());
}

FileReader::~FileReader() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool FileReader::ReadAt(std::uint64_t offset, std::size_t most, std::string& bytes) {
  bytes.resize(handle_ != -1 ? most : 0);
  std::size_t got = 0;
  while (got < most && handle_ != -1) {
    // At an offset of its own: the handle's position is not used.
    const std::uint64_t at = offset + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD now = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(most - got, 1 << 20));
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), bytes.data() + got, asked, &now, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      bytes.clear();
      return false;
    }
    if (now == 0) break;
    got += now;
  }
  bytes.resize(got);
  return handle_ != -1;
}

}  // namespace os
