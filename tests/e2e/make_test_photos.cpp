// Photos for the Windows tier with the real Windows exiftool, made where
// the means are (libjpeg, and Debian's exiftool to give them metadata):
//   photo.jpg     EXIF with GPS and a thumbnail, XMP, IPTC and a comment
//   portrait.jpg  the same, with orientation 6 and a colour profile
//   cut.jpg       photo.jpg cut short before its end, as a broken transfer
//   jfxx.jpg      photo.jpg with a JFXX thumbnail after its JFIF segment
//   camera/       a folder as a camera card holds it (see WriteCameraFolder),
//                 with camera.txt: a line "PATH<TAB>REASON" for each of its
//                 files, the path inside camera/ with "/", the reason its
//                 row begins with (none for a file that comes out clean)
// into the folder named by the one argument.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/CameraFiles.h"
#include "tests/support/Jpeg.h"
#include "tests/support/RealTool.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  if (argc != 2 || testing_support::RealExiftool().empty()) {
    std::fprintf(stderr, "usage: make_test_photos FOLDER (with exiftool installed)\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const std::string photo =
      testing_support::WritePhotoWithMetadata((folder / "photo.jpg").string(), 160, 120);
  testing_support::WritePhotoWithMetadata((folder / "portrait.jpg").string(), 120, 160,
                                          {.orientation = 6, .icc_profile = true});
  std::ofstream(folder / "cut.jpg", std::ios::binary) << photo.substr(0, photo.size() - 300);
  std::ofstream(folder / "jfxx.jpg", std::ios::binary) << testing_support::WithJfxxThumbnail(photo);
  const std::string camera = (folder / "camera").string();
  std::filesystem::remove_all(camera);  // made afresh, as the photos above are overwritten
  std::ofstream manifest(folder / "camera.txt", std::ios::binary);
  for (const auto& file : testing_support::WriteCameraFolder(camera)) {
    manifest << file.path.substr(camera.size() + 1) << '\t' << file.reason << '\n';
  }
  return 0;
}
