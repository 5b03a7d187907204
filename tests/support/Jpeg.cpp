#include "tests/support/Jpeg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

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

std::string MakeJpeg(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<unsigned char>(x * 255 / width);
      row[3 * x + 1] = static_cast<unsigned char>(y * 255 / height);
      row[3 * x + 2] = static_cast<unsigned char>((x + y) % 256);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

Pixels DecodeJpeg(const std::string& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("not a JPEG");
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Pixels pixels;
  pixels.width = static_cast<int>(info.output_width);
  pixels.height = static_cast<int>(info.output_height);
  const std::size_t stride = info.output_width * 3;
  pixels.rgb.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[] = {pixels.rgb.data() + stride * info.output_scanline};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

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
