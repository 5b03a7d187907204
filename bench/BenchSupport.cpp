/*
 * Times two pieces of work against each other, starts child programs and waits for them, and sets
 * up the folders they work in. A RunFolder lives under a root that its caller owns and must be
 * destroyed before that root is removed, because it holds the working directory inside it. Its
 * bare loop starts one process per file, each finished before the next begins.
 */
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/ProcessPath.h"
#include "core/ToolWords.h"

extern char** environ;
namespace fs = std::filesystem;

namespace bench {

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Timings FastestOfTurns(int turns, const std::function<void()>& ours,
                       const std::function<void()>& theirs) {
  Timings best;
  for (int i = 0; i < turns; ++i) {
    // The 1e300 start value loses to the first real time, so turns of 5, 3 and 4 ms leave 3 ms.
    best.ours = std::min(best.ours, Seconds(ours));
    best.theirs = std::min(best.theirs, Seconds(theirs));
  }
  return best;
}

void SpawnAndWait(const std::string& program, std::vector<std::string> args, const char* out_path) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  // posix_spawn finds the end of the arguments by this null. The pointers lead into `args`, our
  // own copy, which outlives the wait.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_path != nullptr) {
    // Without O_CREAT the file must already exist; O_TRUNC drops what an earlier turn wrote.
    posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_TRUNC, 0);
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again so that the child is not left
    // running.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

std::vector<std::string> ToolWords() {
  std::vector<std::string> words;  // ASCII, as the tool's words are
  for (const std::u16string_view word : core::kToolWords)
    words.emplace_back(word.begin(), word.end());
  return words;
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so path_ is taken only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // With an error code given, a failed removal does not throw out of the destructor.
  fs::remove_all(path_, error);
}

RunFolder::RunFolder(const fs::path& root, const std::string& noop_tool, int count)
    : files_folder_(root / "run" / "files"), previous_(fs::current_path()) {
  fs::create_directories(files_folder_);
  const fs::path tool = root / "run" / "exiftool.exe";
  // copy_file throws when the target exists, so a root serves one RunFolder only.
  fs::copy_file(noop_tool, tool);
  tool_ = tool.string();
  for (int i = 0; i < count; ++i) {
    files_.push_back((files_folder_ / ("photo" + std::to_string(i) + ".jpg")).string());
    TouchPhoto(files_.back());
  }
  SettleWrites();
  // Changed last: a relative `noop_tool` still resolves above, and a constructor that throws
  // leaves the working directory as it was.
  fs::current_path(root / "run");
}

RunFolder::~RunFolder() {
  std::error_code error;
  fs::current_path(previous_, error);
}

void RunFolder::BareLoop() const {
  for (const auto& file : files_) {
    std::vector<std::string> args = ToolWords();
    args.push_back(file);
    SpawnAndWait(tool_, args, "/dev/null");  // the run reads what the tool says; not shown
  }
}

void RequireWorkDone(std::u16string_view box) {
  if (box == core::kWorkDoneMessage) return;
  std::string shown;  // the box's words are ASCII, the names in it may not be
  for (const char16_t c : box) shown += c < 0x80 ? static_cast<char>(c) : '?';
  std::fprintf(stderr, "the run did not clean every file: %s\n", shown.c_str());
  std::exit(1);
}

long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  // statm counts in pages: 2,500 resident pages of 4,096 bytes give 10,240,000.
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace bench
