// One file through the tool: handed over only where it is of a kind the
// tool cleans whole, and counted as cleaned only on the tool's own word
// and, for a JPEG, on what Velmora reads in the header the tool wrote.
#pragma once

#include <functional>

#include "core/Reasons.h"
#include "os/lock.h"
#include "os/process.h"

namespace core {

// How a file's tool runs are waited for (see RunAndWait).
struct ToolWaits {
  os::WhileWaiting while_running;
  os::LockWaits* lock_waits = nullptr;
  // Whether the tool may be started once more for the same file; when not
  // set, it may.
  std::function<bool()> may_start_again;
};

// Cleans the file `command` names (which must name one), as RunAndWait
// runs the tool, and says what became of it. Its kind is read from its
// first bytes, reached as the tool would reach it. A JPEG with a JFXX
// thumbnail gets the command without the JFIF group (WithoutJfxx), one
// cut short in its transfer a second run with its trailer kept
// (WithTrailerKept), where `waits` lets it.
FileOutcome CleanFile(const os::CommandLine& command, const ToolWaits& waits = {});

}  // namespace core
