#include "core/JpegHeader.h"

#include <algorithm>
#include <array>

#include "core/SizeText.h"

namespace core {
namespace {

using namespace std::string_view_literals;

// One segment: its marker (0xE0 for APP0 ...), where its marker stands and
// how long its body is (after the marker and the length).
struct Segment {
  unsigned marker = 0;
  std::uint64_t at = 0;
  std::size_t length = 0;
};

// The header's segments one after the other, from the start of the file
// to the image data. Reads a small block at a time where the next head
// stands; what a segment's body holds is read only when asked for.
class SegmentWalk {
 public:
  explicit SegmentWalk(const ReadAt& read) : read_(read) {}

  // The next segment; false at the image data (AtImageData), at the end,
  // or where no segment stands.
  bool Next(Segment& segment) {
    std::string_view head;
    if (!started_) {
      started_ = true;
      if (!Bytes(0, 2, head) || head != "\xFF\xD8"sv) return false;
    }
    while (at_ < kMostHeaderRead && Bytes(at_, 2, head) && head[0] == '\xFF') {
      const auto marker = static_cast<unsigned char>(head[1]);
      if (marker == 0xFF) {  // a fill byte before a marker
        ++at_;
        continue;
      }
      if (marker == 0xDA) {
        at_image_data_ = true;
        return false;
      }
      if (marker == 0xD9 || marker == 0xD8) return false;
      if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no length of their own
        at_ += 2;
        continue;
      }
      if (!Bytes(at_ + 2, 2, head)) return false;
      const std::size_t length = (std::size_t{static_cast<unsigned char>(head[0])} << 8) |
                                 static_cast<unsigned char>(head[1]);
      if (length < 2) return false;
      segment = {marker, at_, length - 2};
      at_ += 2 + length;
      return true;
    }
    return false;
  }

  bool AtImageData() const { return at_image_data_; }

  // The first `most` bytes of the segment's body (fewer in a shorter one).
  bool Body(const Segment& segment, std::size_t most, std::string_view& body) {
    return Bytes(segment.at + 4, std::min(most, segment.length), body);
  }

 private:
  // `count` bytes from `offset`, from the block read last where it holds
  // them; false when the file has fewer.
  bool Bytes(std::uint64_t offset, std::size_t count, std::string_view& bytes) {
    constexpr std::size_t kBlock = 4096;
    if (offset < block_at_ || offset + count > block_at_ + block_.size()) {
      block_at_ = offset;
      if (!read_(offset, std::max(count, kBlock), block_)) {
        block_.clear();
        return false;
      }
    }
    if (offset + count > block_at_ + block_.size()) return false;
    bytes = std::string_view(block_).substr(static_cast<std::size_t>(offset - block_at_), count);
    return true;
  }

  const ReadAt& read_;
  std::string block_;
  std::uint64_t block_at_ = 0;
  std::uint64_t at_ = 2;
  bool started_ = false;
  bool at_image_data_ = false;
};

// Whether an APP1 body is an EXIF block of one directory that holds
// nothing but the tags the run copies back or exiftool adds to them.
bool IsKeptExif(std::string_view body) {
  if (!body.starts_with("Exif\0\0"sv)) return false;
  const std::string_view tiff = body.substr(6);
  if (tiff.size() < 8) return false;
  const bool little = tiff.starts_with("II*\0"sv);
  if (!little && !tiff.starts_with("MM\0*"sv)) return false;
  const auto number = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const auto byte = static_cast<unsigned char>(tiff[at + static_cast<std::size_t>(i)]);
      value |= std::uint32_t{byte} << (8 * (little ? i : bytes - 1 - i));
    }
    return value;
  };
  const std::size_t directory = number(4, 4);
  if (directory + 2 > tiff.size()) return false;
  const std::size_t entries = number(directory, 2);
  const std::size_t end = directory + 2 + 12 * entries;
  if (end + 4 > tiff.size() || number(end, 4) != 0) return false;  // a second one: a thumbnail
  static constexpr std::array<std::uint32_t, 5> kKept = {
      0x0112,  // Orientation
      0x011A,  // XResolution
      0x011B,  // YResolution
      0x0128,  // ResolutionUnit
      0x0213,  // YCbCrPositioning
  };
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint32_t tag = number(directory + 2 + 12 * i, 2);
    if (std::find(kKept.begin(), kKept.end(), tag) == kKept.end()) return false;
  }
  return true;
}

constexpr std::u16string_view kUnreadable = u"a header that cannot be read to its end";

// What a segment holds that the run does not keep; empty for a kept one.
std::u16string Unkept(SegmentWalk& walk, const Segment& segment) {
  const unsigned marker = segment.marker;
  // The frame, the tables and the restart interval: the image itself.
  if ((marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDB && marker <= 0xDF)) return {};
  if (marker == 0xFE) return u"a comment";
  if (marker < 0xE0 || marker > 0xEF) return u"a segment of an unknown kind";
  std::string_view body;
  if (!walk.Body(segment, 0xFFFF, body)) return std::u16string(kUnreadable);
  switch (marker) {
    case 0xE0:
      if (body.starts_with("JFIF\0"sv)) return {};
      if (body.starts_with("JFXX\0"sv)) return u"a thumbnail in a JFIF extension";
      break;
    case 0xE1:
      if (IsKeptExif(body)) return {};
      if (body.starts_with("Exif\0\0"sv)) return u"EXIF data besides the orientation";
      if (body.starts_with("http://ns.adobe.com/"sv)) return u"XMP data";
      break;
    case 0xE2:
      if (body.starts_with("ICC_PROFILE\0"sv)) return {};
      break;
    case 0xED:
      return u"Photoshop or IPTC data";
    case 0xEE:
      if (body.starts_with("Adobe"sv)) return {};
      break;
  }
  return u"APP" + Decimal(marker - 0xE0) + u" data";
}

}  // namespace

ReadAt ReadFrom(std::string_view bytes) {
  return [bytes](std::uint64_t offset, std::size_t most, std::string& out) {
    out = offset < bytes.size() ? std::string(bytes.substr(static_cast<std::size_t>(offset), most))
                                : std::string();
    return true;
  };
}

Jfxx FindJfxx(const ReadAt& read) {
  SegmentWalk walk(read);
  Segment segment;
  while (walk.Next(segment)) {
    std::string_view body;
    if (segment.marker == 0xE0 && walk.Body(segment, 5, body) && body == "JFXX\0"sv) {
      return Jfxx::found;
    }
  }
  return walk.AtImageData() ? Jfxx::none : Jfxx::unknown;
}

std::u16string LeftInHeader(const ReadAt& read) {
  SegmentWalk walk(read);
  Segment segment;
  while (walk.Next(segment)) {
    std::u16string unkept = Unkept(walk, segment);
    if (!unkept.empty()) return unkept;
  }
  return walk.AtImageData() ? std::u16string() : std::u16string(kUnreadable);
}

}  // namespace core
