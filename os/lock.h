// How a run waits for the lock on a folder that another program holds.
#pragma once

#include <functional>
#include <map>

#include "os/folders.h"

namespace os {

// How long one run waits, in all, for the lock on one folder while another
// program holds it: half a minute, however many of its files are waiting.
inline constexpr int kLockWaitMilliseconds = 30000;

// How often a wait calls back whoever waits: twenty times a second, so
// that a window on the waiting thread answers the window system (paint,
// the desktop's pings, messages other programs send) well within a tenth
// of a second.
inline constexpr int kWaitCallbackMilliseconds = 50;

// What a wait calls every kWaitCallbackMilliseconds; it returns false to
// end the wait early.
using WhileWaiting = std::function<bool()>;

// A run's waits for locks held elsewhere, kept across its files: what each
// folder may cost and has cost so far, and what is called meanwhile. When
// `meanwhile` returns false the lock is waited for no more: `given_up` says
// so until the next wait.
struct LockWaits {
  std::map<FolderIdentity, int> spent;  // milliseconds
  WhileWaiting meanwhile;
  bool given_up = false;
  int budget = kLockWaitMilliseconds;  // for each folder, in all
};

}  // namespace os
