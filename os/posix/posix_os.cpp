// POSIX backend of the os layer, on opendir/readdir, lstat, realpath,
// openat/fstatat, flock, posix_spawn and waitpid. Implements: the directory
// search (Windows mask reading; only folders and regular files yielded, so
// no link, FIFO, socket or device ever reaches the tool), below a named
// folder opened once and walked one folder at a time without following a
// link (so no path length or depth limits it), the single-entry lookup (an
// exact name before a wildcard match), the folder and link tests, the
// program-presence test, starting a program from an argument vector with the
// Windows search order for its name and its standard handles on the null
// device, inside the folder of the file it is started for (reached without
// following links, held open and locked against another program started so
// in it), the wait with its exit status, and pages of memory by mmap.
// Lacks, having no counterpart here: hidden and system attribute bits beyond
// "name starts with a dot", and the hidden window of the started program.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "os/lock_wait.h"
#include "os/os.h"
#include "os/output_tail.h"
#include "os/posix/mask.h"
#include "os/utf8.h"

extern char** environ;

namespace os {
namespace {

// One search's reading of a folder: its entries as the system hands them
// out, a batch at a time, from a descriptor the search owns or borrows.
struct SearchState {
  int fd = -1;
  bool owned = true;     // closed with the search; else lent by a named folder
  bool* busy = nullptr;  // the lender's mark, cleared when the search ends
  std::u16string mask;
  bool matches_all = false;  // "*" or "*.*": no need to test each name
  bool everything = false;   // a lookup sees every entry; a listing only folders and files
  std::size_t at = 0;
  std::size_t end = 0;
  alignas(dirent64) char batch[32 * 1024];

  ~SearchState() {
    if (owned && fd >= 0) close(fd);
    if (busy != nullptr) *busy = false;
  }

  // The next entry; null at the end or when reading fails part-way.
  const dirent64* Next() {
    if (at >= end) {
      const ssize_t got = getdents64(fd, batch, sizeof(batch));
      if (got <= 0) return nullptr;
      at = 0;
      end = static_cast<std::size_t>(got);
    }
    const auto* entry = reinterpret_cast<const dirent64*>(batch + at);
    at += entry->d_reclen;
    return entry;
  }
};

// Splits "folder/last" into the folder to open, as bytes, and the last
// component. A pattern with no separator searches the current directory.
void SplitPattern(std::u16string_view pattern, std::string& folder, std::u16string& last) {
  const std::size_t slash = pattern.rfind(u'/');
  if (slash == std::u16string_view::npos) {
    folder = ".";
    last = pattern;
  } else {
    folder = slash == 0 ? std::string("/") : EncodeFileName(pattern.substr(0, slash));
    last = pattern.substr(slash + 1);
  }
}

// Dot names are what POSIX calls hidden.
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

// Reads entries until one matches the mask. The search reports names and
// attributes only (sizes are the lookup's business), so a listing needs no
// stat call per file where the file system reports entry types.
bool ReadMatching(SearchState& state, FindData& entry) {
  while (true) {
    const dirent64* d = state.Next();
    if (d == nullptr) return false;  // the end, or a failure part-way
    DecodeFileName(d->d_name, entry.name);
    if (!state.matches_all && !MatchesMask(state.mask, entry.name)) continue;
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(state.fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_FIFO;  // any special file
    }
    // Windows has no entries but folders and files; a FIFO or a device
    // handed to the tool could block it for ever.
    if (type != DT_DIR && type != DT_REG && !state.everything) continue;
    entry.attributes = Attributes(type == DT_DIR, type == DT_LNK, entry.name);
    entry.size_high = entry.size_low = 0;
    return true;
  }
}

std::unique_ptr<SearchState> OpenSearch(std::u16string_view pattern, bool everything) {
  std::string folder;
  auto state = std::make_unique<SearchState>();
  SplitPattern(pattern, folder, state->mask);
  if (state->mask.empty()) return nullptr;  // "folder/" names no entry
  state->fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state->fd < 0) return nullptr;
  state->matches_all = state->mask == u"*" || state->mask == u"*.*";
  state->everything = everything;
  return state;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Our executable's folder, with a slash at the end; read once, as it cannot
// change while we run.
const std::string& OwnFolder() {
  static const std::string folder = [] {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return std::string();
    buffer.resize(static_cast<std::size_t>(length));
    const std::size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash + 1);
  }();
  return folder;
}

// Windows' order for a command line given without an application name: the
// starting program's folder, the current directory, then PATH. A name that
// holds a separator is taken as it stands.
std::optional<std::string> FindProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    return IsExecutableFile(name) ? std::optional(name) : std::nullopt;
  }
  if (const std::string& own = OwnFolder(); !own.empty() && IsExecutableFile(own + name)) {
    return own + name;
  }
  if (IsExecutableFile("./" + name)) return "./" + name;
  const char* path_variable = std::getenv("PATH");
  std::string_view rest = path_variable != nullptr ? path_variable : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// The null device, opened once for every tool started: a copy costs the
// child less than a lookup of the path. -1 when it cannot be opened.
int NullDevice() {
  static const int device = open("/dev/null", O_RDWR | O_CLOEXEC);
  return device;
}

// A program's full path: the child may start in another folder, where a
// path relative to ours would name something else.
std::string Absolute(const std::string& program) {
  if (program.front() == '/') return program;
  std::string folder(4096, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return program;
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return folder + "/" + program;
}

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

// Which folder a descriptor has open: its device and inode.
std::optional<FolderIdentity> IdOf(int folder) {
  struct stat st;
  if (fstat(folder, &st) != 0) return std::nullopt;
  return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), 0,
                        static_cast<std::uint64_t>(st.st_ino)};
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

// The folder that holds a file a program is started for, opened as the
// program is to see it, and the file's name in it.
class PinnedFile {
 public:
  PinnedFile() = default;
  PinnedFile(const PinnedFile&) = delete;
  PinnedFile& operator=(const PinnedFile&) = delete;
  ~PinnedFile() {
    if (folder_ >= 0) close(folder_);
  }

  // Opens the named folder (as given, unless it is open already), then each
  // folder below it without following a link. False when anything on the
  // way is missing, a link, or no folder, or the last name is missing.
  bool Open(const FileArgument& file) {
    const std::u16string_view path = file.path;
    const std::size_t named = std::min(file.named, path.size());
    std::u16string_view below = path.substr(named);
    if (!below.empty() && below.front() == u'/') below.remove_prefix(1);
    if (file.root != nullptr) {
      if (!file.root->IsOpen()) return false;
      folder_ = fcntl(StateOf(*file.root)->fd, F_DUPFD_CLOEXEC, 0);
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
      close(folder_);
      folder_ = next;
      return folder_ >= 0;
    });
  }

  // The entry as it is now, itself (a link's own, not what it leads to).
  bool Stat(struct stat& st) {
    return folder_ >= 0 &&
           (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || Missing());
  }

  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // The last Open or Stat failed for a name that is not there (not for one
  // that is there as a link, or as no folder).
  bool gone() const { return gone_; }
  // It failed for a link or a file where the way has a folder.
  bool not_a_folder() const { return not_a_folder_; }

 private:
  // Notes whether the call that just failed found nothing at a name, or
  // something else than a folder.
  bool Missing() {
    gone_ = errno == ENOENT;
    not_a_folder_ = errno == ELOOP || errno == ENOTDIR;
    return false;
  }

  int folder_ = -1;
  std::string name_;
  bool gone_ = false;
  bool not_a_folder_ = false;
};

// An exclusive lock on a folder for the object's lifetime: two Velmoras (or
// two runs of one) never have the tool rewrite a file of one folder at
// once. The tool writes NAME_exiftool_tmp beside the photo and renames it
// over the photo; two at once write the same temporary file, and when the
// second rename fails the tool's fallback erases the photo. Anyone who may
// read the folder may take its lock, so a lock held elsewhere is waited
// for only as `waits` allows: no file is handed over without it. A folder
// we may not read, or a file system without locks, goes unlocked.
class FolderLock {
 public:
  FolderLock(int folder, LockWaits& waits)
      : fd_{openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)} {
    const std::optional<FolderIdentity> identity = fd_.fd >= 0 ? IdOf(fd_.fd) : std::nullopt;
    if (!identity) return;
    held_ = WaitForLock(*identity, waits, [this] {
      int result;
      while ((result = flock(fd_.fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
      }
      return result == 0 || errno != EWOULDBLOCK;  // ours, or no locks here
    });
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False: another program held it for as long as the run could wait.
  bool held() const { return held_; }

 private:
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) close(fd);  // the lock goes with the descriptor
    }
  } fd_;
  bool held_ = true;
};

// Our environment, less the variables `changed` names, and those with
// their new values: what the program is started with.
class Environment {
 public:
  explicit Environment(const std::vector<std::pair<std::u16string, std::u16string>>& changed) {
    for (const auto& [name, value] : changed) {
      entries_.push_back(EncodeFileName(name) + "=" + EncodeFileName(value));
    }
    for (char** at = environ; at != nullptr && *at != nullptr; ++at) {
      const std::string_view entry(*at);
      const bool replaced = std::any_of(changed.begin(), changed.end(), [&](const auto& variable) {
        const std::string name = EncodeFileName(variable.first) + "=";
        return entry.substr(0, name.size()) == name;
      });
      if (!replaced) entries_.emplace_back(entry);
    }
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// posix_spawn attributes for a clean child: default signal dispositions and
// an empty signal mask, whatever the caller (a Qt application, say) set. A
// child started for a file starts in `folder`; its error output goes to
// `error_output` where that is a descriptor.
class SpawnAttributes {
 public:
  SpawnAttributes(int folder, int error_output) {
    posix_spawnattr_init(&attr_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_init(&actions_);
    // Before any descriptor is closed: the folder is one of them.
    if (folder >= 0) posix_spawn_file_actions_addfchdir_np(&actions_, folder);
    // Nothing of ours reaches the tool: its standard handles are the null
    // device (its error output the pipe given), and every other descriptor
    // is closed, as with inherit-handles off on Windows.
    for (int handle = 0; handle <= 2; ++handle) {
      if (handle == 2 && error_output >= 0) {
        posix_spawn_file_actions_adddup2(&actions_, error_output, handle);
      } else if (NullDevice() >= 0) {
        posix_spawn_file_actions_adddup2(&actions_, NullDevice(), handle);
      } else {
        posix_spawn_file_actions_addopen(&actions_, handle, "/dev/null", O_RDWR, 0);
      }
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// The pipe a program's error output goes to, both ends ours to close
// (neither reaches any other program we start: close-on-exec).
class ErrorPipe {
 public:
  ErrorPipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~ErrorPipe() {
    CloseWriteEnd();
    if (ends_[0] >= 0) close(ends_[0]);
  }
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;

  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void CloseWriteEnd() {
    if (ends_[1] >= 0) close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2];
};

// Reads what is waiting on `output` into `tail`; false at its end.
bool ReadWaiting(int output, OutputTail& tail) {
  char buffer[4096];
  const ssize_t got = read(output, buffer, sizeof(buffer));
  if (got > 0) tail.Add(buffer, static_cast<std::size_t>(got));
  return got > 0 || (got < 0 && errno == EINTR);
}

// Whether the child `pid` ends within `milliseconds` (negative: however
// long it takes); it is not reaped. Meanwhile what it writes to `output`
// goes into `tail`, so it never waits on a full pipe.
bool EndsWithin(pid_t pid, int milliseconds, int& output, OutputTail& tail) {
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  const auto left = [&] {
    if (milliseconds < 0) return -1;
    const auto now = std::chrono::steady_clock::now();
    return static_cast<int>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
  };
  const auto ended_meanwhile = [&](int wait) {
    // A kernel without process descriptors (before 5.3) is looked at now
    // and then.
    pollfd ready[2] = {{output, POLLIN, 0}, {handle, POLLIN, 0}};
    const int ready_count =
        poll(ready, handle >= 0 ? 2 : 1, handle >= 0 ? wait : std::min(wait < 0 ? 2 : wait, 2));
    if (ready_count > 0 && (ready[0].revents & (POLLIN | POLLHUP)) != 0 &&
        !ReadWaiting(output, tail)) {
      output = -1;  // its end: polled no more
    }
    if (handle >= 0) return ready_count > 0 && (ready[1].revents & POLLIN) != 0;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  };
  bool ended = false;
  for (int wait = left(); !ended; wait = left()) {
    ended = ended_meanwhile(wait);
    if (milliseconds >= 0 && left() == 0) break;
  }
  if (handle >= 0) close(handle);
  return ended;
}

// What is left on `output` once its program has ended: what a child of
// it that still holds the pipe writes later is not waited for.
void ReadLeft(int output, OutputTail& tail) {
  for (pollfd ready{output, POLLIN, 0};
       output >= 0 && poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP)) != 0;) {
    if (!ReadWaiting(output, tail)) break;
  }
}

}  // namespace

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

bool DirectorySearch::First(const NamedFolder& root, std::u16string_view below,
                            std::u16string_view mask, FindData& entry) {
  Close();
  if (!root.IsOpen() || mask.empty()) return false;
  FolderState& folder = *StateOf(root);
  if (folder.busy) return false;  // one search at a time reads a named folder
  std::string names;
  if (!folder.Join(below, names)) return false;
  folder.last_below.assign(below);
  folder.last_joined = names;
  auto state = std::make_unique<SearchState>();
  state->fd = folder.Reach(names);
  // Read before, it is read again from its start.
  if (state->fd < 0 || (folder.been_read && lseek(state->fd, 0, SEEK_SET) != 0)) return false;
  state->owned = false;
  state->busy = &folder.busy;
  folder.busy = folder.been_read = true;
  state->mask = mask;
  state->matches_all = mask == u"*" || mask == u"*.*";
  if (!ReadMatching(*state, entry)) return false;
  handle_ = state.release();
  return true;
}

bool DirectorySearch::Next(FindData& entry) {
  return handle_ != nullptr && ReadMatching(*static_cast<SearchState*>(handle_), entry);
}

void DirectorySearch::Close() {
  delete static_cast<SearchState*>(handle_);
  handle_ = nullptr;
}

bool LookupFirst(std::u16string_view path, FindData& entry) {
  // A name may hold "*" or "?" here: the entry of exactly that name comes
  // first, and only without one is the last component read as a mask.
  std::u16string_view last = path.substr(path.rfind(u'/') + 1);
  if (last.empty()) return false;  // "folder/" names no entry
  std::string target = EncodeFileName(path);
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) {
    FillAttributes(st, last, entry);
    entry.name.assign(last);
    return true;
  }
  if (last.find_first_of(u"*?") == std::u16string_view::npos) return false;
  auto state = OpenSearch(path, /*everything=*/true);
  if (!state || !ReadMatching(*state, entry)) return false;
  std::string folder;
  std::u16string mask;
  SplitPattern(path, folder, mask);
  target = folder + "/" + EncodeFileName(entry.name);
  if (lstat(target.c_str(), &st) != 0) return false;
  FillAttributes(st, entry.name, entry);
  return true;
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

bool IsProgramPresent(std::u16string_view name) {
  const std::string bytes = EncodeFileName(name);
  if (IsExecutableFile(bytes)) return true;
  const std::string& own = OwnFolder();
  return !own.empty() && IsExecutableFile(own + bytes);
}

bool LookupFile(const FileArgument& file, FindData& entry) {
  PinnedFile pinned;
  struct stat st;
  if (!pinned.Open(file) || !pinned.Stat(st)) return false;
  DecodeFileName(pinned.name(), entry.name);
  FillAttributes(st, entry.name, entry);
  return true;
}

bool ReadFileStart(const FileArgument& file, std::size_t most, std::string& bytes) {
  bytes.clear();
  PinnedFile pinned;
  if (!pinned.Open(file)) return false;
  // Not a FIFO's writer to wait for, nor a link to follow.
  const int handle = openat(pinned.folder(), pinned.name().c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) return false;
  struct stat st;
  bool read_all = fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
  bytes.resize(read_all ? most : 0);
  std::size_t got = 0;
  while (read_all && got < most) {
    const ssize_t now = read(handle, bytes.data() + got, most - got);
    if (now < 0 && errno == EINTR) continue;
    if (now < 0) read_all = false;
    if (now <= 0) break;
    got += static_cast<std::size_t>(now);
  }
  close(handle);
  bytes.resize(read_all ? got : 0);
  return read_all;
}

ProcessOutcome RunAndWaitProcess(const CommandLine& command,
                                 const std::function<void()>& still_running,
                                 LockWaits* lock_waits) {
  ProcessOutcome outcome;
  if (command.args.empty()) return outcome;
  std::vector<std::string> args;
  args.reserve(command.args.size());
  for (const auto& arg : command.args) args.push_back(EncodeFileName(arg));
  PinnedFile pinned;
  if (command.file) {
    struct stat st;
    if (!pinned.Open(*command.file) || !pinned.Stat(st)) {
      outcome.gone = pinned.gone();
      outcome.not_a_file = pinned.not_a_folder();
      return outcome;
    }
    if (!S_ISREG(st.st_mode)) {
      outcome.not_a_file = true;
      return outcome;
    }
    args.back() = "./" + pinned.name();  // "./": a name starting with "-" is no option
  }
  const std::optional<std::string> program = FindProgram(args[0]);
  if (!program) return outcome;
  const std::string program_path = Absolute(*program);

  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::optional<Environment> changed;
  if (!command.environment.empty()) changed.emplace(command.environment);

  LockWaits own_waits;
  std::optional<FolderLock> lock;
  if (command.file) {
    lock.emplace(pinned.folder(), lock_waits != nullptr ? *lock_waits : own_waits);
    if (!lock->held()) {
      outcome.locked_elsewhere = true;
      return outcome;
    }
  }
  ErrorPipe error_pipe;
  const SpawnAttributes spawn(pinned.folder(), error_pipe.write_end());
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program_path.c_str(), spawn.actions(), spawn.attr(),
                                   argv.data(), changed ? changed->get() : environ) == 0;
  // Ours closed: the pipe ends when the program's end of it does.
  error_pipe.CloseWriteEnd();
  if (!spawned) return outcome;
  outcome.started = true;
  OutputTail error_tail;
  int error_output = error_pipe.read_end();
  // Whatever the call does, the program is waited for before it goes on.
  std::exception_ptr failure;
  if (!EndsWithin(pid, still_running ? kStillRunningMilliseconds : -1, error_output, error_tail) &&
      still_running) {
    try {
      still_running();
    } catch (...) {
      failure = std::current_exception();
    }
    EndsWithin(pid, -1, error_output, error_tail);
  }
  ReadLeft(error_output, error_tail);
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited == pid && WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exit_code = WEXITSTATUS(status);
  }
  outcome.error_output = error_tail.Take();
  if (failure) std::rethrow_exception(failure);
  return outcome;
}

void* AllocatePages(std::size_t bytes) {
  // Faulted in at once: the pages are about to be filled, and one call
  // costs less than a fault for each.
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void FreePages(void* pages, std::size_t bytes) {
  if (pages != nullptr) munmap(pages, bytes);
}

std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) {
  const char* value = std::getenv(EncodeFileName(name).c_str());
  if (value == nullptr) return std::nullopt;
  return DecodeFileName(value);
}

bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && path.front() == u'/'; }

std::u16string AbsolutePath(std::u16string_view path) {
  if (IsAbsolutePath(path)) return std::u16string(path);
  const std::string absolute = Absolute(path.empty() ? std::string(".") : EncodeFileName(path));
  return absolute.front() == '/' ? DecodeFileName(absolute) : std::u16string();
}

}  // namespace os
