// Small JPEG helpers for the end-to-end tests: make a photo, decode it, and
// list the segments in front of its image data.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A baseline JFIF JPEG of a colour gradient.
std::string MakeJpeg(int width, int height);

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  bool operator==(const Pixels&) const = default;
};

Pixels DecodeJpeg(const std::string& jpeg);

// The photo with a JFXX segment after its JFIF one, as older cameras wrote
// it: an APP0 "JFXX\0" extension holding a small JPEG thumbnail (code
// 0x10). The photo is returned as it was when it has no JFIF segment first.
std::string WithJfxxThumbnail(const std::string& jpeg);

// The markers (0xE0 for APP0 ...) of the segments between SOI and SOS, and
// for APPn the identifier text at the start of each ("JFIF", "Exif", ...).
struct Segment {
  int marker;
  std::string identifier;
};
std::vector<Segment> HeaderSegments(const std::string& jpeg);

// The embedded colour profile (the APP2 ICC_PROFILE chunks joined), empty
// when there is none.
std::string IccProfile(const std::string& jpeg);

// Everything from the first start-of-scan marker on: the image itself.
std::string ScanData(const std::string& jpeg);

// A small but well-formed ICC display profile, as a camera would embed.
std::string SmallIccProfile();

}  // namespace testing_support
