// Running the external tool on one file and reading file sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "os/os.h"

namespace core {

// The fixed start of the tool's command line: strip all metadata but the
// JFIF group, then copy back from the original the two tags a photo needs to
// look right (its colour profile and its orientation), overwrite the file,
// then the opening quote of the path.
inline constexpr std::u16string_view ToolCommandPrefix =
    u"exiftool.exe -all= --jfif:all -tagsfromfile @ -icc_profile -orientation "
    u"-overwrite_original \"";
static_assert(ToolCommandPrefix.size() == 93);

// The same command where the system code page cannot carry the file's name
// to the tool (Windows): the name goes as a line of UTF-8 on the tool's
// standard input, which it reads as an argument file ("-@ -"), and the tool
// is told to read file names as UTF-8 (before "-@", as it must be).
inline constexpr std::u16string_view ToolCommandViaInput =
    u"exiftool.exe -charset filename=utf8 -all= --jfif:all -tagsfromfile @ -icc_profile "
    u"-orientation -overwrite_original -@ -";

// The line of the tool's argument file that names `path`, with its line end:
// the path in UTF-8, taken whole as the tool reads such a line. A relative
// path that starts with "-" (an option), "#" (a comment) or white space
// (dropped) starts with "./" (".\" on Windows) instead. Empty when no line
// can carry the path: a line end would split it, and a lone surrogate has
// no UTF-8.
std::string ToolArgumentLine(std::u16string_view path);

// The tool's command line for one file, as an argument vector, as the one
// text ToolCommandPrefix + path + quote, and as ToolCommandViaInput with the
// path's ToolArgumentLine for its input. A relative path that starts with "-"
// would be read by the tool as an option, so it is handed over as "./-name"
// (".\-name" on Windows); every other path goes unchanged. The file is taken
// to be the one the path names below its own folder, which the user named;
// in a folder run the user named the listed folder, `named` characters long,
// open already as `root` when given. The tool is then started only for a
// regular file, reached as the listing saw it (see os::RunAndWaitProcess).
os::CommandLine ToolCommandLine(std::u16string_view path);
os::CommandLine ToolCommandLine(std::u16string_view path, std::size_t named,
                                const os::NamedFolder* root = nullptr);

// Starts the command and returns once its process has ended, or at once when
// it could not be started (or an argument names no file), with what became
// of it. `still_running` is called once should the tool run for more than a
// tenth of a second. The tool reads its configuration from the folder it
// would have read it from had it started in ours, never from a photo's. A
// lock on the file's folder that another program holds is waited for as
// `lock_waits` allows (see os::RunAndWaitProcess).
os::ProcessOutcome RunAndWait(const os::CommandLine& command,
                              const std::function<void()>& still_running = nullptr,
                              os::LockWaits* lock_waits = nullptr);

// Whether the file is a JPEG with a JFXX segment (a thumbnail in a JFIF
// extension) among its header segments, as read the way the tool would
// reach it. exiftool files JFXX under the JFIF group that the command
// keeps, and cannot delete it apart.
bool HasJfxxSegment(const os::FileArgument& file);

// The same command for such a photo: the JFIF group goes whole, JFXX with
// it, and JFIF's own values (its units and densities) are copied back from
// the original, as the colour profile and the orientation are (exiftool
// writes the JFIF segment it makes as version 1.02).
os::CommandLine WithoutJfxx(os::CommandLine command);

// Whether the tool refused a photo for the end marker it lacks: one cut
// short in its transfer, which it cleans with the trailer kept.
bool RefusedAsCutShort(const os::ProcessOutcome& outcome);

// The same command with "--trailer:all" after "-all=": what follows the
// photo's end (nothing, in one cut short) is kept, all else as before.
os::CommandLine WithTrailerKept(os::CommandLine command);

// Why a file the tool did not clean was left as it was, said of one file
// and of several, in plain words where the cause is known, else in the
// tool's own (its last "Error:" line, without the file's name).
struct LeftReason {
  std::u16string one;
  std::u16string many;
  std::u16string words;         // the tool's own, where they are known
  bool in_tools_words = false;  // `one` and `many` quote `words`: no cause is known
  // The same reason, whatever words the tool had for it.
  friend bool operator==(const LeftReason& a, const LeftReason& b) {
    return a.one == b.one && a.many == b.many;
  }
};
LeftReason ReasonLeft(const os::ProcessOutcome& outcome);

// What a row left as it was says of itself: the reason, and the tool's
// own words where they are not the reason already.
std::u16string RowNote(const LeftReason& reason);

// The size in bytes of the first entry that a lookup of `path` finds (a
// wildcard in the last component allowed), or 0 when it finds none.
std::int64_t FileSizeOf(std::u16string_view path);
// The size of the file as the tool would be started for it: reached from
// the named folder without following a link; 0 when it is not found so.
std::int64_t FileSizeOf(const os::FileArgument& file);

}  // namespace core
