// Waiting for a folder's lock that another program holds, as both backends
// wait: a few milliseconds at a time, within what the run has left to wait
// for that folder, calling the run's `meanwhile` every
// kWaitCallbackMilliseconds. For the backends only.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "os/lock.h"

namespace os {

// Calls `try_take` (true once the lock is ours) until it is, or until the
// run has waited its budget in all for `folder`, or `meanwhile`
// gives the wait up; says whether the lock is ours. A lock held elsewhere
// costs the first file of its folder the whole wait, and every later one a
// single try.
template <typename TryTake>
bool WaitForLock(const FolderIdentity& folder, LockWaits& waits, TryTake try_take) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  waits.given_up = false;
  if (try_take()) return true;
  int& spent = waits.spent[folder];
  const int left = waits.budget - spent;
  const auto start = Clock::now();
  const auto waited = [&start] {
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
  };
  auto meanwhile_at = start + milliseconds(kWaitCallbackMilliseconds);
  // Short at first, so that two runs taking turns hand over quickly.
  auto pause = milliseconds(1);
  while (waited() < left) {
    if (waits.meanwhile && Clock::now() >= meanwhile_at) {
      if (!waits.meanwhile()) {
        spent += waited();
        waits.given_up = true;
        return false;
      }
      meanwhile_at = Clock::now() + milliseconds(kWaitCallbackMilliseconds);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, milliseconds(10));
    if (try_take()) {
      spent += waited();
      return true;
    }
  }
  spent = waits.budget;
  return false;
}

}  // namespace os
