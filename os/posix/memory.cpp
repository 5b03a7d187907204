// The POSIX backend's pages of memory, on mmap and munmap.
#include "os/memory.h"

#include <sys/mman.h>

namespace os {

void* AllocatePages(std::size_t bytes) {
  // Faulted in at once: the pages are about to be filled, and one call
  // costs less than a fault for each.
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void FreePages(void* pages, std::size_t bytes) {
  if (pages != nullptr) munmap(pages, bytes);
}

}  // namespace os
