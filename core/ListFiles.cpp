#include "core/ListFiles.h"

#include <utility>
#include <vector>

#include "core/Paths.h"
#include "os/listing.h"
#include "os/paths.h"

namespace core {
namespace {

// A folder read whole, whose entries after its first sub-folder wait their
// turn behind that sub-folder's listing. Its path below the named folder is
// the first `length` characters of the walk's one path string: a folder
// keeps no copy of its own, so the walk holds memory in proportion to the
// depth, not to its square.
struct Waiting {
  std::size_t serial = 0;  // which folder this is, for the prefix made last
  std::size_t length = 0;
  std::vector<std::pair<std::u16string, bool>> entries;  // name, enter it
  std::size_t next = 0;
};

// The named folder's path, a separator, the folder below it (if any) and a
// separator: what each of its entries' paths begins with.
std::u16string PrefixOf(const os::NamedFolder& root, std::u16string_view below) {
  std::u16string prefix = root.path();
  prefix += os::kPathSeparator;
  if (!below.empty()) {
    prefix += below;
    prefix += os::kPathSeparator;
  }
  return prefix;
}

// Reads the folder `below` the named one: the files met before its first
// sub-folder go straight into the result, the rest wait on `stack`. The
// search is read to its end and closed before any sub-folder is entered,
// so a listing holds one search open whatever the depth of the tree (the
// system limits how many a process may have open).
void ReadFolder(const os::NamedFolder& root, std::u16string_view below, std::u16string_view mask,
                bool recurse, bool include_all, rtl::StringList& result,
                std::vector<Waiting>& stack, std::size_t serial) {
  const std::u16string prefix = PrefixOf(root, below);
  Waiting waiting{serial, below.size(), {}, 0};
  os::DirectorySearch search;  // closed on every way out, exceptions included
  os::FindData entry;
  for (bool found = search.First(root, below, mask, entry); found; found = search.Next(entry)) {
    if (entry.name == u"." || entry.name == u"..") continue;
    const bool is_folder = (entry.attributes & os::kAttributeDirectory) != 0;
    const bool enter = is_folder && recurse;
    if (!enter && !include_all && is_folder) continue;
    if (!enter && waiting.entries.empty()) {
      result.push_back(prefix, entry.name);
    } else {
      waiting.entries.emplace_back(std::move(entry.name), enter);
    }
  }
  if (!waiting.entries.empty()) stack.push_back(std::move(waiting));
}

// Appends the listing of the whole tree to `result`, in a depth-first
// pre-order walk in each search's order. The walk keeps its own stack, not
// the thread's: a tree of any depth is listed whole, where a call per level
// would run out of stack. On an exception the caller's list is dropped
// whole.
void AppendListing(const os::NamedFolder& root, std::u16string_view mask, bool recurse,
                   bool include_all, rtl::StringList& result) {
  std::vector<Waiting> stack;
  std::u16string below;  // the folder last read, below the named one
  std::size_t folders = 0;
  ReadFolder(root, below, mask, recurse, include_all, result, stack, folders++);
  std::u16string prefix;  // made once for the entries of one folder that waited
  std::size_t prefix_of = 0;
  while (!stack.empty()) {
    Waiting& folder = stack.back();
    if (folder.next == folder.entries.size()) {
      stack.pop_back();
      continue;
    }
    auto [name, enter] = std::move(folder.entries[folder.next++]);
    below.resize(folder.length);
    if (enter) {
      if (!below.empty()) below += os::kPathSeparator;
      below += name;
      // The folder's entries are done with once its last sub-folder is
      // entered: a chain of folders keeps no frame per level.
      if (folder.next == folder.entries.size()) stack.pop_back();
      ReadFolder(root, below, mask, recurse, include_all, result, stack, folders++);
    } else {
      if (prefix.empty() || prefix_of != folder.serial) {
        prefix = PrefixOf(root, below);
        prefix_of = folder.serial;
      }
      result.push_back(prefix, name);
    }
  }
}

}  // namespace

rtl::StringList ListFiles(const std::u16string& folder, std::u16string_view mask, bool recurse,
                          bool include_all) {
  if (NamesNoFile(folder)) return {};
  const os::NamedFolder root(folder);
  return ListFiles(root, mask, recurse, include_all);
}

rtl::StringList ListFiles(const os::NamedFolder& folder, std::u16string_view mask, bool recurse,
                          bool include_all) {
  rtl::StringList result;
  if (!folder.IsOpen() || NamesNoFile(folder.path()) || NamesNoFile(mask)) return result;
  AppendListing(folder, mask, recurse, include_all, result);
  return result;
}

rtl::StringList ListTree(const std::u16string& path, ListedFolder& listed) {
  return ListTree(os::NamedFolder(NamesNoFile(path) ? u"" : path), listed);
}

rtl::StringList ListTree(const os::NamedFolder& folder, ListedFolder& listed) {
  rtl::StringList listing = ListFiles(folder, u"*.*", /*recurse=*/true, /*include_all=*/true);
  listed = {folder.path(), folder.Identity()};
  return listing;
}

}  // namespace core
