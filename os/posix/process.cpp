// The POSIX backend's program start, on posix_spawn (fchdir into the file's
// folder, its standard input on the null device, its output and error
// output to pipes, nothing else of ours inherited), prlimit for its
// address space, pidfd_open and poll for the wait and the pipes together,
// and waitpid for its exit status; the Windows search order for its name;
// our environment, changed as asked.
// Lacks, having no counterpart here: the hidden window of the started
// program.
#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "os/output_tail.h"
#include "os/posix/folders.h"
#include "os/posix/lock.h"
#include "os/posix/paths.h"
#include "os/process_steps.h"
#include "os/utf8.h"

extern char** environ;

namespace os {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Our executable's folder, with a slash at the end; read once, as it cannot
// change while we run.
const std::string& OwnFolder() {
  static const std::string folder = [] {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return std::string();
    buffer.resize(static_cast<std::size_t>(length));
    const std::size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash + 1);
  }();
  return folder;
}

// Windows' order for a command line given without an application name: the
// starting program's folder, the current directory, then PATH. A name that
// holds a separator is taken as it stands.
std::optional<std::string> FindProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    return IsExecutableFile(name) ? std::optional(name) : std::nullopt;
  }
  if (const std::string& own = OwnFolder(); !own.empty() && IsExecutableFile(own + name)) {
    return own + name;
  }
  if (IsExecutableFile("./" + name)) return "./" + name;
  const char* path_variable = std::getenv("PATH");
  std::string_view rest = path_variable != nullptr ? path_variable : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// The null device, opened once for every tool started: a copy costs the
// child less than a lookup of the path. -1 when it cannot be opened.
int NullDevice() {
  static const int device = open("/dev/null", O_RDWR | O_CLOEXEC);
  return device;
}

// Our environment, less the variables `changed` names, and those with
// their new values: what the program is started with.
class Environment {
 public:
  explicit Environment(const std::vector<std::pair<std::u16string, std::u16string>>& changed) {
    for (const auto& [name, value] : changed) {
      entries_.push_back(EncodeFileName(name) + "=" + EncodeFileName(value));
    }
    for (char** at = environ; at != nullptr && *at != nullptr; ++at) {
      const std::string_view entry(*at);
      const bool replaced = std::any_of(changed.begin(), changed.end(), [&](const auto& variable) {
        const std::string name = EncodeFileName(variable.first) + "=";
        return entry.substr(0, name.size()) == name;
      });
      if (!replaced) entries_.emplace_back(entry);
    }
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// posix_spawn attributes for a clean child: default signal dispositions and
// an empty signal mask, whatever the caller (a Qt application, say) set. A
// child started for a file starts in `folder`; its output and error output
// go to `outputs` where those are descriptors.
class SpawnAttributes {
 public:
  SpawnAttributes(int folder, const int (&outputs)[2]) {
    posix_spawnattr_init(&attr_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_init(&actions_);
    // Before any descriptor is closed: the folder is one of them.
    if (folder >= 0) posix_spawn_file_actions_addfchdir_np(&actions_, folder);
    // Nothing of ours reaches the tool: its standard handles are the null
    // device (its output and error output the pipes given), and every
    // other descriptor is closed, as with inherit-handles off on Windows.
    for (int handle = 0; handle <= 2; ++handle) {
      if (handle > 0 && outputs[handle - 1] >= 0) {
        posix_spawn_file_actions_adddup2(&actions_, outputs[handle - 1], handle);
      } else if (NullDevice() >= 0) {
        posix_spawn_file_actions_adddup2(&actions_, NullDevice(), handle);
      } else {
        posix_spawn_file_actions_addopen(&actions_, handle, "/dev/null", O_RDWR, 0);
      }
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// A pipe a program's output goes to, both ends ours to close (neither
// reaches any other program we start: close-on-exec).
class OutputPipe {
 public:
  OutputPipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~OutputPipe() {
    CloseWriteEnd();
    if (ends_[0] >= 0) close(ends_[0]);
  }
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;

  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void CloseWriteEnd() {
    if (ends_[1] >= 0) close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2];
};

// A program's output and error output as they come: each pipe's read end
// (-1 once it has ended) and what it brought.
struct Outputs {
  int ends[2] = {-1, -1};
  OutputTail tails[2];
};

// Reads what is waiting on pipe `which` of `outputs`; at its end, the pipe
// is read no more.
void ReadWaiting(Outputs& outputs, int which) {
  char buffer[4096];
  const ssize_t got = read(outputs.ends[which], buffer, sizeof(buffer));
  if (got > 0) {
    outputs.tails[which].Add(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    outputs.ends[which] = -1;
  }
}

// A started child: its process id, and a descriptor that is ready once it
// has ended (-1 on a kernel without process descriptors, before 5.3).
struct Child {
  explicit Child(pid_t id) : pid(id), handle(static_cast<int>(syscall(SYS_pidfd_open, id, 0))) {}
  ~Child() {
    if (handle >= 0) close(handle);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  const pid_t pid;
  const int handle;
};

// Whether the child ends within `milliseconds` (negative: however long it
// takes); it is not reaped. Meanwhile what it writes goes into `outputs`,
// so it never waits on a full pipe.
bool EndsWithin(const Child& child, int milliseconds, Outputs& outputs) {
  const pid_t pid = child.pid;
  const int handle = child.handle;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  const auto left = [&] {
    if (milliseconds < 0) return -1;
    const auto now = std::chrono::steady_clock::now();
    return static_cast<int>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
  };
  const auto ended_meanwhile = [&](int wait) {
    // A kernel without process descriptors (before 5.3) is looked at now
    // and then. A pipe at its end is left out (poll skips a negative one).
    pollfd ready[3] = {
        {outputs.ends[0], POLLIN, 0}, {outputs.ends[1], POLLIN, 0}, {handle, POLLIN, 0}};
    const int ready_count =
        poll(ready, handle >= 0 ? 3 : 2, handle >= 0 ? wait : std::min(wait < 0 ? 2 : wait, 2));
    for (int which = 0; ready_count > 0 && which < 2; ++which) {
      if (outputs.ends[which] >= 0 && (ready[which].revents & (POLLIN | POLLHUP)) != 0) {
        ReadWaiting(outputs, which);
      }
    }
    if (handle >= 0) return ready_count > 0 && (ready[2].revents & POLLIN) != 0;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  };
  bool ended = false;
  for (int wait = left(); !ended; wait = left()) {
    ended = ended_meanwhile(wait);
    if (milliseconds >= 0 && left() == 0) break;
  }
  return ended;
}

// Waits until the child `pid` has ended (it is not reaped), reading what it
// writes into `outputs` meanwhile and calling `callback` as
// RunAndWaitProcess says. Once that asks the end, the child is interrupted,
// and killed should it still run kEndGraceMilliseconds later. Says whether
// it was asked to end.
bool WaitForEnd(pid_t pid, Outputs& outputs, RunningCallback& callback) {
  using Clock = std::chrono::steady_clock;
  const Child child(pid);
  bool ended = false;
  while (callback.calling() && !(ended = EndsWithin(child, kWaitCallbackMilliseconds, outputs))) {
    if (callback.Call()) continue;
    kill(pid, SIGINT);
    const auto kill_at = Clock::now() + std::chrono::milliseconds(kEndGraceMilliseconds);
    while (!EndsWithin(child, kWaitCallbackMilliseconds, outputs)) {
      if (Clock::now() >= kill_at) {
        kill(pid, SIGKILL);
        break;
      }
      if (callback.calling()) callback.Call();  // the window goes on answering meanwhile
    }
    EndsWithin(child, -1, outputs);
    return true;
  }
  if (!ended) EndsWithin(child, -1, outputs);
  return false;
}

// What is left on the pipes once their program has ended: what a child of
// it that still holds one writes later is not waited for.
void ReadLeft(Outputs& outputs) {
  for (int which = 0; which < 2; ++which) {
    for (pollfd ready{outputs.ends[which], POLLIN, 0};
         outputs.ends[which] >= 0 && poll(&ready, 1, 0) > 0 &&
         (ready.revents & (POLLIN | POLLHUP)) != 0;
         ready.fd = outputs.ends[which]) {
      ReadWaiting(outputs, which);
    }
  }
}

// Bounds the memory of the program just started. It has only begun to run
// (posix_spawn returns once it has been executed), far from the bound, and
// a limit set below what a program holds stops it growing further all the
// same. Never above a limit we were given ourselves.
void BoundMemory(pid_t pid) {
  rlimit limit{};
  if (prlimit(pid, RLIMIT_AS, nullptr, &limit) != 0) return;
  const auto bound = static_cast<rlim_t>(kMemoryBound);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bound) return;
  limit.rlim_cur = limit.rlim_max = bound;
  prlimit(pid, RLIMIT_AS, &limit, nullptr);
}

}  // namespace

bool IsProgramPresent(std::u16string_view name) {
  const std::string bytes = EncodeFileName(name);
  if (IsExecutableFile(bytes)) return true;
  const std::string& own = OwnFolder();
  return !own.empty() && IsExecutableFile(own + bytes);
}

ProcessOutcome RunAndWaitProcess(const CommandLine& command, const WhileWaiting& while_running,
                                 LockWaits* lock_waits) {
  ProcessOutcome outcome;
  if (command.args.empty()) return outcome;
  std::vector<std::string> args;
  args.reserve(command.args.size());
  for (const auto& arg : command.args) args.push_back(EncodeFileName(arg));
  PinnedFile pinned;
  if (command.file) {
    struct stat st;
    if (!pinned.Open(*command.file) || !pinned.Stat(st)) {
      outcome.end = NotReached(pinned.unreached());
      return outcome;
    }
    if (!S_ISREG(st.st_mode)) {
      outcome.end = ProcessEnd::not_a_file;
      return outcome;
    }
    args.back() = "./" + pinned.name();  // "./": a name starting with "-" is no option
  }
  const std::optional<std::string> program = FindProgram(args[0]);
  if (!program) return outcome;
  const std::string program_path = Absolute(*program);

  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::optional<Environment> changed;
  if (!command.environment.empty()) changed.emplace(command.environment);

  std::optional<FolderLock> lock;
  if (command.file && !TakeFolderLock(lock, pinned.folder(), lock_waits, outcome)) return outcome;
  OutputPipe output_pipe;
  OutputPipe error_pipe;
  const SpawnAttributes spawn(pinned.folder(), {output_pipe.write_end(), error_pipe.write_end()});
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program_path.c_str(), spawn.actions(), spawn.attr(),
                                   argv.data(), changed ? changed->get() : environ) == 0;
  // Ours closed: each pipe ends when the program's end of it does.
  output_pipe.CloseWriteEnd();
  error_pipe.CloseWriteEnd();
  if (!spawned) return outcome;
  BoundMemory(pid);
  if (command.file) outcome.file_as_handed = args.back();
  Outputs outputs;
  outputs.ends[0] = output_pipe.read_end();
  outputs.ends[1] = error_pipe.read_end();
  RunningCallback callback(while_running);
  const bool asked_to_end = WaitForEnd(pid, outputs, callback);
  ReadLeft(outputs);
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  NoteEnd(outcome, asked_to_end,
          waited == pid && WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt);
  outcome.output = outputs.tails[0].Take();
  outcome.error_output = outputs.tails[1].Take();
  callback.RethrowFailure();
  return outcome;
}

std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) {
  const char* value = std::getenv(EncodeFileName(name).c_str());
  if (value == nullptr) return std::nullopt;
  return DecodeFileName(value);
}

}  // namespace os
