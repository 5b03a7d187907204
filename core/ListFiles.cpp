#include "core/ListFiles.h"

#include "core/Paths.h"
#include "os/os.h"

namespace core {
namespace {

// Appends the listing of `folder` to `result`. Sub-folders append in place,
// where a sub-listing would have been appended, so no per-level list is
// built and copied. On an exception the caller's list is dropped whole.
void AppendListing(const std::u16string& folder, std::u16string_view mask, bool recurse,
                   bool include_all, rtl::StringList& result) {
  std::u16string prefix = folder;
  prefix += os::kPathSeparator;
  std::u16string pattern = prefix;
  pattern += mask;

  os::DirectorySearch search;  // closed on every way out, exceptions included
  os::FindData entry;
  for (bool found = search.First(pattern, entry); found; found = search.Next(entry)) {
    if (entry.name == u"." || entry.name == u"..") continue;
    const bool is_folder = (entry.attributes & os::kAttributeDirectory) != 0;
    if (is_folder && recurse) {
      AppendListing(prefix + entry.name, mask, recurse, include_all, result);
    } else if (include_all || !is_folder) {
      result.push_back(prefix, entry.name);
    }
  }
}

}  // namespace

rtl::StringList ListFiles(const std::u16string& folder, std::u16string_view mask, bool recurse,
                          bool include_all) {
  rtl::StringList result;
  if (NamesNoFile(folder) || NamesNoFile(mask)) return result;
  AppendListing(folder, mask, recurse, include_all, result);
  return result;
}

}  // namespace core
