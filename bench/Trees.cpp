/*
 * Fills numbered folders with ten-byte files, then, except on Windows, has the system write them
 * back before the caller goes on.
 */
#include "bench/Trees.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace bench {

void Touch(const fs::path& path) { std::ofstream(path) << "0123456789"; }

void MakeTree(const fs::path& root, int folders, int files_per_folder) {
  for (int d = 0; d < folders; ++d) {
    const fs::path folder = root / ("folder" + std::to_string(d));
    // Makes the root too when it is missing.
    fs::create_directories(folder);
    for (int f = 0; f < files_per_folder; ++f) {
      Touch(folder / ("photo" + std::to_string(f) + ".jpg"));
    }
  }
  SettleWrites();
}

void SettleWrites() {
#ifndef _WIN32
  sync();
#endif
}

}  // namespace bench
