#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/folders.h"
#include "rtl/StringList.h"

namespace core {

// Full paths (folder + separator + name, nothing normalised) of the entries
// under `folder` that match `mask`, in a depth-first pre-order walk in the
// search's own order. With `recurse`, matching folders are entered instead of
// listed; with `include_all` and no `recurse`, they are listed. A folder that
// cannot be searched contributes nothing; nothing is reported.
rtl::StringList ListFiles(const std::u16string& folder, std::u16string_view mask, bool recurse,
                          bool include_all);

// The same below a folder opened already: every folder of the tree is
// reached from it, one folder at a time without following a link, so
// neither a folder swapped meanwhile nor the depth of the tree (nor the
// length of its paths) can lead the listing anywhere else or cut it short.
// The paths begin with the folder's path as it was given.
rtl::StringList ListFiles(const os::NamedFolder& folder, std::u16string_view mask, bool recurse,
                          bool include_all);

// The folder a listing was made of: its path as typed, and which folder
// that path led to then. A row of the listing is reached from that very
// folder or not at all.
struct ListedFolder {
  std::u16string path;
  std::optional<os::FolderIdentity> identity;  // none: the path named no folder
};

// What "Read path" and a folder run list: every file of the tree at
// `path`, recursing, with `listed` set to the folder listed.
rtl::StringList ListTree(const std::u16string& path, ListedFolder& listed);
// The same below a folder opened already, which a run goes on to reach
// every listed file from.
rtl::StringList ListTree(const os::NamedFolder& folder, ListedFolder& listed);

}  // namespace core
