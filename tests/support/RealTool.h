// The real exiftool, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testing_support {

// Where the real exiftool is installed (searched on PATH); empty when absent.
std::string RealExiftool();

// Writes a photo with EXIF (with a thumbnail), XMP, IPTC and a comment into
// `path`, using the real exiftool. Returns the photo's bytes as written.
std::string WritePhotoWithMetadata(const std::string& path, int width, int height);

}  // namespace testing_support
