// Benchmarks of the real main window on Qt's offscreen platform:
//   bytes_per_listed_entry: B    resident memory a "Read path" adds per entry
//   window_listing_vs_find: R    "Read path" (listing, Items.Assign, a forced
//                                paint) over find(1) on the same tree
//   list_removal_growth: R       the run's list work per file (read the last
//                                entry, select and delete it, Refresh) with
//                                200,000 entries over the same with 2,000
//   window_run_vs_bare_loop: R   a folder run through the window, drawn on
//                                an X server of its own (Xvfb on a free
//                                display), over the bare posix_spawn loop of
//                                the same no-op tool: medians of the turns
//   own_cpu_us_per_file: us      the CPU that run costs Velmora itself a file
//                                (the tool's own not counted), median
//   relisting_bytes_per_entry: B resident memory per entry after "Read path"
//                                has listed the same 300,000 files ten times,
//                                each listing replacing the one before (in a
//                                process of its own); the first listing's
//                                figure is printed beside it
// Each side several times, in turns, the fastest counting, but for the run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "os/utf8.h"
#include "rtl/StringList.h"
#include "tests/support/ProgramWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit5.h"
#include "widgets/Forms.h"
#include "widgets/Testing.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRunFiles = 2000;
constexpr int kRemovals = 2000;
constexpr int kRunTurns = 7;
constexpr int kRelistedFolders = 3000;  // of kFilesPerFolder files: 300,000

std::u16string U(const fs::path& path) { return os::DecodeFileName(path.string()); }

// Made as the program entry makes them, less the message loop, with every
// message box answered at once.
class Program {
 public:
  Program() {
    widgets::testing::SetMessageBoxHook(
        [this](widgets::testing::BoxKind, std::u16string_view text) { box_ = text; });
    windows_.emplace();
    // Until the platform has exposed the window, nothing would be painted.
    auto* window = static_cast<QWidget*>(ui::Form5->Handle());
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  ~Program() {
    windows_.reset();
    widgets::testing::SetMessageBoxHook(nullptr);
  }
  ui::TForm5& form() { return *ui::Form5; }
  const std::u16string& box() const { return box_; }

 private:
  std::u16string box_;
  std::optional<testing_support::ProgramWindows> windows_;
};

void ReadPath(ui::TForm5& form, const fs::path& folder) {
  form.Edit1->SetText(U(folder));
  form.Button5->Click();
  form.ListBox1->Refresh();
}

double BytesPerListedEntry(Program& program, const fs::path& tree, const fs::path& small) {
  // Whatever a first listing and paint set up once is not per entry.
  ReadPath(program.form(), small);
  ReadPath(program.form(), small / "folder0" / "photo0.jpg");  // lists nothing
  const long long before = bench::ResidentBytes();
  ReadPath(program.form(), tree);
  const long long after = bench::ResidentBytes();
  const int entries = program.form().ListBox1->Items.Count();
  std::printf("memory: %d entries listed: %.1f MB resident added\n", entries,
              static_cast<double>(after - before) / 1e6);
  return static_cast<double>(after - before) / entries;
}

double ListingVersusFind(Program& program, const fs::path& tree) {
  const bench::Timings t = bench::FastestOfTurns(
      7, [&] { ReadPath(program.form(), tree); },
      [&] {
        bench::SpawnAndWait("/usr/bin/find", {"find", tree.string(), "-type", "f"}, "/dev/null");
      });
  std::printf("window listing: %d entries: Read path %.1f ms, find %.1f ms\n",
              program.form().ListBox1->Items.Count(), t.ours * 1e3, t.theirs * 1e3);
  return t.ours / t.theirs;
}

// The run's list work on the last `kRemovals` entries of a list of `count`,
// per file.
double ListWorkPerFile(Program& program, int count) {
  rtl::StringList entries;
  for (int i = 0; i < count; ++i) {
    entries.push_back(u"/home/someone/Pictures/2024/folder" +
                      os::DecodeFileName(std::to_string(i / 100)) + u"/photo" +
                      os::DecodeFileName(std::to_string(i % 100)) + u".jpg");
  }
  widgets::TListBox& list = *program.form().ListBox1;
  double best = 1e300;
  for (int turn = 0; turn < 3; ++turn) {
    list.Items.Assign(entries);
    list.Refresh();
    best = std::min(best, bench::Seconds([&] {
                      for (int k = 0; k < kRemovals; ++k) {
                        const int last = list.Items.Count() - 1;
                        const std::u16string path = list.Items.Strings(last);
                        list.SetSelected(last, true);
                        list.DeleteSelected();
                        list.Refresh();
                      }
                    }));
  }
  std::printf("list work: %d entries listed: %.1f us per file\n", count, best / kRemovals * 1e6);
  return best / kRemovals;
}

// Resident memory per entry after the first and after the tenth of ten
// listings of `tree`, measured from before the first: a listing that
// replaces another must leave no more behind than the first did.
std::pair<double, double> RelistingBytesPerEntry(Program& program, const fs::path& tree,
                                                 const fs::path& small) {
  ReadPath(program.form(), small);  // what a first listing and paint set up once
  ReadPath(program.form(), small / "folder0" / "photo0.jpg");
  const long long before = bench::ResidentBytes();
  ReadPath(program.form(), tree);
  const double entries = program.form().ListBox1->Items.Count();
  const double first = static_cast<double>(bench::ResidentBytes() - before) / entries;
  for (int listing = 2; listing <= 10; ++listing) ReadPath(program.form(), tree);
  const double tenth = static_cast<double>(bench::ResidentBytes() - before) / entries;
  std::printf(
      "relisting: %.0f entries: %.1f bytes per entry after the first listing, %.1f after "
      "the tenth\n",
      entries, first, tenth);
  return {first, tenth};
}

// CPU time this process has spent, user and system, in seconds: the
// tools it starts are not in it.
double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time the process `pid` has spent, in seconds.
double CpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));  // after the name
  std::string field;
  double user = 0, system = 0;
  for (int at = 3; fields >> field; ++at) {  // state is the third field
    if (at == 14) user = std::stod(field);
    if (at == 15) {
      system = std::stod(field);
      break;
    }
  }
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A folder run through the window on the X server we were started on,
// against the bare posix_spawn loop of the same no-op tool, in turns: the
// median of each, and the CPU of our own and of the X server a file.
void RunOnTheXServer(const fs::path& root, pid_t x_server) {
  Program program;
  const bench::RunFolder run(root, VELMORA_NOOP_TOOL, kRunFiles);
  const auto window_run = [&] {
    program.form().Edit1->SetText(U(run.files_folder()));
    program.form().Button2->Click();
    bench::RequireWorkDone(program.box());
  };
  window_run();  // the first run's one-off costs (fonts, glyphs) are no file's
  std::vector<double> ours, theirs, own_cpu, theirs_cpu, x_cpu;
  for (int turn = 0; turn < kRunTurns; ++turn) {
    const double cpu = OwnCpuSeconds();
    const double x = CpuSecondsOf(x_server);
    ours.push_back(bench::Seconds(window_run));
    own_cpu.push_back(OwnCpuSeconds() - cpu);
    x_cpu.push_back(CpuSecondsOf(x_server) - x);
    const double loop_cpu = OwnCpuSeconds();
    theirs.push_back(bench::Seconds([&] { run.BareLoop(); }));
    theirs_cpu.push_back(OwnCpuSeconds() - loop_cpu);
  }
  const double per_file = 1e6 / kRunFiles;
  std::printf(
      "window run on an X server: %d files, median of %d turns: Process %.1f ms, bare loop "
      "%.1f ms; CPU a file: ours %.0f us, the loop's %.0f us, the X server's %.0f us\n",
      kRunFiles, kRunTurns, Median(ours) * 1e3, Median(theirs) * 1e3, Median(own_cpu) * per_file,
      Median(theirs_cpu) * per_file, Median(x_cpu) * per_file);
  std::printf("window_run_vs_bare_loop: %.3f\nown_cpu_us_per_file: %.1f\n",
              Median(ours) / Median(theirs), Median(own_cpu) * per_file);
}

// An X server of our own on a free display, for the object's lifetime.
class XServer {
 public:
  XServer() {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                     "0",    "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "window bench: Xvfb could not be started\n");
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
      std::fprintf(stderr, "window bench: Xvfb gave no display\n");
      std::exit(1);
    }
    display_ = ":" + number;
  }
  ~XServer() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::ScratchDir root;
  if (argc > 2 && std::string(argv[1]) == "run") {  // on the X server of argv[2], in argv[3]
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", argv[2], 1);
    RunOnTheXServer(root.path(), static_cast<pid_t>(std::stol(argv[3])));
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "relisting") {  // in a fresh process, as a user's
    bench::MakeTree(root.path() / "small", 1, 100);
    bench::MakeTree(root.path() / "tree", kRelistedFolders, kFilesPerFolder);
    Program program;
    const auto [first, tenth] =
        RelistingBytesPerEntry(program, root.path() / "tree", root.path() / "small");
    std::printf("relisting_first_bytes_per_entry: %.1f\nrelisting_bytes_per_entry: %.1f\n", first,
                tenth);
    return 0;
  }
  bench::MakeTree(root.path() / "small", 1, 100);
  bench::MakeTree(root.path() / "tree", kFolders, kFilesPerFolder);
  Program program;
  const double bytes = BytesPerListedEntry(program, root.path() / "tree", root.path() / "small");
  const double listing = ListingVersusFind(program, root.path() / "tree");
  const double small_list = ListWorkPerFile(program, 2000);
  const double large_list = ListWorkPerFile(program, 200000);
  std::printf("bytes_per_listed_entry: %.0f\nwindow_listing_vs_find: %.3f\n", bytes, listing);
  std::printf("list_removal_growth: %.3f\n", large_list / small_list);
  std::fflush(stdout);
  {
    // The run is drawn where a user sees it: an X server, whose share of
    // the repaint counts, not the offscreen platform.
    const XServer x;
    bench::SpawnAndWait("/proc/self/exe", {argv[0], "run", x.display(), std::to_string(x.pid())});
  }
  bench::SpawnAndWait("/proc/self/exe", {argv[0], "relisting"});
  return 0;
}
