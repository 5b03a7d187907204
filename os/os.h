// The few operating-system services Velmora uses: a directory search, a
// single-entry lookup, a file-presence test and starting a program and waiting
// for it. The calls are shaped after the Windows ones (FindFirstFileW,
// FindNextFileW, FindClose, CreateProcessW, WaitForSingleObject) so the Win32
// backend maps one to one; the POSIX backend reproduces what the core relies
// on. Which backend is built is chosen by CMake; this header includes neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

// Separator between a folder and an entry name, as the system writes paths.
#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// Attribute bits as the Windows search reports them; the core looks only at
// the folder bit.
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// What one search step reports about an entry.
struct FindData {
  std::u16string name;  // the entry's own name, no folder
  std::uint32_t attributes = 0;
  std::uint32_t size_high = 0;  // the two halves of the size, as Windows reports them
  std::uint32_t size_low = 0;
};

// Which folder an open folder is, in the system's own numbers (device and
// inode; volume serial and file id): equal for the same folder only,
// whatever path reached it.
struct FolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  auto operator<=>(const FolderIdentity&) const = default;
};

// A folder the user named, opened once by its path as given (links in that
// path followed, as typed): a run lists it and reaches every file below it
// from this one opening, so a folder renamed or replaced by a link on that
// path meanwhile cannot lead anything elsewhere. Below it, nothing follows
// a link. On Windows the folder cannot be renamed or deleted while it is
// open. Not open when the path names no folder.
class NamedFolder {
 public:
  NamedFolder() = default;
  explicit NamedFolder(std::u16string_view path);
  NamedFolder(const NamedFolder&) = delete;
  NamedFolder& operator=(const NamedFolder&) = delete;
  ~NamedFolder();

  bool IsOpen() const { return handle_ != nullptr; }
  // Which folder was opened; none when none was, or the system says not.
  std::optional<FolderIdentity> Identity() const;
  // The path as the user gave it; listed paths begin with it.
  const std::u16string& path() const { return path_; }
  // Backend state, opaque here.
  void* handle() const { return handle_; }

 private:
  std::u16string path_;
  void* handle_ = nullptr;
};

// One directory search over "folder + separator + mask", yielding entries in
// the system's own order, "." and ".." included. Symbolic links are not
// yielded: following them could loop, and the tool would replace a link by a
// stripped copy while the linked photo stayed as it was.
class DirectorySearch {
 public:
  DirectorySearch() = default;
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;
  ~DirectorySearch() { Close(); }

  // Opens the search over the folder `below` the named folder (its names
  // joined by the separator; empty for the named folder itself), reached
  // from it one folder at a time without following a link, however long its
  // path; false when nothing matched or the folder cannot be read. A named
  // folder is read by one search at a time: while another is open on it,
  // false.
  bool First(const NamedFolder& root, std::u16string_view below, std::u16string_view mask,
             FindData& entry);
  // The next matching entry; false at the end or when the search fails.
  bool Next(FindData& entry);
  void Close();

 private:
  void* handle_ = nullptr;  // backend state, opaque here
};

// Looks one path up the way FindFirstFileW does (a wildcard in the last
// component gives the first match) and reports the entry itself, a link's own
// size for a link. False when nothing is found. POSIX names may hold "*" and
// "?": an entry with exactly the name given wins over a wildcard match.
bool LookupFirst(std::u16string_view path, FindData& entry);

// True when `path` names an existing folder, links followed.
bool IsFolder(std::u16string_view path);

// For a path whose last component is a symbolic link: true, with `target`
// the full path of the entry the link (or chain of links) finally points
// to, or empty when it leads nowhere. False for anything else.
bool ResolveLink(std::u16string_view path, std::u16string& target);

// True when the program named `name` is present where the run looks for it:
// in the current directory, or beside our own executable (where an
// installed Velmora keeps it, and where a Windows user unpacks it). On
// POSIX it must be a regular file the user may execute; on Windows any file
// that is no folder counts.
bool IsProgramPresent(std::u16string_view name);

// The file a program is started for: `path` as the listing or the user has
// it, of which the first `named` characters are the folder the user named
// (none: the current directory, or the root for a path that starts there).
// With `root`, that folder is already open, and nothing of the path is
// followed again; without, the named part is opened as given.
struct FileArgument {
  std::u16string path;
  std::size_t named = 0;
  const NamedFolder* root = nullptr;
};

// Looks up the file as a program would be started for it: reached from the
// named folder one folder at a time without following a link, and reports
// the entry found there itself (a link's own, should one have taken the
// file's place). False when the way or the entry is missing.
bool LookupFile(const FileArgument& file, FindData& entry);

// The first `most` bytes of the file (fewer in a shorter one), read as a
// program started for it would reach it: a regular file only, through no
// link; false when it is not one or cannot be read.
bool ReadFileStart(const FileArgument& file, std::size_t most, std::string& bytes);

// How a program takes its last argument as a line of UTF-8 on its
// standard input instead of its command line: started with `leading`
// after its name, and `reader` in that argument's place.
struct InputRoute {
  std::vector<std::u16string> leading;
  std::vector<std::u16string> reader;
};

// A program to start. `args` is what the program receives, its name first:
// POSIX starts it from these, Windows from the one text CommandLineText
// makes of them. A Windows program that reads its command line in the
// system code page cannot be trusted with anything but ASCII there: then
// its last argument goes on its input as `input_route` says
// (LastArgumentOnInput), and without a route it is not started. With
// `file` set, the last argument names that file. `environment` names
// variables the program gets set to other values than ours (the rest of
// our environment it gets as it is).
struct CommandLine {
  std::vector<std::u16string> args;
  std::optional<InputRoute> input_route;
  std::optional<FileArgument> file;
  std::vector<std::pair<std::u16string, std::u16string>> environment;
};

// How long a program runs before RunAndWaitProcess calls `still_running`:
// a tenth of a second, as often as anyone reads a changing figure.
inline constexpr int kStillRunningMilliseconds = 100;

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

// How much of a program's error output is kept: its last few lines.
inline constexpr std::size_t kErrorOutputKept = 4096;

// What became of a program started by RunAndWaitProcess.
struct ProcessOutcome {
  bool started = false;  // false: not started at all (nothing was waited for)
  // Not started: another program held the lock on the file's folder for as
  // long as the run could wait for it.
  bool locked_elsewhere = false;
  // Not started: nothing was at the file's name by then, or on the way to
  // it (removed or renamed meanwhile, as another run's temporary file is).
  bool gone = false;
  // Not started: what is at the file's name, or on the way to it, is no
  // longer what was listed (a folder, a link, a device).
  bool not_a_file = false;
  // Not started (Windows): the system's path parsing would change the
  // file's name or its folder's path, or no path can be that long.
  bool unnameable = false;
  bool exited = false;  // it ended of itself, not killed by a signal
  int exit_code = 0;    // its exit status, when it exited
  // The end of what it wrote to its standard error (where a tool says why
  // it left a file alone), at most kErrorOutputKept bytes, as it wrote them.
  std::string error_output;
  // Started, and ended of itself with status 0.
  bool Succeeded() const { return started && exited && exit_code == 0; }
};

// Starts the program with no shell and no window shown, and waits without a
// time limit until it has ended. Its standard input and output go nowhere
// (the null device); its standard error goes to a pipe that is read while
// it runs, so a talkative tool never fills it and stalls the run, and the
// end of it comes back with the outcome. Reports whether it started (not at
// all when it could not be, at once) and how it ended. The program is
// searched for as Windows searches a command line without an application
// name: our own executable's folder, then the current directory, then
// PATH. `still_running`, when set, is called once should the program still
// run a tenth of a second after its start: whoever waits can draw then what
// it held back (the wait holds the thread, and a window with it).
//
// A program started for a `file` is started only for a regular file,
// reached from the named folder one folder at a time without following any
// link; it starts inside the file's folder, held open (on Windows: each
// folder of the way held, none of them a link or junction, so none can be
// renamed or replaced), with "./name" (".\name") as its last argument: a
// folder renamed or replaced by a link above the file, before or while the
// program starts, cannot lead it anywhere else. A folder, FIFO, socket or
// device could have it wait for ever or write where nothing was named. On
// Windows a name that the system's path parsing would change (a trailing
// dot or blank, a device name such as "nul.jpg") is never handed over
// either, nor a file deeper than any path can name (32,767 characters).
// While it runs for a file, no other program started so, by this process or
// another, runs for a file of the same folder: two tools rewriting one file
// at once can lose it. A lock that another program holds is waited for as
// `lock_waits` allows (without: half a minute), calling its `meanwhile`
// every tenth of a second; when it is not had by then, or cannot be had at
// all, nothing is started.
ProcessOutcome RunAndWaitProcess(const CommandLine& command,
                                 const std::function<void()>& still_running = nullptr,
                                 LockWaits* lock_waits = nullptr);

// Memory in whole pages straight from the system, given back to it when
// freed: for large blocks that come and go together (a listing's), which
// the C library's heap would keep and grow with each one made. Null when
// there is none.
void* AllocatePages(std::size_t bytes);
void FreePages(void* pages, std::size_t bytes);

// The value of an environment variable of ours; nullopt when it is not set.
std::optional<std::u16string> EnvironmentVariable(std::u16string_view name);

// True when `path` names a place without a current folder or drive to
// complete it: "/..." on POSIX; "C:\..." or "\\server\..." on Windows.
bool IsAbsolutePath(std::u16string_view path);

// `path` made absolute against our own working folder (on Windows, a path
// relative to a drive against that drive's); empty when it cannot be.
std::u16string AbsolutePath(std::u16string_view path);

}  // namespace os
