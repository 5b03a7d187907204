// Benchmarks of the real main window on Qt's offscreen platform:
//   bytes_per_listed_entry: B    resident memory a "Read path" adds per entry
//   window_listing_vs_find: R    "Read path" (listing, Items.Assign, a forced
//                                paint) over find(1) on the same tree
//   list_removal_growth: R       the run's list work per file (read the last
//                                entry, select and delete it, Refresh) with
//                                200,000 entries over the same with 2,000
//   window_run_vs_bare_loop: R   a folder run through the window over the
//                                bare loop of the same no-op tool
//   relisting_bytes_per_entry: B resident memory per entry after "Read path"
//                                has listed the same 300,000 files ten times,
//                                each listing replacing the one before (in a
//                                process of its own); the first listing's
//                                figure is printed beside it
// Each side several times, in turns, the fastest counting.
#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRunFiles = 2000;
constexpr int kRemovals = 2000;
constexpr int kRunTurns = 5;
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

double RunVersusBareLoop(Program& program, const fs::path& root, const std::string& noop_tool) {
  const bench::RunFolder run(root, noop_tool, kRunFiles);
  const bench::Timings t = bench::FastestOfTurns(
      kRunTurns,
      [&] {
        program.form().Edit1->SetText(U(run.files_folder()));
        program.form().Button2->Click();
        bench::RequireWorkDone(program.box());
      },
      [&] { run.BareLoop(); });
  std::printf("window run: %d files: Process %.1f ms, bare loop %.1f ms\n", kRunFiles, t.ours * 1e3,
              t.theirs * 1e3);
  return t.ours / t.theirs;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::ScratchDir root;
  if (argc > 1 && std::string(argv[1]) == "run") {  // the run alone, for a profiler
    Program program;
    RunVersusBareLoop(program, root.path(), VELMORA_NOOP_TOOL);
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
  const double run = RunVersusBareLoop(program, root.path(), VELMORA_NOOP_TOOL);
  std::printf("bytes_per_listed_entry: %.0f\nwindow_listing_vs_find: %.3f\n", bytes, listing);
  std::printf("list_removal_growth: %.3f\nwindow_run_vs_bare_loop: %.3f\n", large_list / small_list,
              run);
  std::fflush(stdout);
  bench::SpawnAndWait("/proc/self/exe", {argv[0], "relisting"});
  return 0;
}
