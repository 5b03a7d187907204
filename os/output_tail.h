// The end of what a program wrote to its error output: only the last
// kErrorOutputKept bytes are kept, as the end is where a tool says why it
// gave up. Each backend drains its own kind of pipe into it while the
// program runs, so that the program never stalls on a full pipe. For the
// backends only.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "os/process.h"

namespace os {

class OutputTail {
 public:
  void Add(const char* bytes, std::size_t size) {
    kept_.append(bytes, size);
    // Trimmed now and then, not on every read.
    if (kept_.size() > 2 * kErrorOutputKept) kept_.erase(0, kept_.size() - kErrorOutputKept);
  }

  std::string Take() {
    if (kept_.size() > kErrorOutputKept) kept_.erase(0, kept_.size() - kErrorOutputKept);
    return std::move(kept_);
  }

 private:
  std::string kept_;
};

}  // namespace os
