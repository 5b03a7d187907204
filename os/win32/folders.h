// The Win32 backend's walk below a named folder, as its other files use it:
// the named folder's level lent to a search, the held way to the folder of
// a file a program is started for, and one entry as its folder lists it.
// For the Win32 backend only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/folders.h"
#include "os/win32/handle.h"

namespace os {

// A reparse point that stands for another entry: a symbolic link, a
// junction or a mount point (name surrogates all). Wine reports a Unix
// symbolic link as a reparse point without a tag, which on Windows none
// is: a link too.
inline bool IsLinkTag(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (IsReparseTagNameSurrogate(tag) || tag == 0);
}

inline bool IsLink(const WIN32_FIND_DATAW& data) {
  return IsLinkTag(data.dwFileAttributes, data.dwReserved0);
}

// A folder opened so that it stays where it is while the handle lives:
// shared for reading and writing but not for deleting, so nobody can
// rename, move or delete it meanwhile (which needs the right to delete);
// what is inside it is left free. Opened with the rights to list and pass
// through it, which sharing weighs (rights to attributes alone it does not).
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens the folder at `path` as typed: links on the way followed.
HANDLE OpenFolderAsTyped(const std::wstring& path);

// Which file or folder a handle has open: the volume serial and the 128-bit
// id where the file system has one (ReFS), else the 64-bit file index
// every one gives.
std::optional<FolderIdentity> IdentityOf(HANDLE handle);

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
Lookup LookUpIn(HANDLE folder, std::wstring_view name, Listed& listed);

inline bool IsListedLink(const Listed& listed) {
  return IsLinkTag(listed.entry.attributes, listed.tag);
}

// The file numbers a folder's listing gave its sub-folders, by name.
using ListedFolders = std::unordered_map<std::wstring, LONGLONG>;

// Lends a search the handle of the folder `below` the named one, ready to
// be read from its start. `below` is the folder's names joined by
// separators, empty for the named folder itself. One search at a time:
// the search clears `*busy` when it is done, and notes the sub-folders it
// lists in `*folders`. INVALID_HANDLE_VALUE when the way is missing, is a
// link or no folder, or another search has it.
HANDLE LendFolder(const NamedFolder& root, std::u16string_view below, bool*& busy,
                  ListedFolders*& folders);

// The folders from a named folder down to one below it, each opened
// through the one above and checked as OpenInFolder checks. They stay open
// while the object lives, so none of them can be renamed or replaced, and
// the path end() gives names exactly the folder reached. A way deeper than
// any path can be holds only its last folder.
class HeldWay {
 public:
  HeldWay() = default;
  HeldWay(const HeldWay&) = delete;
  HeldWay& operator=(const HeldWay&) = delete;
  ~HeldWay() { Release(); }

  // From a named folder, open already.
  bool Open(const NamedFolder& root, std::u16string_view below);

  // From the folder `top` as typed, which it holds too.
  bool OpenTyped(std::u16string_view top);

  // Why the last Open failed: a folder on the way is not there, or is
  // there as something else (a link, a junction, a file).
  Unreached unreached() const { return unreached_; }

  // The final path of the folder reached, \\?\ form, made on asking;
  // empty when no path can name it (a way deeper than that is walked
  // holding only the folder it is in), and its handle.
  std::wstring end() const;
  HANDLE last() const { return held_.empty() ? root_ : held_.back().get(); }

 private:
  // The most characters a path may have: a counted string's 65,535 bytes.
  static constexpr std::size_t kLongestPath = 32767;

  // Down through the names of `below`, each checked against its folder's
  // listing too; false when one is missing, a link or junction, or no
  // folder.
  bool Descend(std::u16string_view below);

  void Release();

  HANDLE root_ = INVALID_HANDLE_VALUE;
  std::vector<ScopedHandle> held_;
  std::wstring top_;    // the final path of the folder it starts from
  std::wstring below_;  // the names below it, joined by separators
  Unreached unreached_ = Unreached::otherwise;
  bool beyond_paths_ = false;  // no path names the folder reached
};

// Reaches the folder of the file a program is started for, held, and the
// file's name in it. A listed file is reached from its named folder down;
// a path typed alone from its own folder, as typed ("C:" its drive's
// current folder, "\" the current drive's root, nothing the current one).
bool ReachFolderOf(const FileArgument& file, HeldWay& way, std::u16string_view& name);

}  // namespace os
