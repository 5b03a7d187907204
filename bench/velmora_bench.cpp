// Benchmarks of the core: the folder listing against find(1), and a
// processing run against starting the same no-op tool in a bare loop. Each
// side is timed several times and its fastest time counts, which filters out
// noise from the rest of the machine. The figures to track:
//   listing_vs_find: R      our listing time over find's
//   run_vs_bare_loop: R     the run's time over the bare loop's
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/ListFiles.h"
#include "core/ProcessPath.h"
#include "os/utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRunFiles = 2000;

// A window that keeps the list and ignores the rest.
class QuietWindow : public core::RunWindow {
 public:
  explicit QuietWindow(std::u16string path) : path_(std::move(path)) {}
  std::u16string Edit1Text() override { return path_; }
  void SetEdit2Text(std::u16string_view) override {}
  void SetEdit3Text(std::u16string_view) override {}
  void SetEdit4Text(std::u16string_view) override {}
  void ListBox1Add(const std::u16string& entry) override { list_.push_back(entry); }
  void ListBox1Assign(const rtl::StringList& entries) override { list_ = entries; }
  int ListBox1Count() override { return static_cast<int>(list_.size()); }
  std::u16string ListBox1Item(int index) override { return list_[static_cast<std::size_t>(index)]; }
  void ListBox1DeleteAt(int) override { list_.pop_back(); }
  void ListBox1Refresh() override {}
  void ListBox1SetNote(int, std::u16string_view) override {}
  void Gauge1SetMaxValue(int) override {}
  void Gauge1SetProgress(int) override {}
  void KeepAnswering() override {}
  bool CloseRequested() override { return false; }
  void ShowMessage(std::u16string_view text) override { box_ = text; }
  const std::u16string& box() const { return box_; }

 private:
  std::u16string path_, box_;
  rtl::StringList list_;
};

double ListingVersusFind(const fs::path& root) {
  const fs::path tree = root / "tree";
  bench::MakeTree(tree, kFolders, kFilesPerFolder);
  const std::u16string tree16 = os::DecodeFileName(tree.string());
  std::size_t listed = 0;
  const bench::Timings t = bench::FastestOfTurns(
      7, [&] { listed = core::ListFiles(tree16, u"*.*", true, true).size(); },
      [&] {
        bench::SpawnAndWait("/usr/bin/find", {"find", tree.string(), "-type", "f"}, "/dev/null");
      });
  std::printf("listing: %zu files in %d folders: ListFiles %.1f ms, find %.1f ms\n", listed,
              kFolders, t.ours * 1e3, t.theirs * 1e3);
  return t.ours / t.theirs;
}

double RunVersusBareLoop(const fs::path& root, const std::string& noop_tool) {
  const bench::RunFolder run(root, noop_tool, kRunFiles);
  const std::u16string folder = os::DecodeFileName(run.files_folder().string());
  core::SharedWithWindow shared;
  const bench::Timings t = bench::FastestOfTurns(
      3,
      [&] {
        QuietWindow window(folder);
        core::ProcessPath(window, shared);
        bench::RequireWorkDone(window.box());
      },
      [&] { run.BareLoop(); });
  std::printf("run: %d files: ProcessPath %.1f ms, bare loop %.1f ms\n", kRunFiles, t.ours * 1e3,
              t.theirs * 1e3);
  return t.ours / t.theirs;
}

}  // namespace

int main() {
  const bench::ScratchDir root;
  const double listing = ListingVersusFind(root.path());
  const double run = RunVersusBareLoop(root.path(), VELMORA_NOOP_TOOL);
  std::printf("listing_vs_find: %.3f\nrun_vs_bare_loop: %.3f\n", listing, run);
  return 0;
}
