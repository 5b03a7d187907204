// Running the external tool on one file and reading file sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "os/folders.h"
#include "os/process.h"

namespace core {

// Runs the tool as os::RunAndWaitProcess does and says how it ended.
// The tool is started inside the photo's folder, but reads its
// configuration from the folder it would have read it from had it started
// in ours: a photo's folder is the photo owner's, not the tool's.
os::ProcessOutcome RunAndWait(const os::CommandLine& command,
                              const os::WhileWaiting& while_running = nullptr,
                              os::LockWaits* lock_waits = nullptr);

// The size in bytes of the first entry that a lookup of `path` finds (a
// wildcard in the last component allowed), or 0 when it finds none.
std::int64_t FileSizeOf(std::u16string_view path);
// The size of the file as the tool would be started for it: reached from
// the named folder without following a link; 0 when it is not found so.
std::int64_t FileSizeOf(const os::FileArgument& file);

}  // namespace core
