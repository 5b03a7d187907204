// The segments in front of a JPEG's image data, read without a decoder, so
// the Windows tests read them too.
#include <cstdint>

#include "tests/support/Jpeg.h"

namespace testing_support {
namespace {

// Calls `visit(marker, body)` for each segment in front of the image data.
template <typename Visit>
void ForEachHeaderSegment(const std::string& jpeg, Visit visit) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const int marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xDA) break;
    const std::size_t length =
        (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    visit(marker, jpeg.substr(at + 4, length >= 2 ? length - 2 : 0));
    at += 2 + length;
  }
}

}  // namespace

std::vector<Segment> HeaderSegments(const std::string& jpeg) {
  std::vector<Segment> segments;
  ForEachHeaderSegment(jpeg, [&](int marker, const std::string& body) {
    std::string identifier;
    if (marker >= 0xE0 && marker <= 0xEF) identifier = body.substr(0, body.find('\0'));
    segments.push_back({marker, identifier});
  });
  return segments;
}

std::string IccProfile(const std::string& jpeg) {
  static const std::string kTag("ICC_PROFILE\0", 12);
  std::string profile;
  ForEachHeaderSegment(jpeg, [&](int marker, const std::string& body) {
    // "ICC_PROFILE\0", then the chunk's number and the count of chunks.
    if (marker == 0xE2 && body.compare(0, kTag.size(), kTag) == 0) profile += body.substr(14);
  });
  return profile;
}

std::string ScanData(const std::string& jpeg) {
  // Past the header segments, whose data (a thumbnail, say) may hold
  // markers of its own.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    if (static_cast<unsigned char>(jpeg[at + 1]) == 0xDA) return jpeg.substr(at);
    at += 2 + ((static_cast<unsigned char>(jpeg[at + 2]) << 8) |
               static_cast<unsigned char>(jpeg[at + 3]));
  }
  return {};
}

std::string SmallIccProfile() {
  // Header, a table of one tag, and that tag: a copyright text.
  std::string profile(128, '\0');
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) profile[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  const std::string text = "Velmora test profile";
  const std::uint32_t tag_size = 8 + static_cast<std::uint32_t>(text.size()) + 1;
  profile.replace(8, 4, std::string("\x02\x10\x00\x00", 4));  // version 2.1
  profile.replace(12, 12, "mntrRGB XYZ ");                    // display, RGB, XYZ
  profile.replace(36, 4, "acsp");
  profile += std::string(4 + 12, '\0');
  put32(128, 1);
  profile.replace(132, 4, "cprt");
  put32(136, 144);
  put32(140, tag_size);
  profile += "text" + std::string(4, '\0') + text + '\0';
  put32(0, static_cast<std::uint32_t>(profile.size()));
  return profile;
}

}  // namespace testing_support
