/*
 * Writes the small files that the benches list or hand to a run. MakeTree settles the disk once,
 * after its last file; code that calls TouchPhoto directly has to call SettleWrites itself.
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

void TouchPhoto(const fs::path& path) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the literal; a plain char pointer would end at the
  // first one.
  static const std::string photo =
      "\xFF\xD8"s                                                      // start of image
      "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"s  // JFIF
      "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00"s                      // scan header
      "\x00\x00\xFF\xD9"s;                                             // data, end
  std::ofstream(path, std::ios::binary) << photo;
}

void MakeTree(const fs::path& root, int folders, int files_per_folder) {
  for (int d = 0; d < folders; ++d) {
    const fs::path folder = root / ("folder" + std::to_string(d));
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
