// What a program wrote to a pipe, drained on a thread of its own while the
// program runs, so that it never stalls on a full pipe; only the last
// kErrorOutputKept bytes are kept, as the end is where a tool says why it
// gave up. Each backend reads its own kind of pipe through `read_some`.
// For the backends only.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "os/os.h"

namespace os {

class OutputTail {
 public:
  // `read_some(buffer, size, stopping)` returns the bytes it read into
  // `buffer` (waiting a little for some, not for ever), 0 when none came
  // meanwhile, or -1 at the pipe's end or on a failure; `stopping` says
  // that the program has ended, so what is not there by now never comes.
  template <typename ReadSome>
  explicit OutputTail(ReadSome read_some)
      : thread_([this, read_some] {
          char buffer[4096];
          for (;;) {
            const bool stopping = stop_.load();
            const long got = read_some(buffer, sizeof(buffer), stopping);
            if (got < 0 || (got == 0 && stopping)) break;
            Add(buffer, static_cast<std::size_t>(got));
          }
        }) {}
  ~OutputTail() { Finish(); }
  OutputTail(const OutputTail&) = delete;
  OutputTail& operator=(const OutputTail&) = delete;

  // Once the program has ended: reads what is left, and gives all it kept.
  std::string Finish() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    if (kept_.size() > kErrorOutputKept) kept_.erase(0, kept_.size() - kErrorOutputKept);
    return kept_;
  }

 private:
  void Add(const char* bytes, std::size_t size) {
    kept_.append(bytes, size);
    if (kept_.size() > 2 * kErrorOutputKept) kept_.erase(0, kept_.size() - kErrorOutputKept);
  }

  std::string kept_;  // touched by the thread alone until it is joined
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace os
