/*
 * Passes a folder swap to a helper through files: both paths, as Unix names, go into a request
 * named after the process id, and the call then polls for the matching answer.
 */
#include "tests/support/UnixSide.h"

#include <windows.h>

#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace testing_support {

bool SwapFromTheUnixSide(const fs::path& original, const fs::path& replacement) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Looked up at run time because only Wine's kernel32 exports it; on Windows itself the result is
  // null.
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return false;
  const auto unix_path = [&](const fs::path& path) {
    char* name = unix_name(fs::absolute(path).c_str());
    std::string text = name != nullptr ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    return text;
  };
  const fs::path requests = "C:\\velmora-swaps";
  std::error_code error;
  fs::create_directories(requests, error);
  const fs::path request = requests / (std::to_string(GetCurrentProcessId()) + ".request");
  {
    // The inner block closes the stream before the rename, so the final name never shows a
    // half-written request.
    std::ofstream out(fs::path(request.wstring() + L".new"), std::ios::binary);
    out << unix_path(original) << "\n" << unix_path(replacement) << "\n";
  }
  fs::rename(fs::path(request.wstring() + L".new"), request, error);
  const fs::path done = requests / (std::to_string(GetCurrentProcessId()) + ".done");
  for (int waited = 0; waited < 1000 && !fs::exists(done, error); ++waited) Sleep(10);
  // A later call in this process waits for the same name; a leftover would end that wait at once.
  fs::remove(done, error);
  return true;
}

}  // namespace testing_support
