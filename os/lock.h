// How a run waits for the lock on a folder that another program holds.
#pragma once

#include <functional>
#include <map>

#include "os/folders.h"

namespace os {

// How long one run waits, in all, for the lock on one folder while another
// program holds it: half a minute, however many of its files are waiting.
inline constexpr int kLockWaitMilliseconds = 30000;

// A run's waits for locks held elsewhere, kept across its files: what each
// folder has cost so far, and what to do every tenth of a second while
// waiting (the window paints, so it does not look hung).
struct LockWaits {
  std::map<FolderIdentity, int> spent;  // milliseconds
  std::function<void()> meanwhile;
};

}  // namespace os
