// The POSIX backend's named folders and the walk below them, on openat
// (O_PATH, O_NOFOLLOW) and fstatat: each folder opened by name in the one
// above it, without following a link, so no path length or depth limits
// it; the file a program is started for reached the same way; the folder
// and link tests of a typed path, on stat, lstat and realpath.
#include "os/posix/folders.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "os/utf8.h"

namespace os {
namespace {

// Folders are opened only to be walked through and started in: O_PATH needs
// no right to read them, only to pass through, as a path does.
#ifdef O_PATH
constexpr int kWalkOnly = O_PATH;
#else
constexpr int kWalkOnly = O_RDONLY;
#endif
int OpenBelow(int folder, const char* name) {
  return openat(folder, name, kWalkOnly | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// `below` ("a/b/c") as bytes, its names joined by single slashes; false
// for one that would climb out of the folder ("..", or "." which a listing
// never has). One string, not a string per name: a folder 40,000 levels
// down is reached as often as a listing has folders.
bool JoinNames(std::u16string_view below, std::string& joined) {
  const std::string bytes = EncodeFileName(below);
  joined.clear();
  joined.reserve(bytes.size());
  std::size_t at = 0;
  while (at <= bytes.size()) {
    std::size_t slash = bytes.find('/', at);
    if (slash == std::string::npos) slash = bytes.size();
    const std::string_view name(bytes.data() + at, slash - at);
    at = slash + 1;
    if (name.empty()) continue;  // "a//b" is "a/b"
    if (name == "." || name == "..") return false;
    if (!joined.empty()) joined += '/';
    joined += name;
  }
  return true;
}

// Calls `step` with each name of `joined`, NUL-terminated; stops at the
// first that returns false and says whether every one returned true.
template <typename Step>
bool EachName(const std::string& joined, std::size_t from, Step step) {
  std::string name;
  while (from < joined.size()) {
    std::size_t slash = joined.find('/', from);
    if (slash == std::string::npos) slash = joined.size();
    name.assign(joined, from, slash - from);
    if (!step(name, slash)) return false;
    from = slash + 1;
  }
  return true;
}

// A named folder, and where a listing of it last was: one descriptor, open
// for reading, the path that led there (names joined by slashes) and the
// identity of each folder on the way. The next folder a listing reads is
// most often a child or a sibling of the last one, reached in a step or two
// (a name below, or ".." checked to be the very folder it came through),
// and read through that same descriptor: a listing holds two descriptors
// whatever its depth, and makes as few calls per folder as reading it by
// its path would.
struct FolderState {
  int fd = -1;                      // the named folder, to walk from
  int at = -1;                      // the folder last reached below it, readable; -1: none
  std::string path;                 // names[0..k] joined, for the folder `at` is
  std::vector<std::size_t> ends;    // ends[k]: where name k ends in `path`
  std::vector<FolderIdentity> ids;  // ids[k]: the folder names[0..k] lead to
  bool busy = false;                // `at` is being read by a search
  bool been_read = false;           // `at` has been read since it was opened
  // The folder a search was last opened on, as asked and as joined: a
  // listing's next folder most often lies below it, and then only the
  // names beyond it are encoded, not the whole way down each time.
  std::u16string last_below;
  std::string last_joined;

  // `below` joined as JoinNames joins it.
  bool Join(std::u16string_view below, std::string& joined) const {
    const std::size_t known = last_below.size();
    if (known == 0 || below.size() <= known || below[known] != u'/' ||
        std::memcmp(below.data(), last_below.data(), known * sizeof(char16_t)) != 0) {
      return JoinNames(below, joined);
    }
    std::string rest;
    if (!JoinNames(below.substr(known), rest)) return false;
    joined = last_joined;
    if (!rest.empty()) (joined += '/') += rest;
    return true;
  }

  ~FolderState() {
    if (at >= 0) close(at);
    close(fd);
  }

  void BackToTop() {
    if (at >= 0) close(at);
    at = -1;
    path.clear();
    ends.clear();
    ids.clear();
  }

  // How many of the names that led to `at` the joined `target` begins with.
  std::size_t InCommon(const std::string& target) const {
    // Most often all of them: the target lies below `at`.
    if (target.size() >= path.size() && std::memcmp(path.data(), target.data(), path.size()) == 0 &&
        (target.size() == path.size() || path.empty() || target[path.size()] == '/')) {
      return ends.size();
    }
    const std::size_t shorter = std::min(path.size(), target.size());
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(shorter),
                      target.begin())
            .first -
        path.begin());
    std::size_t common = 0;
    while (common < ends.size() && ends[common] <= same &&
           (ends[common] == target.size() || target[ends[common]] == '/')) {
      ++common;
    }
    return common;
  }

  // A descriptor of the folder the joined `target` names below, open for
  // reading and kept here: the caller borrows it. -1 when the way is
  // missing, a link or no folder, or it cannot be read.
  int Reach(const std::string& target) {
    constexpr int kReadable = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    std::size_t common = InCommon(target);
    while (ends.size() > common) {
      int up = -1;
      if (ends.size() > 1) {
        up = openat(at, "..", kReadable);
        // Moved meanwhile: ".." is another folder than the one come through.
        if (up >= 0 && IdOf(up) != ids[ends.size() - 2]) {
          close(up);
          up = -1;
        }
        if (up < 0) {
          BackToTop();
          common = 0;
          break;
        }
      }
      if (at >= 0) close(at);
      at = up;
      been_read = false;
      ends.pop_back();
      ids.pop_back();
      path.resize(ends.empty() ? 0 : ends.back());
    }
    const bool reached =
        EachName(target, common == 0 ? 0 : ends[common - 1] + 1,
                 [this](const std::string& name, std::size_t end) {
                   const int next = openat(at >= 0 ? at : fd, name.c_str(), kReadable | O_NOFOLLOW);
                   const std::optional<FolderIdentity> id = next >= 0 ? IdOf(next) : std::nullopt;
                   if (!id) {
                     if (next >= 0) close(next);
                     return false;
                   }
                   if (at >= 0) close(at);
                   at = next;
                   been_read = false;
                   if (!path.empty()) path += '/';
                   path += name;
                   ends.push_back(end);
                   ids.push_back(*id);
                   return true;
                 });
    if (!reached) return -1;
    if (at < 0) {
      at = openat(fd, ".", kReadable);  // the named folder itself
      been_read = false;
    }
    return at;
  }
};

FolderState* StateOf(const NamedFolder& folder) {
  return static_cast<FolderState*>(folder.handle());
}

}  // namespace

std::uint32_t Attributes(bool directory, bool link, std::u16string_view name) {
  std::uint32_t attributes = 0;
  if (directory) attributes |= kAttributeDirectory;
  if (link) attributes |= kAttributeReparsePoint;
  if (name.size() > 1 && name[0] == u'.' && name != u"..") attributes |= kAttributeHidden;
  return attributes == 0 ? kAttributeNormal : attributes;
}

void FillAttributes(const struct stat& st, std::u16string_view name, FindData& entry) {
  entry.attributes = Attributes(S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), name);
  const auto size = S_ISDIR(st.st_mode) ? std::uint64_t{0} : static_cast<std::uint64_t>(st.st_size);
  entry.size_high = static_cast<std::uint32_t>(size >> 32);
  entry.size_low = static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
}

std::optional<FolderIdentity> IdOf(int folder) {
  struct stat st;
  if (fstat(folder, &st) != 0) return std::nullopt;
  return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), 0,
                        static_cast<std::uint64_t>(st.st_ino)};
}

int LendFolder(const NamedFolder& root, std::u16string_view below, bool*& busy) {
  if (!root.IsOpen()) return -1;
  FolderState& folder = *StateOf(root);
  if (folder.busy) return -1;  // one search at a time reads a named folder
  std::string names;
  if (!folder.Join(below, names)) return -1;
  folder.last_below.assign(below);
  folder.last_joined = names;
  const int fd = folder.Reach(names);
  // Read before, it is read again from its start.
  if (fd < 0 || (folder.been_read && lseek(fd, 0, SEEK_SET) != 0)) return -1;
  busy = &folder.busy;
  folder.busy = folder.been_read = true;
  return fd;
}

bool PinnedFile::Open(const FileArgument& file) {
  const std::u16string_view path = file.path;
  const std::size_t named = std::min(file.named, path.size());
  std::u16string_view below = path.substr(named);
  if (!below.empty() && below.front() == u'/') below.remove_prefix(1);
  if (file.root != nullptr) {
    if (!file.root->IsOpen()) return false;
    folder_ = StateOf(*file.root)->fd;
    borrowed_ = true;
  } else {
    std::string top;
    if (named == 0) {
      top = !path.empty() && path.front() == u'/' ? "/" : ".";
    } else {
      top = EncodeFileName(path.substr(0, named));
    }
    folder_ = open(top.c_str(), kWalkOnly | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_ < 0) return Missing();
  std::string joined;
  if (!JoinNames(below, joined) || joined.empty()) return false;
  const std::size_t last = joined.rfind('/');
  name_ = last == std::string::npos ? joined : joined.substr(last + 1);
  joined.resize(last == std::string::npos ? 0 : last);
  return EachName(joined, 0, [this](const std::string& name, std::size_t) {
    const int next = OpenBelow(folder_, name.c_str());
    if (next < 0) Missing();
    if (!std::exchange(borrowed_, false)) close(folder_);
    folder_ = next;
    return folder_ >= 0;
  });
}

NamedFolder::NamedFolder(std::u16string_view path) : path_(path) {
  const int fd = open(EncodeFileName(path).c_str(), kWalkOnly | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  auto state = std::make_unique<FolderState>();
  state->fd = fd;
  handle_ = state.release();
}

NamedFolder::~NamedFolder() { delete StateOf(*this); }

std::optional<FolderIdentity> NamedFolder::Identity() const {
  return IsOpen() ? IdOf(StateOf(*this)->fd) : std::nullopt;
}

bool IsFolder(std::u16string_view path) {
  struct stat st;
  return stat(EncodeFileName(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ResolveLink(std::u16string_view path, std::u16string& target) {
  const std::string bytes = EncodeFileName(path);
  struct stat st;
  if (lstat(bytes.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  target.clear();
  if (char* resolved = realpath(bytes.c_str(), nullptr)) {
    target = DecodeFileName(resolved);
    std::free(resolved);
  }
  return true;
}

bool LookupFile(const FileArgument& file, FindData& entry) {
  PinnedFile pinned;
  struct stat st;
  if (!pinned.Open(file) || !pinned.Stat(st)) return false;
  DecodeFileName(pinned.name(), entry.name);
  FillAttributes(st, entry.name, entry);
  return true;
}

FileReader::FileReader(const FileArgument& file) {
  PinnedFile pinned;
  if (!pinned.Open(file)) {
    unreached_ = pinned.unreached();
    return;
  }
  // Not a FIFO's writer to wait for, nor a link to follow.
  const int handle = openat(pinned.folder(), pinned.name().c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) {
    unreached_ = errno == ENOENT                                        ? Unreached::gone
                 : errno == ELOOP || errno == ENOTDIR || errno == ENXIO ? Unreached::not_a_file
                                                                        : Unreached::otherwise;
    return;
  }
  struct stat st;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
    unreached_ = Unreached::not_a_file;
    close(handle);
    return;
  }
  handle_ = handle;
}

FileReader::~FileReader() {
  if (handle_ != -1) close(static_cast<int>(handle_));
}

bool FileReader::ReadAt(std::uint64_t offset, std::size_t most, std::string& bytes) {
  bytes.resize(handle_ != -1 ? most : 0);
  std::size_t got = 0;
  while (got < most && handle_ != -1) {
    const ssize_t now = pread(static_cast<int>(handle_), bytes.data() + got, most - got,
                              static_cast<off_t>(offset + got));
    if (now < 0 && errno == EINTR) continue;
    if (now < 0) {
      bytes.clear();
      return false;
    }
    if (now == 0) break;
    got += static_cast<std::size_t>(now);
  }
  bytes.resize(got);
  return handle_ != -1;
}

}  // namespace os
