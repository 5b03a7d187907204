// The Win32 backend's program start. The tool starts inside the file's
// folder, held, with ".\\name", never with a name that parsing would
// change, and gets anything beyond ASCII as a line of UTF-8 on its standard
// input: a narrow program reads its command line in the code page, and
// bytes that happen to be UTF-8 as UTF-8. Stands on GetEnvironmentStringsW,
// CreatePipe, the process attribute list, CreateProcessW, a job object for
// its memory, WaitForSingleObject and GetExitCodeProcess, and a thread for
// each of its output and its error output.
#include "os/process.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/command_text.h"
#include "os/output_tail.h"
#include "os/process_steps.h"
#include "os/utf8.h"
#include "os/win32/folders.h"
#include "os/win32/handle.h"
#include "os/win32/lock.h"
#include "os/win32/paths.h"

namespace os {
namespace {

// Our executable's folder, with a separator at the end.
std::wstring OwnFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length;
  while ((length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(length);
  return buffer.substr(0, buffer.find_last_of(L'\\') + 1);
}

bool IsFileNoFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Hands `handles` to a program started with them as the only handles it
// inherits.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                       handles.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritOnly() { DeleteProcThreadAttributeList(list_); }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

// How a program is started: where, with what environment (null: ours).
struct StartIn {
  const wchar_t* folder = nullptr;
  void* environment = nullptr;
};

// No console of its own: a console program started from a window program
// otherwise gets a console host process made for it at each start, work
// the user would wait for at every photo. Its standard handles are given
// it, so it needs none.
constexpr DWORD kCreation = NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS;

// A started program's own handles, closed with it.
struct StartedProcess {
  ScopedHandle process;
  ScopedHandle thread;
};

// Starts the program suspended with `input` (when there is any) on its
// standard input, through a pipe whose read end it inherits, and its output
// and error output to `outputs` (the null device where one is null): the
// only handles it inherits. (With no handle there at all, the real
// exiftool's launcher ends with status 1 though it wrote the photo.) The
// input is written once it runs, whole, and the pipe closed before the
// wait; it runs once it is in `job`.
bool Start(std::wstring& command_line, const std::string& input, const ScopedHandle (&outputs)[2],
           const StartIn& where, HANDLE job, StartedProcess& started_process) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  ScopedHandle read_end;
  ScopedHandle write_end;
  // Room for all of it: the write cannot wait on a program that reads late.
  if (!input.empty() && !CreatePipe(read_end.Receive(), write_end.Receive(), &inheritable,
                                    static_cast<DWORD>(input.size() + 1))) {
    return false;
  }
  if (write_end.valid()) SetHandleInformation(write_end.get(), HANDLE_FLAG_INHERIT, 0);
  const ScopedHandle nowhere(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                         OPEN_EXISTING, 0, nullptr));
  PROCESS_INFORMATION process{};
  bool started = false;
  if (nowhere.valid()) {
    std::vector<HANDLE> inherited = {nowhere.get()};
    if (read_end.valid()) inherited.push_back(read_end.get());
    for (const ScopedHandle& output : outputs) {
      if (output.valid()) inherited.push_back(output.get());
    }
    const InheritOnly inherit(inherited);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = read_end.valid() ? read_end.get() : nowhere.get();
    startup.StartupInfo.hStdOutput = outputs[0].valid() ? outputs[0].get() : nowhere.get();
    startup.StartupInfo.hStdError = outputs[1].valid() ? outputs[1].get() : nowhere.get();
    startup.lpAttributeList = inherit.list();
    // Wine now and then fails a start it makes the next time ("failed to
    // map the shared user data"): one failed start is tried once more, which
    // costs nothing where a start fails for good.
    const std::wstring as_given = command_line;  // CreateProcessW may write into it
    for (int attempt = 0; attempt < 2 && !started && inherit.ready(); ++attempt) {
      command_line = as_given;
      started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                               kCreation | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                               where.environment, where.folder, &startup.StartupInfo, &process);
    }
  }
  if (!started) return false;
  started_process.process = ScopedHandle(process.hProcess);
  started_process.thread = ScopedHandle(process.hThread);
  // Bounded before it runs a single instruction; where it cannot be, it
  // does not run at all.
  if (job == nullptr || !AssignProcessToJobObject(job, process.hProcess)) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    started_process = {};
    return false;
  }
  ResumeThread(process.hThread);
  read_end.Close();
  for (std::size_t at = 0; at < input.size();) {
    DWORD written = 0;
    if (!WriteFile(write_end.get(), input.data() + at, static_cast<DWORD>(input.size() - at),
                   &written, nullptr)) {
      break;  // the program is gone, or never reads: its wait tells
    }
    at += written;
  }
  return true;
}

// The job a program is started in: its memory bounded by kMemoryBound, and
// with it that of every program it starts, and a port where the system
// says when one of them reached the bound.
class BoundedJob {
 public:
  BoundedJob()
      : job_(CreateJobObjectW(nullptr, nullptr)),
        port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(kMemoryBound);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT reports{job_.get(), port_.get()};
    if (!job_.valid() || !port_.valid() ||
        !SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits)) ||
        !SetInformationJobObject(job_.get(), JobObjectAssociateCompletionPortInformation, &reports,
                                 sizeof(reports))) {
      job_.Close();
      port_.Close();
    }
  }

  HANDLE get() const { return job_.get(); }

  // Once its programs have ended: whether one of them reached the bound.
  bool ReachedBound() const {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED detail = nullptr;
    bool reached = false;
    while (port_.valid() && GetQueuedCompletionStatus(port_.get(), &message, &key, &detail, 0)) {
      reached = reached || message == JOB_OBJECT_MSG_PROCESS_MEMORY_LIMIT;
    }
    return reached;
  }

 private:
  ScopedHandle job_;
  ScopedHandle port_;
};

// Reads one of a program's pipes on a thread of its own while the program
// runs (the wait for it holds the caller's), so that it never stalls on a
// full pipe. The reads block: the pipe ends when the program and all it
// started have let go of it.
class OutputDrain {
 public:
  explicit OutputDrain(ScopedHandle pipe) : pipe_(std::move(pipe)) {
    if (pipe_.valid())
      thread_ = ScopedHandle(CreateThread(nullptr, 64 * 1024, Drain, this, 0, nullptr));
  }
  ~OutputDrain() { Finish(); }
  OutputDrain(const OutputDrain&) = delete;
  OutputDrain& operator=(const OutputDrain&) = delete;

  // Once the program has ended: what it wrote. A child of it that still
  // holds the pipe is not waited for beyond a moment.
  std::string Finish() {
    if (thread_.valid()) {
      if (WaitForSingleObject(thread_.get(), 200) == WAIT_TIMEOUT) {
        CancelSynchronousIo(thread_.get());
        WaitForSingleObject(thread_.get(), INFINITE);
      }
      thread_.Close();
    }
    return tail_.Take();
  }

 private:
  static DWORD WINAPI Drain(void* self) {
    auto* drain = static_cast<OutputDrain*>(self);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(drain->pipe_.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      drain->tail_.Add(buffer, got);
    }
    return 0;
  }

  ScopedHandle pipe_;  // the read end
  ScopedHandle thread_;
  OutputTail tail_;  // the thread's alone until it has ended
};

// Our environment with the variables `changed` names set to new values, as
// CreateProcessW takes it: "name=value" strings, each ended by a NUL, in
// the order of their names regardless of case, then one more NUL.
std::wstring ChangedEnvironment(
    const std::vector<std::pair<std::u16string, std::u16string>>& changed) {
  std::vector<std::wstring> entries;
  for (const auto& [name, value] : changed) entries.push_back(Wide(name) + L"=" + Wide(value));
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* at = block; *at != L'\0'; at += wcslen(at) + 1) {
      const std::wstring_view entry(at);
      const bool replaced = std::any_of(changed.begin(), changed.end(), [&](const auto& variable) {
        const std::wstring name = Wide(variable.first) + L"=";
        return entry.size() >= name.size() &&
               CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                                    static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
      });
      if (!replaced) entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

bool IsAscii(std::wstring_view text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// What a program is started with: its command line, and the line its
// input gets (empty: none).
struct Handed {
  std::wstring command_line;
  std::string input;
  std::string last;  // the last argument as the program reads it, in UTF-8
};

// The program's command line with `last` as its last argument (the file's
// name or path as the program is to open it). A narrow program takes bytes
// that happen to be valid UTF-8 for UTF-8, and what the code page lacks it
// gets changed or as look-alikes: only ASCII goes on the command line, the
// last argument of any other as a line of UTF-8 on its input, where the
// command says how; none where it does not.
std::optional<Handed> HandOver(const CommandLine& command, std::u16string_view last) {
  std::vector<std::u16string> args = command.args;
  args.back() = last;
  Handed handed{Wide(CommandLineText(args, command.file.has_value())), {}, {}};
  if (IsAscii(handed.command_line)) {
    EncodeUtf8(last, handed.last);
    return handed;
  }
  if (!LastArgumentOnInput(command, last, args, handed.input)) return std::nullopt;
  handed.command_line = Wide(CommandLineText(args, /*file_last=*/false));
  handed.last = handed.input.substr(0, handed.input.size() - 1);  // less its line end
  return handed;
}

}  // namespace

bool IsProgramPresent(std::u16string_view name) {
  if (IsFileNoFolder(Wide(name))) return true;
  const std::wstring own = OwnFolder();
  return !own.empty() && IsFileNoFolder(own + Wide(name));
}

ProcessOutcome RunAndWaitProcess(const CommandLine& command, const WhileWaiting& while_running,
                                 LockWaits* lock_waits) {
  ProcessOutcome outcome;
  if (command.args.empty()) return outcome;
  std::optional<Handed> handed;
  HeldWay way;
  std::wstring folder;  // where it starts, in the usual form
  if (command.file) {
    std::u16string_view name;
    // A name that parsing would change opens another file, or a device.
    if (!ReachFolderOf(*command.file, way, name)) {
      outcome.end = NotReached(way.unreached());
      return outcome;
    }
    if (ParsingChangesPath(name)) {
      outcome.end = ProcessEnd::unnameable;
      return outcome;
    }
    Listed listed;
    const Lookup lookup = LookUpIn(way.last(), Wide(name), listed);
    if (lookup != Lookup::found) {
      if (lookup == Lookup::missing) outcome.end = ProcessEnd::gone;
      return outcome;
    }
    if ((listed.entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || IsListedLink(listed)) {
      outcome.end = ProcessEnd::not_a_file;
      return outcome;
    }
    // Started inside the file's folder, held, it gets ".\name". A folder
    // whose usual form parsing would change it cannot be started in; one
    // too long to start in, it gets the file's full path in, still held.
    folder = DosForm(way.end());
    if (folder.empty() || ParsingChangesPath(std::u16string(folder.begin(), folder.end()))) {
      outcome.end = ProcessEnd::unnameable;
      return outcome;
    }
    if (folder.size() + 2 < MAX_PATH) {
      handed = HandOver(command, u".\\" + std::u16string(name));
    } else {
      const std::wstring path = Child(folder, Wide(name));
      handed = HandOver(command, std::u16string(path.begin(), path.end()));
      folder.clear();
    }
  } else {
    handed = HandOver(command, command.args.back());
  }
  if (!handed) return outcome;
  // CreateProcessW may write into the command line: it gets a copy of its own.
  std::wstring buffer = handed->command_line;
  std::wstring environment;
  if (!command.environment.empty()) environment = ChangedEnvironment(command.environment);
  const StartIn where{folder.empty() ? nullptr : folder.c_str(),
                      environment.empty() ? nullptr : environment.data()};

  std::optional<FolderLock> lock;
  if (command.file && !TakeFolderLock(lock, way.last(), lock_waits, outcome)) return outcome;
  // The pipes for its output and error output: the program inherits their
  // write ends alone, which are closed here once it has started, so each
  // pipe ends with it.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  ScopedHandle read_ends[2];
  ScopedHandle write_ends[2];
  for (int which = 0; which < 2; ++which) {
    if (CreatePipe(read_ends[which].Receive(), write_ends[which].Receive(), &inheritable, 0)) {
      SetHandleInformation(read_ends[which].get(), HANDLE_FLAG_INHERIT, 0);
    } else {
      read_ends[which].Release();  // a failed call leaves both unset
      write_ends[which].Release();
    }
  }
  const BoundedJob job;
  StartedProcess started;
  const bool running = Start(buffer, handed->input, write_ends, where, job.get(), started);
  for (ScopedHandle& write_end : write_ends) write_end.Close();
  if (!running) return outcome;
  if (command.file) outcome.file_as_handed = handed->last;
  OutputDrain output_drain(std::move(read_ends[0]));
  OutputDrain error_drain(std::move(read_ends[1]));
  const HANDLE process = started.process.get();
  RunningCallback callback(while_running);
  bool asked_to_end = false;
  while (callback.calling() &&
         WaitForSingleObject(process, kWaitCallbackMilliseconds) == WAIT_TIMEOUT) {
    if (callback.Call()) continue;
    // The launcher and the Perl it starts, at once (it runs only in its
    // job): a job ended cannot be asked to end first. The photo stays as
    // it was (the tool renames what it wrote over it only once done).
    if (!TerminateJobObject(job.get(), 1)) TerminateProcess(process, 1);
    asked_to_end = true;
    break;
  }
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  NoteEnd(
      outcome, asked_to_end,
      GetExitCodeProcess(process, &code) ? std::optional(static_cast<int>(code)) : std::nullopt);
  outcome.over_memory_bound = job.ReachedBound();
  outcome.output = output_drain.Finish();
  outcome.error_output = error_drain.Finish();
  callback.RethrowFailure();
  return outcome;
}

std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) {
  const std::wstring wide = Wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::u16string();
  }
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(size);
  return std::u16string(value.begin(), value.end());
}

}  // namespace os
