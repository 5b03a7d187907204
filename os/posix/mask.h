// File-name masks read the way the Windows directory search reads them.
#pragma once

#include <string_view>

namespace os {

// `*` matches any run of characters, `?` exactly one, everything else itself
// (letter case included: POSIX names are case-sensitive). A mask ending in
// ".*" also matches the names that lack the extension, so "*.*" matches every
// name, with or without a dot.
bool MatchesMask(std::u16string_view mask, std::u16string_view name);

}  // namespace os
