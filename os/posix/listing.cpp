// The POSIX backend's directory search, on getdents64: a folder's entries
// as the system hands them out, a batch at a time, read with the Windows
// mask rules; only folders and regular files yielded, so no link, FIFO,
// socket or device ever reaches the tool. And the lookup of a typed path,
// on lstat: an entry of exactly the name given before a wildcard match.
#include "os/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "os/posix/folders.h"
#include "os/posix/mask.h"
#include "os/utf8.h"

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
  state->matches_all = MatchesEveryName(state->mask);
  state->everything = everything;
  return state;
}

}  // namespace

bool DirectorySearch::First(const NamedFolder& root, std::u16string_view below,
                            std::u16string_view mask, FindData& entry) {
  Close();
  if (mask.empty()) return false;
  auto state = std::make_unique<SearchState>();
  state->fd = LendFolder(root, below, state->busy);
  if (state->fd < 0) return false;
  state->owned = false;
  state->mask = mask;
  state->matches_all = MatchesEveryName(mask);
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

}  // namespace os
