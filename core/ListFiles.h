#pragma once

#include <string>
#include <string_view>

#include "rtl/StringList.h"

namespace core {

// Full paths (folder + separator + name, nothing normalised) of the entries
// under `folder` that match `mask`, in a depth-first pre-order walk in the
// search's own order. With `recurse`, matching folders are entered instead of
// listed; with `include_all` and no `recurse`, they are listed. A folder that
// cannot be searched contributes nothing; nothing is reported.
rtl::StringList ListFiles(const std::u16string& folder, std::u16string_view mask, bool recurse,
                          bool include_all);

}  // namespace core
