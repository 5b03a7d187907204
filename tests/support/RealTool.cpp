#include "tests/support/RealTool.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "os/os.h"
#include "tests/support/Jpeg.h"

namespace testing_support {

std::string RealExiftool() {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string candidate = rest.substr(0, colon) + "/exiftool";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return {};
}

std::string WritePhotoWithMetadata(const std::string& path, int width, int height) {
  {
    std::ofstream(path, std::ios::binary) << MakeJpeg(width, height);
    std::ofstream(path + ".thumb.jpg", std::ios::binary) << MakeJpeg(32, 24);
  }
  const std::vector<std::string> args = {RealExiftool(),
                                         "-q",
                                         "-overwrite_original",
                                         "-EXIF:Artist=Test Author",
                                         "-EXIF:Copyright=Velmora tests",
                                         "-EXIF:Make=TestCam",
                                         "-XMP:Title=A test photo",
                                         "-XMP:Description=" + std::string(2000, 'd'),
                                         "-IPTC:Keywords=velmora",
                                         "-IPTC:City=Testtown",
                                         "-Comment=made by the tests",
                                         "-ThumbnailImage<=" + path + ".thumb.jpg",
                                         path};
  os::CommandLine command;
  for (const auto& arg : args) command.args.push_back(U(arg));
  if (!os::RunAndWaitProcess(command)) throw std::runtime_error("exiftool did not start");
  std::remove((path + ".thumb.jpg").c_str());
  return ReadFile(path);
}

}  // namespace testing_support
