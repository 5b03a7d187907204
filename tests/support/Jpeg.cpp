/*
 * Encodes, decodes and extends JPEGs in memory with libjpeg. MakeJpeg draws a fixed pattern, so a
 * size gives the same picture each time; WithJfxxThumbnail uses it for the thumbnail it splices
 * in, and DecodeJpeg turns a file back into packed RGB.
 */
#include "tests/support/Jpeg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace testing_support {
std::string MakeJpeg(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Set before the create call, which may already report errors through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows this buffer, and leaves it to the caller to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads the input colour space set above and resets the quality, so it stands between the two.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      // Red grows to the right: at width 64 the last column gets 63 * 255 / 64 = 251.
      row[3 * x] = static_cast<unsigned char>(x * 255 / width);
      row[3 * x + 1] = static_cast<unsigned char>(y * 255 / height);
      row[3 * x + 2] = static_cast<unsigned char>((x + y) % 256);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Writes the last bytes and settles buffer and size, so the copy comes after it.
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
  // Goes after the header is read, which sets a default, and before decoding starts. The stride
  // below counts on three bytes a pixel.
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

std::string WithJfxxThumbnail(const std::string& jpeg) {
  const auto byte = [&jpeg](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
  if (jpeg.size() < 11 || byte(2) != 0xFF || byte(3) != 0xE0 ||
      jpeg.compare(6, 5, std::string("JFIF\0", 5)) != 0) {
    return jpeg;
  }
  // The length field counts itself but not the marker: a length of 16 ends the segment at byte 20.
  const std::size_t after_jfif = 4 + ((std::size_t{byte(4)} << 8) | byte(5));
  const std::string payload = std::string("JFXX\0\x10", 6) + MakeJpeg(16, 12);
  const std::size_t length = payload.size() + 2;
  std::string segment = "\xFF\xE0";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  return jpeg.substr(0, after_jfif) + segment + payload + jpeg.substr(after_jfif);
}

}  // namespace testing_support
