// Benchmarks: the folder listing against find(1), and a processing run
// against starting the same no-op tool in a bare loop. Each side is timed
// several times and its fastest time counts, which filters out noise from
// the rest of the machine. The last two lines are the figures to track:
//   listing_vs_find: R      our listing time over find's
//   run_vs_bare_loop: R     the run's time over the bare loop's
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/ListFiles.h"
#include "core/ProcessPath.h"
#include "os/utf8.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRunFiles = 2000;

struct Timings {
  double ours = 1e300;
  double theirs = 1e300;
};

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two sides take turns, so both meet the same state of the machine
// (write-back, caches), and each keeps its fastest time.
Timings FastestOfTurns(int turns, const std::function<void()>& ours,
                       const std::function<void()>& theirs) {
  Timings best;
  for (int i = 0; i < turns; ++i) {
    best.ours = std::min(best.ours, Seconds(ours));
    best.theirs = std::min(best.theirs, Seconds(theirs));
  }
  return best;
}

void SpawnAndWait(const std::string& program, std::vector<std::string> args,
                  const char* out_path = nullptr) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_path != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_TRUNC, 0);
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

void Touch(const fs::path& path) { std::ofstream(path) << "0123456789"; }

// A window that keeps the list and ignores the rest.
class QuietWindow : public core::RunWindow {
 public:
  explicit QuietWindow(std::u16string path) : path_(std::move(path)) {}
  std::u16string Edit1Text() override { return path_; }
  void SetEdit2Text(std::u16string_view) override {}
  void SetEdit3Text(std::u16string_view) override {}
  void SetEdit4Text(std::u16string_view) override {}
  void ListBox1Add(const std::u16string& entry) override { list_.push_back(entry); }
  void ListBox1Assign(const core::StringList& entries) override { list_ = entries; }
  int ListBox1Count() override { return static_cast<int>(list_.size()); }
  std::u16string ListBox1Item(int index) override { return list_[static_cast<std::size_t>(index)]; }
  void ListBox1DeleteAt(int index) override { list_.erase(list_.begin() + index); }
  void ListBox1Refresh() override {}
  void Gauge1SetMaxValue(int) override {}
  void Gauge1SetProgress(int) override {}
  void ShowMessage(std::u16string_view) override {}

 private:
  std::u16string path_;
  core::StringList list_;
};

double ListingVersusFind(const fs::path& root) {
  const fs::path tree = root / "tree";
  for (int d = 0; d < kFolders; ++d) {
    const fs::path folder = tree / ("folder" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      Touch(folder / ("photo" + std::to_string(f) + ".jpg"));
    }
  }
  sync();  // let the write-back of the new tree finish before timing
  const std::u16string tree16 = os::DecodeFileName(tree.string());
  std::size_t listed = 0;
  const Timings t = FastestOfTurns(
      7, [&] { listed = core::ListFiles(tree16, u"*.*", true, true).size(); },
      [&] {
        SpawnAndWait("/usr/bin/find", {"find", tree.string(), "-type", "f"}, "/dev/null");
      });
  std::printf("listing: %zu files in %d folders: ListFiles %.1f ms, find %.1f ms\n", listed,
              kFolders, t.ours * 1e3, t.theirs * 1e3);
  return t.ours / t.theirs;
}

double RunVersusBareLoop(const fs::path& root, const std::string& noop_tool) {
  const fs::path work = root / "run";
  fs::create_directories(work / "files");
  fs::copy_file(noop_tool, work / "exiftool.exe");
  std::vector<std::string> files;
  for (int i = 0; i < kRunFiles; ++i) {
    files.push_back((work / "files" / ("photo" + std::to_string(i) + ".jpg")).string());
    Touch(files.back());
  }
  const std::string previous = fs::current_path().string();
  fs::current_path(work);

  sync();
  const std::u16string folder = os::DecodeFileName((work / "files").string());
  const std::string tool = (work / "exiftool.exe").string();
  std::u16string current_path;
  core::StringList last_listing;
  const Timings t = FastestOfTurns(
      3,
      [&] {
        QuietWindow window(folder);
        core::ProcessPath(window, current_path, last_listing);
      },
      [&] {
        for (const auto& file : files) {
          SpawnAndWait(tool, {"exiftool.exe", "-all=", "--jfif:all", "-tagsfromfile", "@",
                              "-icc_profile", "-orientation", "-overwrite_original", file});
        }
      });
  fs::current_path(previous);
  std::printf("run: %d files: ProcessPath %.1f ms, bare loop %.1f ms\n", kRunFiles, t.ours * 1e3,
              t.theirs * 1e3);
  return t.ours / t.theirs;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  const double listing = ListingVersusFind(root);
  const double run = RunVersusBareLoop(root, VELMORA_NOOP_TOOL);
  fs::remove_all(root);
  std::printf("listing_vs_find: %.3f\nrun_vs_bare_loop: %.3f\n", listing, run);
  return 0;
}
