#include "core/ListFiles.h"

#include <iterator>

#include "os/os.h"

namespace core {

StringList ListFiles(const std::u16string& folder, std::u16string_view mask, bool recurse,
                     bool include_all) {
  StringList result;
  std::u16string prefix = folder;
  prefix += os::kPathSeparator;

  std::u16string pattern = prefix;
  pattern += mask;
  os::DirectorySearch search;  // closed on every way out, exceptions included
  os::FindData entry;
  for (bool found = search.First(pattern, entry); found; found = search.Next(entry)) {
    if (entry.name == u"." || entry.name == u"..") continue;
    const bool is_folder = (entry.attributes & os::kAttributeDirectory) != 0;
    std::u16string full = prefix + entry.name;
    if (is_folder && recurse) {
      StringList sub = ListFiles(full, mask, recurse, include_all);
      result.insert(result.end(), std::make_move_iterator(sub.begin()),
                    std::make_move_iterator(sub.end()));
    } else if (include_all || !is_folder) {
      result.push_back(std::move(full));
    }
  }
  return result;
}

}  // namespace core
