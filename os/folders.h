// Folders and the entries in them: a folder the user named, opened once,
// and the file a program is started for, reached from it without
// following a link; the lookups of an entry, of a folder and of a link.
// The calls are shaped after the Windows ones so the Win32 backend maps
// one to one; the POSIX backend reproduces what the core relies on. Which
// backend is built is chosen by CMake; no header of the os layer includes
// a system's own.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// Attribute bits as the Windows search reports them; the core looks only at
// the folder bit.
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// What one search step reports about an entry.
struct FindData {
  std::u16string name;  // the entry's own name, no folder
  std::uint32_t attributes = 0;
  std::uint32_t size_high = 0;  // the two halves of the size, as Windows reports them
  std::uint32_t size_low = 0;
};

// Which folder an open folder is, in the system's own numbers (device and
// inode; volume serial and file id): equal for the same folder only,
// whatever path reached it.
struct FolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  auto operator<=>(const FolderIdentity&) const = default;
};

// A folder the user named, opened once by its path as given (links in that
// path followed, as typed): a run lists it and reaches every file below it
// from this one opening, so a folder renamed or replaced by a link on that
// path meanwhile cannot lead anything elsewhere. Below it, nothing follows
// a link. On Windows the folder cannot be renamed or deleted while it is
// open. Not open when the path names no folder.
class NamedFolder {
 public:
  NamedFolder() = default;
  explicit NamedFolder(std::u16string_view path);
  NamedFolder(const NamedFolder&) = delete;
  NamedFolder& operator=(const NamedFolder&) = delete;
  ~NamedFolder();

  bool IsOpen() const { return handle_ != nullptr; }
  // Which folder was opened; none when none was, or the system says not.
  std::optional<FolderIdentity> Identity() const;
  // The path as the user gave it; listed paths begin with it.
  const std::u16string& path() const { return path_; }
  // Backend state, opaque here.
  void* handle() const { return handle_; }

 private:
  std::u16string path_;
  void* handle_ = nullptr;
};

// Why a file was not reached where it was listed.
enum class Unreached {
  gone,        // nothing is at its name, or on the way to it
  not_a_file,  // what is there is no regular file (a folder, a link, a
               // device), or a folder on the way is none
  otherwise,   // it is there, but the system refused it
};

// The file a program is started for: `path` as the listing or the user has
// it, of which the first `named` characters are the folder the user named
// (none: the current directory, or the root for a path that starts there).
// With `root`, that folder is already open, and nothing of the path is
// followed again; without, the named part is opened as given.
struct FileArgument {
  std::u16string path;
  std::size_t named = 0;
  const NamedFolder* root = nullptr;
};

// Looks up the file as a program would be started for it: reached from the
// named folder one folder at a time without following a link, and reports
// the entry found there itself (a link's own, should one have taken the
// file's place). False when the way or the entry is missing.
bool LookupFile(const FileArgument& file, FindData& entry);

// A file opened for reading as a program started for it would reach it: a
// regular file only, through no link, and never a FIFO's writer waited
// for. Reads at any offset, so a header can be walked without reading what
// lies between its parts.
class FileReader {
 public:
  explicit FileReader(const FileArgument& file);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool IsOpen() const { return handle_ != -1; }
  // Up to `most` bytes from `offset`, fewer at the end; false when the
  // read fails.
  bool ReadAt(std::uint64_t offset, std::size_t most, std::string& bytes);
  // Why it is not open.
  Unreached unreached() const { return unreached_; }

 private:
  std::intptr_t handle_ = -1;  // the backend's descriptor or handle
  Unreached unreached_ = Unreached::otherwise;
};

// Looks one path up the way FindFirstFileW does (a wildcard in the last
// component gives the first match) and reports the entry itself, a link's own
// size for a link. False when nothing is found. POSIX names may hold "*" and
// "?": an entry with exactly the name given wins over a wildcard match.
bool LookupFirst(std::u16string_view path, FindData& entry);

// True when `path` names an existing folder, links followed.
bool IsFolder(std::u16string_view path);

// For a path whose last component is a symbolic link: true, with `target`
// the full path of the entry the link (or chain of links) finally points
// to, or empty when it leads nowhere. False for anything else.
bool ResolveLink(std::u16string_view path, std::u16string& target);

}  // namespace os
