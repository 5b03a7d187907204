// Starting a program and waiting for it, shaped after CreateProcessW and
// WaitForSingleObject; whether it is there to start; our environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/folders.h"
#include "os/lock.h"

namespace os {

// True when the program named `name` is present where the run looks for it:
// in the current directory, or beside our own executable (where an
// installed Velmora keeps it, and where a Windows user unpacks it). On
// POSIX it must be a regular file the user may execute; on Windows any file
// that is no folder counts.
bool IsProgramPresent(std::u16string_view name);

// How a program takes its last argument as a line of UTF-8 on its
// standard input instead of its command line: started with `leading`
// after its name, and `reader` in that argument's place.
struct InputRoute {
  std::vector<std::u16string> leading;
  std::vector<std::u16string> reader;
};

// A program to start.
// - `args`: what it receives, its name first. POSIX starts it from these,
//   Windows from the one text CommandLineText makes of them.
// - `input_route`: a Windows program reads its command line in the code
//   page, which may not hold the last argument. Then that argument goes on
//   its input as the route says (LastArgumentOnInput); with no route, the
//   program is not started.
// - `file`: set when the last argument names a file.
// - `environment`: the variables it gets with other values than ours; the
//   rest of our environment it gets as it is.
struct CommandLine {
  std::vector<std::u16string> args;
  std::optional<InputRoute> input_route;
  std::optional<FileArgument> file;
  std::vector<std::pair<std::u16string, std::u16string>> environment;
};

// How long a program asked to end (see RunAndWaitProcess) has to end of
// itself, on POSIX, before it is killed: exiftool, interrupted, removes
// the temporary file it was writing, and puts off the interruption while
// it renames that file over the photo.
inline constexpr int kEndGraceMilliseconds = 2000;

// How much of a program's output and of its error output is kept: the
// last few lines of each.
inline constexpr std::size_t kErrorOutputKept = 4096;

// The most memory a started program may take: a limit on its address
// space (POSIX) or on its committed memory (Windows, a job object).
// exiftool streams a photo: it takes some 30 MB for a 100 MB JPEG or PNG,
// and holds no more than one part of a file at once, so 2 GiB is far above
// what any photo needs, and one odd file (a huge sparse one, a device)
// cannot take the whole machine's memory.
inline constexpr std::uint64_t kMemoryBound = std::uint64_t{2} << 30;

// How a program run by RunAndWaitProcess ended, or why it never started.
// Exactly one holds.
enum class ProcessEnd {
  // The system would not start it, or no such program was found.
  not_started,
  // Not started: another program held the lock on the file's folder for as
  // long as the run could wait for it.
  locked_elsewhere,
  // Not started: nothing was at the file's name by then, or on the way to
  // it (removed or renamed meanwhile, as another run's temporary file is).
  gone,
  // Not started: what is at the file's name, or on the way to it, is no
  // longer what was listed (a folder, a link, a device).
  not_a_file,
  // Not started (Windows): the system's path parsing would change the
  // file's name or its folder's path, or no path can be that long.
  unnameable,
  // The caller's callback ended the wait: a program started was asked to
  // end; one not started waited for its folder's lock no more.
  ended_early,
  // It ended of itself; `exit_code` is its status.
  exited,
  // It was ended from outside, by a signal or another program.
  killed,
};

// What became of a program started by RunAndWaitProcess.
struct ProcessOutcome {
  ProcessEnd end = ProcessEnd::not_started;
  int exit_code = 0;  // when it exited
  // The system says it reached kMemoryBound (Windows' job accounting). A
  // program that says so itself (Perl: "Out of memory!") says it in its
  // error output.
  bool over_memory_bound = false;
  // The ends of what it wrote to its standard output (where exiftool sums
  // up what it did) and its standard error (where it says why it left a
  // file alone), at most kErrorOutputKept bytes each, as it wrote them.
  std::string output;
  std::string error_output;
  // The file's name as the program got it, which its messages quote: as
  // bytes on POSIX, in UTF-8 on Windows. Empty when it was started for no
  // file.
  std::string file_as_handed;
  // Ended of itself with status 0, not asked to.
  bool Succeeded() const { return end == ProcessEnd::exited && exit_code == 0; }
};

// Runs the program and waits until it has ended.
//
// How it starts: with no shell and no window, found as Windows finds a
// command line without an application name (our own folder, the current
// directory, PATH), its memory bounded by kMemoryBound. Its input is the
// null device; its output and error output go to pipes read while it runs,
// so a talkative tool never stalls, and their ends come back in the
// outcome.
//
// Waiting: `while_running` is called every kWaitCallbackMilliseconds, so
// that a window on this thread can answer the window system. When it
// returns false the program is asked to end (POSIX: an interrupt, then a
// kill kEndGraceMilliseconds later; Windows: its job ends at once), the
// wait goes on until it has, and the callback is not called again.
//
// For a `file`, only a regular file is ever handed over, as the listing
// reached it: from the named folder one folder at a time, no link
// followed, the program started inside the file's folder (held open; on
// Windows each folder of the way held) with "./name" as its argument. So a
// folder swapped for a link meanwhile cannot lead it elsewhere, and a FIFO
// or device cannot hold it for ever. On Windows a name that path parsing
// would change ("a.jpg.", "nul.jpg") or that no path can reach is not
// handed over either.
//
// Two programs never run for files of one folder at once, in this process
// or another: each holds the folder's lock while it runs. A lock held
// elsewhere is waited for as `lock_waits` allows (without: half a minute),
// calling its `meanwhile`; when it is not had, nothing starts.
ProcessOutcome RunAndWaitProcess(const CommandLine& command,
                                 const WhileWaiting& while_running = nullptr,
                                 LockWaits* lock_waits = nullptr);

// The value of an environment variable of ours; nullopt when it is not set.
std::optional<std::u16string> EnvironmentVariable(std::u16string_view name);

}  // namespace os
