// The POSIX backend's walk below a named folder, as its other files use it:
// the named folder lent to a search, the folder of a file a program is
// started for, and how an entry's attributes are told. For the POSIX
// backend only.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/folders.h"

namespace os {

// An entry's attributes as the Windows search reports them; dot names are
// what POSIX calls hidden.
std::uint32_t Attributes(bool directory, bool link, std::u16string_view name);

// The attributes and size of `st`, the entry `name`, as a lookup reports
// them.
void FillAttributes(const struct stat& st, std::u16string_view name, FindData& entry);

// Which folder a descriptor has open: its device and inode.
std::optional<FolderIdentity> IdOf(int folder);

// A descriptor of the folder `below` the named one (its names joined by
// slashes; empty for the named folder itself), open for reading from its
// start and lent to one search at a time: `busy` points at the mark the
// search clears when it is done. -1 when the way is missing, a link or no
// folder, it cannot be read, or another search has it.
int LendFolder(const NamedFolder& root, std::u16string_view below, bool*& busy);

// The folder that holds a file a program is started for, opened as the
// program is to see it, and the file's name in it.
class PinnedFile {
 public:
  PinnedFile() = default;
  PinnedFile(const PinnedFile&) = delete;
  PinnedFile& operator=(const PinnedFile&) = delete;
  ~PinnedFile() {
    if (folder_ >= 0 && !borrowed_) close(folder_);
  }

  // Opens the named folder (as given, unless it is open already), then each
  // folder below it without following a link. False when anything on the
  // way is missing, a link, or no folder, or the last name is missing.
  bool Open(const FileArgument& file);

  // The entry as it is now, itself (a link's own, not what it leads to).
  bool Stat(struct stat& st) {
    return folder_ >= 0 &&
           (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || Missing());
  }

  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // Why the last Open or Stat failed: no name there, or a link or a file
  // where the way has a folder.
  Unreached unreached() const { return unreached_; }

 private:
  // Notes what the call that just failed found.
  bool Missing() {
    unreached_ = errno == ENOENT                      ? Unreached::gone
                 : errno == ELOOP || errno == ENOTDIR ? Unreached::not_a_file
                                                      : Unreached::otherwise;
    return false;
  }

  int folder_ = -1;
  // `folder_` is the named folder's own descriptor, which it keeps: a
  // file right in it, the most common case, costs no copy of it.
  bool borrowed_ = false;
  std::string name_;
  Unreached unreached_ = Unreached::otherwise;
};

}  // namespace os
