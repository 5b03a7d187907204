// Velmora.exe's list, measured under Wine through the real window:
//   windows_read_path_ms: T           "Read path" of 100,000 files in 1,000
//                                     folders (the listing, Items.Assign, a
//                                     forced paint), the fastest of several
//   windows_bytes_per_listed_entry: B the private memory that listing adds
//                                     per entry
//   windows_find_walk_ms: W           the same tree walked with
//                                     FindFirstFileExW (basic information,
//                                     large fetch), each name only counted,
//                                     the fastest of several: what Wine's
//                                     own enumeration costs, for reference
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bench/Trees.h"
#include "tests/support/ProgramWindows.h"
#include "ui/Unit5.h"
#include "widgets/Testing.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

// Committed private memory, region by region (Wine leaves the process
// memory counters at zero).
long long PrivateBytes() {
  long long total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (auto* at = static_cast<char*>(nullptr);
       VirtualQuery(at, &region, sizeof(region)) == sizeof(region);
       at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += static_cast<long long>(region.RegionSize);
    }
  }
  return total;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

double ReadPathMs(const fs::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  ui::Form5->Edit1->SetText(folder.u16string());
  ui::Form5->Button5->Click();
  ui::Form5->ListBox1->Refresh();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Files under `folder`, found as a bare walk finds them.
long long FindWalk(const std::wstring& folder) {
  long long files = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      files += FindWalk(folder + L"\\" + found.cFileName);
    } else {
      ++files;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

double FindWalkMs(const fs::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  if (FindWalk(folder.wstring()) != static_cast<long long>(kFolders) * kFilesPerFolder) {
    std::fprintf(stderr, "the walk missed files\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("velmora-bench-" + std::to_string(GetCurrentProcessId()));
  bench::MakeTree(root / "tree", kFolders, kFilesPerFolder);
  // What a first listing and paint set up once, before anything is timed.
  bench::MakeTree(root / "small", 1, kFilesPerFolder);
  widgets::testing::SetMessageBoxHook([](widgets::testing::BoxKind, std::u16string_view) {});
  std::optional<testing_support::ProgramWindows> windows(std::in_place);
  Pump();

  ReadPathMs(root / "small" / "folder0");
  ReadPathMs(root / "small" / "folder0" / "photo0.jpg");  // lists nothing
  Pump();
  const long long before = PrivateBytes();
  double best = ReadPathMs(root / "tree");
  const long long after = PrivateBytes();
  const int entries = ui::Form5->ListBox1->Items.Count();
  for (int turn = 0; turn < 4; ++turn) best = std::min(best, ReadPathMs(root / "tree"));
  std::printf("windows listing: %d entries: Read path %.1f ms, %.1f MB private memory added\n",
              entries, best, static_cast<double>(after - before) / 1e6);
  std::printf("windows_read_path_ms: %.1f\nwindows_bytes_per_listed_entry: %.0f\n", best,
              static_cast<double>(after - before) / entries);
  double walk = FindWalkMs(root / "tree");
  for (int turn = 0; turn < 4; ++turn) walk = std::min(walk, FindWalkMs(root / "tree"));
  std::printf("windows_find_walk_ms: %.1f\n", walk);
  windows.reset();
  std::error_code error;
  fs::remove_all(root, error);
  return 0;
}
