#pragma once

#include <string>
#include <vector>

namespace core {

// Insertion order, unsorted, duplicates allowed: what a listing and the
// found-files list hold.
using StringList = std::vector<std::u16string>;

}  // namespace core
