#pragma once

#include <string>
#include <string_view>

#include "os/os.h"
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

}  // namespace core
