// A folder as a camera card holds it: photos of every kind the run cleans,
// beside RAW photos, TIFF images, a PDF, a video and a text file, each with
// personal data written by the real tools.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct CameraFile {
  std::string path;
  // How the reason of its row, left as it was, begins ("RAW photo", ...);
  // empty for a file that comes out clean.
  std::string reason;
  bool handed_over = false;
};

// Writes the files into `folder` (made if need be) with ImageMagick and the
// real exiftool. A HEIC photo is among them only where ImageMagick can
// write one here.
std::vector<CameraFile> WriteCameraFolder(const std::string& folder);

// The pixels of an image as ImageMagick decodes them.
std::string DecodedPixels(const std::string& path);

// Whether exiftool finds anything personal in the file: an author, a
// place, a date, a title, a comment, a maker, a serial number.
bool HasPersonalTags(const std::string& path);

}  // namespace testing_support
