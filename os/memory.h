// Memory straight from the system.
#pragma once

#include <cstddef>

namespace os {

// Memory in whole pages straight from the system, given back to it when
// freed: for large blocks that come and go together (a listing's), which
// the C library's heap would keep and grow with each one made. Null when
// there is none.
void* AllocatePages(std::size_t bytes);
void FreePages(void* pages, std::size_t bytes);

}  // namespace os
