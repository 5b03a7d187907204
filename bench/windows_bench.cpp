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
//   windows_run_vs_bare_loop: R       Velmora.exe's folder run of 300 files
//                                     with a no-op tool (in a window program,
//                                     as the program is) over a bare
//                                     CreateProcessW loop of the same tool
//                                     in this console program, the fastest
//                                     of several turns each, in turns
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Trees.h"
#include "core/ToolWords.h"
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

double Milliseconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double ReadPathMs(const fs::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  ui::Form5->Edit1->SetText(folder.u16string());
  ui::Form5->Button5->Click();
  ui::Form5->ListBox1->Refresh();
  return Milliseconds(start);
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
  return Milliseconds(start);
}

constexpr int kRunFiles = 300;
constexpr int kRunTurns = 5;

fs::path OwnFolder() {
  std::wstring own(MAX_PATH, L'\0');
  own.resize(GetModuleFileNameW(nullptr, own.data(), MAX_PATH));
  return fs::path(own).parent_path();
}

// Starts `command_line` in `folder` and waits for it; false when it did
// not start. `flags` as CreateProcessW takes them. `output`, when given, is
// its standard output (the tool's summary goes there, not to our console).
bool StartAndWait(std::wstring command_line, const wchar_t* folder, DWORD flags = 0,
                  HANDLE output = nullptr) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, output != nullptr, flags,
                      nullptr, folder, &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

// A folder run of the no-op tool through Velmora.exe's window, in a window
// program of its own, against the bare loop of the same starts here.
double RunVersusBareLoop(const fs::path& root) {
  const fs::path run = root / "run";
  fs::create_directories(run / "files");
  fs::copy_file(OwnFolder() / "noop_tool.exe", run / "exiftool.exe");
  std::vector<std::wstring> bare;
  for (int i = 0; i < kRunFiles; ++i) {
    const std::wstring name = L"files\\photo" + std::to_wstring(i) + L".jpg";
    bench::TouchPhoto(run / name);
    // The text Velmora hands over, from the one place the tool's words are.
    bare.push_back(std::wstring(core::ToolCommandPrefix.begin(), core::ToolCommandPrefix.end()) +
                   name + L"\"");
  }
  const std::wstring probe = L"\"" + (OwnFolder() / "velmora_windows_run_probe.exe").wstring() +
                             L"\" \"" + (run / "files").wstring() + L"\" \"" +
                             (run / "ms.txt").wstring() + L"\"";
  // The search for the tool's name looks in our current folder, not the
  // one it is started in.
  const fs::path previous = fs::current_path();
  fs::current_path(run);
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  const HANDLE null_output = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inheritable, OPEN_EXISTING, 0, nullptr);
  double ours = 1e300, theirs = 1e300;
  for (int turn = 0; turn < kRunTurns; ++turn) {
    // Without our console, as the program starts from the desktop: a
    // window program started from a console program would share it.
    std::error_code stale;
    fs::remove(run / "ms.txt", stale);
    if (!StartAndWait(probe, run.c_str(), DETACHED_PROCESS)) {
      std::fprintf(stderr, "the run probe did not start (error %lu)\n", GetLastError());
      std::exit(1);
    }
    double ms = 0;
    if (!(std::ifstream(run / "ms.txt") >> ms)) {
      std::fprintf(stderr, "the run probe wrote no time: its run did not clean every file\n");
      std::exit(1);
    }
    ours = std::min(ours, ms);
    const auto start = std::chrono::steady_clock::now();
    for (const std::wstring& command_line : bare) {
      // Wine now and then fails to map a new process's shared data
      // ("failed to map the shared user data"): that start is tried again.
      if (!StartAndWait(command_line, run.c_str(), 0, null_output) &&
          !StartAndWait(command_line, run.c_str(), 0, null_output)) {
        std::fprintf(stderr, "the no-op tool did not start (error %lu)\n", GetLastError());
        std::exit(1);
      }
    }
    theirs = std::min(theirs, Milliseconds(start));
  }
  CloseHandle(null_output);
  fs::current_path(previous);
  std::printf("windows run: %d files: Process %.1f ms, bare loop %.1f ms\n", kRunFiles, ours,
              theirs);
  return ours / theirs;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root =
      fs::temp_directory_path() / ("velmora-bench-" + std::to_string(GetCurrentProcessId()));
  std::error_code stale;
  fs::remove_all(root, stale);                           // left by an earlier bench that stopped
  if (argc > 1 && std::string_view(argv[1]) == "run") {  // the run alone
    std::printf("windows_run_vs_bare_loop: %.3f\n", RunVersusBareLoop(root));
    std::error_code error;
    fs::remove_all(root, error);
    return 0;
  }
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
  std::printf("windows_run_vs_bare_loop: %.3f\n", RunVersusBareLoop(root));
  std::error_code error;
  fs::remove_all(root, error);
  return 0;
}
