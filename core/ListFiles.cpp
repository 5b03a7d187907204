#include "core/ListFiles.h"

#include <utility>
#include <vector>

#include "core/Paths.h"

namespace core {
namespace {

// Appends the listing of the folder `below` the named one to `result`. A
// folder's search is read to its end and closed before any of its
// sub-folders is entered, so a listing holds one search open whatever the
// depth of the tree (the system limits how many a process may have open).
// Its entries keep the search's order: files met before the first
// sub-folder go straight into the result; from there on, each entry waits
// its turn behind the sub-folders met before it. On an exception the
// caller's list is dropped whole.
void AppendListing(const os::NamedFolder& root, const std::u16string& below,
                   std::u16string_view mask, bool recurse, bool include_all,
                   rtl::StringList& result) {
  std::u16string prefix = root.path();
  prefix += os::kPathSeparator;
  if (!below.empty()) {
    prefix += below;
    prefix += os::kPathSeparator;
  }

  std::vector<std::pair<std::u16string, bool>> after_first_folder;  // name, enter it
  {
    os::DirectorySearch search;  // closed on every way out, exceptions included
    os::FindData entry;
    for (bool found = search.First(root, below, mask, entry); found; found = search.Next(entry)) {
      if (entry.name == u"." || entry.name == u"..") continue;
      const bool is_folder = (entry.attributes & os::kAttributeDirectory) != 0;
      const bool enter = is_folder && recurse;
      if (!enter && !include_all && is_folder) continue;
      if (!enter && after_first_folder.empty()) {
        result.push_back(prefix, entry.name);
      } else {
        after_first_folder.emplace_back(std::move(entry.name), enter);
      }
    }
  }
  for (const auto& [name, enter] : after_first_folder) {
    if (enter) {
      std::u16string inner = below;
      if (!inner.empty()) inner += os::kPathSeparator;
      inner += name;
      AppendListing(root, inner, mask, recurse, include_all, result);
    } else {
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
  AppendListing(folder, u"", mask, recurse, include_all, result);
  return result;
}

}  // namespace core
