// What the benchmarks share: timing two sides in turns, starting programs,
// and the trees they work on.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Trees.h"

namespace bench {

struct Timings {
  double ours = 1e300;
  double theirs = 1e300;
};

double Seconds(const std::function<void()>& work);

// The two sides take turns, so both meet the same state of the machine
// (write-back, caches), and each keeps its fastest time.
Timings FastestOfTurns(int turns, const std::function<void()>& ours,
                       const std::function<void()>& theirs);

// Starts `program` with `args` (its own name first) and waits for it; its
// standard output goes to `out_path` when one is given.
void SpawnAndWait(const std::string& program, std::vector<std::string> args,
                  const char* out_path = nullptr);

// The tool's command line, less the file, as the bare loop starts it.
std::vector<std::string> ToolWords();

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A folder set up for a run: `count` small photos in its files/ folder and
// the no-op tool beside them as exiftool.exe. While it lives, the folder is
// the working directory.
class RunFolder {
 public:
  RunFolder(const std::filesystem::path& root, const std::string& noop_tool, int count);
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::filesystem::path& files_folder() const { return files_folder_; }
  // Starts the tool on each file in turn, as the run would, from a bare loop.
  void BareLoop() const;

 private:
  std::filesystem::path files_folder_;
  std::string tool_;
  std::vector<std::string> files_;
  std::filesystem::path previous_;
};

// Ends the bench unless a run's closing box says every file was cleaned:
// a run that left its files would time another path than a user's.
void RequireWorkDone(std::u16string_view box);

// Resident memory of this process, in bytes.
long long ResidentBytes();

}  // namespace bench
