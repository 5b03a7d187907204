// One file through the tool: handed over only where it is of a kind the
// tool cleans whole, and counted as cleaned only on the tool's own word
// and, for a JPEG, on what Velmora reads in the header the tool wrote.
#pragma once

#include <functional>

#include "core/Reasons.h"
#include "os/lock.h"
#include "os/process.h"

namespace core {

// Cleans the file `command` names (which must name one), as RunAndWait
// runs the tool, and says what became of it. Its kind is read from its
// first bytes, reached as the tool would reach it. A JPEG with a JFXX
// thumbnail gets the command without the JFIF group (WithoutJfxx), one
// cut short in its transfer a second run with its trailer kept
// (WithTrailerKept).
FileOutcome CleanFile(const os::CommandLine& command,
                      const std::function<void()>& still_running = nullptr,
                      os::LockWaits* lock_waits = nullptr);

}  // namespace core
