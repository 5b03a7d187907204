// A JPEG's header read on bytes: the JFXX thumbnail found wherever it
// stands, and what a stripped photo may still hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/JpegHeader.h"

namespace {

using namespace std::string_literals;

// Builds small JPEG files in memory, segment by segment, and checks what core::LeftInHeader and
// core::FindJfxx report about them. The constants and the Exif builder rest on Segment, and a test
// file is their concatenation in file order: start, application segments, tables, scan.
// core::ReadFrom turns such a string into the reader that both functions take, so no file on disk
// is needed. The table covers headers that pass, leftovers named by their text, and headers that
// break off; the last test also measures how much is read.
std::string Segment(char marker, const std::string& body) {
  // The length field counts its own two bytes but not the marker, and is stored high byte first:
  // the 14-byte JFIF body gives 16, written 00 10. It has 16 bits, so a body may be at most 65,533
  // bytes long; beyond that the high bits would be lost.
  const std::size_t length = body.size() + 2;
  return "\xFF"s + marker + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) +
         body;
}

const std::string kStart = "\xFF\xD8"s;
const std::string kJfif = Segment('\xE0', "JFIF\0\x01\x02\0\0\x01\0\x01\0\0"s);
// Uses the same marker as JFIF, so only the identifier at the start of the body tells the two
// apart.
const std::string kJfxx = Segment('\xE0', "JFXX\0\x10thumbnail"s);
// Marker and length are real but the bodies are filler, so these tables can be stepped over, not
// decoded.
const std::string kTables = Segment('\xDB', std::string(65, 'q')) +
                            Segment('\xC0', std::string(15, 'f')) +
                            Segment('\xC4', std::string(30, 'h'));
// The length 8 covers itself and "scan.."; "image" stands for the coded data, which has no length
// of its own and runs up to the end marker FF D9.
const std::string kScan = "\xFF\xDA\0\x08scan..image\xFF\xD9"s;

// An EXIF block, big-endian, of one directory with these tags (each a
// SHORT of value 1), then `next` as the offset of a second directory.
std::string Exif(std::initializer_list<std::uint16_t> tags, std::uint32_t next = 0) {
  // Big-endian TIFF header whose last four bytes put the first directory at offset 8, directly
  // behind it.
  std::string tiff = "MM\0*\0\0\0\x08"s;
  tiff += static_cast<char>(tags.size() >> 8);
  tiff += static_cast<char>(tags.size() & 0xFF);
  for (const std::uint16_t tag : tags) {
    tiff += static_cast<char>(tag >> 8);
    tiff += static_cast<char>(tag & 0xFF);
    // Completes the 12-byte entry: type 3 (SHORT), count 1, then the value 1 in the first two
    // bytes of the four-byte value field, padded with zeros.
    tiff += "\0\x03\0\0\0\x01\0\x01\0\0"s;
  }
  // The offset of the next directory closes this one, high byte first; 0 means there is none, and
  // 100 is written 00 00 00 64.
  for (int shift = 24; shift >= 0; shift -= 8) tiff += static_cast<char>((next >> shift) & 0xFF);
  return Segment('\xE1', "Exif\0\0"s + tiff);
}

struct HeaderCase {
  const char* label;
  std::string jpeg;
  std::u16string left;  // what LeftInHeader says; empty: clean
  friend void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.label; }
};

class LeftInHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LeftInHeader, NamesWhatTheRunDoesNotKeep) {
  const HeaderCase& c = GetParam();
  EXPECT_EQ(core::LeftInHeader(core::ReadFrom(c.jpeg)), c.left);
}

// Several rows differ only in a detail that must change the answer. An APP2 segment passes as
// ICC_PROFILE but is reported as MPF. EXIF passes with orientation, resolution and YCbCr
// positioning tags, but not once 0x8825 is added. In thumbnail_directory the next offset 100 lies
// past the 26-byte TIFF block, so the offset alone must be enough to report it. segment_cut_short
// announces 4096 bytes and supplies only four after the length.
INSTANTIATE_TEST_SUITE_P(
    Photos, LeftInHeader,
    ::testing::Values(
        HeaderCase{"jfif_and_image", kStart + kJfif + kTables + kScan, u""},
        HeaderCase{"profile_adobe_and_orientation",
                   kStart + kJfif + Exif({0x0112, 0x011A, 0x011B, 0x0128, 0x0213}) +
                       Segment('\xE2', "ICC_PROFILE\0\x01\x01profile"s) +
                       Segment('\xEE', "Adobe\0\x64\0\0\0\0\x01"s) + kTables + kScan,
                   u""},
        HeaderCase{"fill_bytes_and_restart_interval",
                   kStart + "\xFF\xFF"s + kJfif + Segment('\xDD', "\0\x10"s) + kTables + kScan,
                   u""},
        HeaderCase{"comment", kStart + kJfif + Segment('\xFE', "made by me") + kTables + kScan,
                   u"a comment"},
        HeaderCase{"xmp",
                   kStart + Segment('\xE1', "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"s) +
                       kTables + kScan,
                   u"XMP data"},
        HeaderCase{"gps_pointer", kStart + Exif({0x0112, 0x8825}) + kTables + kScan,
                   u"EXIF data besides the orientation"},
        HeaderCase{"maker", kStart + Exif({0x010F}) + kTables + kScan,
                   u"EXIF data besides the orientation"},
        HeaderCase{"thumbnail_directory", kStart + Exif({0x0112}, 100) + kTables + kScan,
                   u"EXIF data besides the orientation"},
        HeaderCase{"jfxx", kStart + kJfif + kJfxx + kTables + kScan,
                   u"a thumbnail in a JFIF extension"},
        HeaderCase{"iptc", kStart + Segment('\xED', "Photoshop 3.0\0"s) + kTables + kScan,
                   u"Photoshop or IPTC data"},
        HeaderCase{"multi_picture", kStart + Segment('\xE2', "MPF\0MM"s) + kTables + kScan,
                   u"APP2 data"},
        HeaderCase{"no_image_data", kStart + kJfif + kTables,
                   u"a header that cannot be read to its end"},
        HeaderCase{"segment_cut_short", kStart + kJfif + "\xFF\xE1\x10\0Exif"s,
                   u"a header that cannot be read to its end"},
        HeaderCase{"no_jpeg", "\x89PNG\r\n\x1A\n"s, u"a header that cannot be read to its end"}),
    [](const auto& info) { return info.param.label; });

// The thumbnail stands where a camera put it: right after JFIF, or after
// more than a megabyte of other segments, which are skipped unread.
TEST(FindJfxx, FindsItAmongTheHeaderSegmentsWithoutReadingThemWhole) {
  // Each comment segment takes 65,004 bytes, so the loop stops after 18 of them, at 1,170,072
  // bytes.
  std::string comments;
  while (comments.size() < 1100 * 1024) comments += Segment('\xFE', std::string(65000, 'c'));
  const std::string far = kStart + kJfif + comments + kJfxx + kTables + kScan;
  std::uint64_t read = 0;
  // Wraps the plain reader and adds up the bytes each call hands back, which shows whether segment
  // bodies were skipped or fetched.
  const core::ReadAt counted = [&](std::uint64_t offset, std::size_t most, std::string& bytes) {
    const bool got = core::ReadFrom(far)(offset, most, bytes);
    read += bytes.size();
    return got;
  };
  EXPECT_EQ(core::FindJfxx(counted), core::Jfxx::found);
  // A quarter is about 292,000 bytes, less than five of the 18 comments, so a search that fetched
  // them all would fail here.
  EXPECT_LT(read, far.size() / 4);

  EXPECT_EQ(core::FindJfxx(core::ReadFrom(kStart + kJfif + kJfxx + kTables + kScan)),
            core::Jfxx::found);
  // The answer none needs a header followed as far as the image data.
  EXPECT_EQ(core::FindJfxx(core::ReadFrom(kStart + kJfif + kTables + kScan)), core::Jfxx::none);
  // "JFXX" in the image data is no segment.
  EXPECT_EQ(core::FindJfxx(core::ReadFrom(kStart + kJfif + kTables + kScan + "JFXX\0"s)),
            core::Jfxx::none);
  // The bytes end before any image data, so a thumbnail segment might still have followed: the
  // answer must be unknown, not none.
  EXPECT_EQ(core::FindJfxx(core::ReadFrom(kStart + kJfif)), core::Jfxx::unknown);
}

}  // namespace
