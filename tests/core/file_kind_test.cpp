// Which files go to the tool: by their first bytes, on every system.
#include <gtest/gtest.h>

#include <string>

#include "core/FileKind.h"

namespace {

using core::FileKind;
using namespace std::string_literals;

// Checks two decisions: which kind core::KindOf gives a file from its first bytes and its name,
// and whether core::IsHandedOver accepts that kind. Each KindCase row becomes a test of its own,
// so covering another format means adding a row. Where a row's signature and file name disagree,
// the signature is expected to win. The name matters where formats share the same start, as a
// plain TIFF and a NEF do. The second decision is tested on the kinds alone, without any bytes.
struct KindCase {
  const char* label;
  std::string start;
  std::u16string name;
  FileKind kind;
  // GoogleTest finds this through argument-dependent lookup and shows the label with a failing
  // case; without it the struct would be printed as raw bytes.
  friend void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }
};

class KindOf : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindOf, IsReadFromTheContent) {
  const KindCase& c = GetParam();
  // The same start II*\0\x08 must give tiff for scan.tif and raw for photo.dng, while a JPEG start
  // stays jpeg even as a.png.
  EXPECT_EQ(core::KindOf(c.start, c.name), c.kind);
}

// Two MPEG transport packets of 188 bytes, each behind a time stamp of
// `stamp` bytes, as a camcorder writes them (AVCHD: 4).
std::string TransportStream(std::size_t stamp) {
  // A stamp of 4 makes packets of 192 bytes and a string of 384; without a stamp they are 188 and
  // 376.
  const std::size_t packet = stamp + 188;
  std::string bytes(2 * packet, '\0');
  // The sync byte 0x47 opens each packet behind its stamp: offsets 4 and 196 for a stamp of 4, 0
  // and 188 for none. All other bytes are zero, so only these two and their distance mark the
  // stream.
  bytes[stamp] = bytes[packet + stamp] = '\x47';
  return bytes;
}

// The s suffix keeps the zero bytes inside a literal; a plain C string would end at the first.
// Some literals are split because an escape takes in the digits after it: "\x18ftyp" would read
// the f as a third hex digit, and "\0" before "3gp4" would become "\03". ISO media files are told
// apart by the brand at offset 8, such as heic, crx or isom. "CR" at offset 8 makes a TIFF start
// raw even when it is named a.tif. Labels become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, KindOf,
    ::testing::Values(
        KindCase{"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, u"a.jpg", FileKind::jpeg},
        KindCase{"jpeg_named_png",
                 "\xFF\xD8\xFF\xE1\0\x10"
                 "Exif\0\0"s,
                 u"a.png", FileKind::jpeg},
        KindCase{"png_named_jpg", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, u"IMG_0001.JPG", FileKind::png},
        KindCase{"gif87", "GIF87a\x20\0"s, u"a.gif", FileKind::gif},
        KindCase{"gif89", "GIF89a\x20\0"s, u"a", FileKind::gif},
        KindCase{"webp", "RIFF\x24\0\0\0WEBPVP8 "s, u"a.webp", FileKind::webp},
        KindCase{"heic",
                 "\0\0\0\x18"
                 "ftypheic\0\0\0\0mif1heic"s,
                 u"a.heic", FileKind::heif},
        KindCase{"heif_by_mif1",
                 "\0\0\0\x18"
                 "ftypmif1\0\0\0\0mif1heic"s,
                 u"a.heif", FileKind::heif},
        KindCase{"avif",
                 "\0\0\0\x1C"
                 "ftypavif\0\0\0\0avifmif1"s,
                 u"a.avif", FileKind::heif},
        KindCase{"cr3",
                 "\0\0\0\x18"
                 "ftypcrx \0\0\0\x01"
                 "crx isom"s,
                 u"IMG.CR3", FileKind::raw},
        KindCase{"mp4",
                 "\0\0\0\x20"
                 "ftypisom\0\0\x02\0isomiso2"s,
                 u"a.mp4", FileKind::video},
        KindCase{"mov",
                 "\0\0\0\x14"
                 "ftypqt  \0\0\x02\0qt  "s,
                 u"a.mov", FileKind::video},
        KindCase{"3gp",
                 "\0\0\0\x14"
                 "ftyp3gp4\0\0\x02\0"
                 "3gp4"s,
                 u"a.3gp", FileKind::video},
        KindCase{"old_quicktime", "\0\0\0\x08wide\0\0\0\0mdat"s, u"a.mov", FileKind::video},
        KindCase{"avi",
                 "RIFF\x24\0\0\0"
                 "AVI LIST"s,
                 u"a.avi", FileKind::video},
        KindCase{"wav_is_other", "RIFF\x24\0\0\0WAVEfmt "s, u"a.wav", FileKind::other},
        KindCase{"matroska", "\x1A\x45\xDF\xA3\x9F"s, u"a.mkv", FileKind::video},
        KindCase{"mpeg_program", "\0\0\x01\xBA\x44"s, u"a.mpg", FileKind::video},
        KindCase{"avchd", TransportStream(4), u"00000.MTS", FileKind::video},
        KindCase{"transport_stream", TransportStream(0), u"a.ts", FileKind::video},
        KindCase{"pdf", "%PDF-1.7\n"s, u"a.pdf", FileKind::pdf},
        KindCase{"tiff", "II*\0\x08\0\0\0"s, u"scan.tif", FileKind::tiff},
        KindCase{"tiff_big_endian", "MM\0*\0\0\0\x08"s, u"scan.tiff", FileKind::tiff},
        KindCase{"cr2",
                 "II*\0\x10\0\0\0"
                 "CR\x02\0"s,
                 u"IMG.CR2", FileKind::raw},
        KindCase{"cr2_named_tif",
                 "II*\0\x10\0\0\0"
                 "CR\x02\0"s,
                 u"a.tif", FileKind::raw},
        KindCase{"nef", "MM\0*\0\0\0\x08"s, u"DSC_0001.NEF", FileKind::raw},
        KindCase{"dng_lower_case", "II*\0\x08\0\0\0"s, u"photo.dng", FileKind::raw},
        KindCase{"orf", "IIRO\x08\0\0\0"s, u"P1.ORF", FileKind::raw},
        KindCase{"rw2", "IIU\0\x08\0\0\0"s, u"P1.RW2", FileKind::raw},
        KindCase{"raf", "FUJIFILMCCD-RAW 0201"s, u"DSCF.RAF", FileKind::raw},
        KindCase{"mrw", "\0MRM\0\0"s, u"PIC.MRW", FileKind::raw},
        KindCase{"x3f", "FOVb\0\0"s, u"a.X3F", FileKind::raw},
        KindCase{"crw", "II\x1A\0\0\0HEAPCCDR"s, u"a.CRW", FileKind::raw},
        KindCase{"text_named_jpg", "hello\n"s, u"a.jpg", FileKind::other},
        KindCase{"truncated_png", "\x89PN"s, u"a.png", FileKind::other},
        KindCase{"empty", ""s, u"a.jpg", FileKind::empty}),
    [](const auto& info) { return info.param.label; });

// Between them the two lists hold every kind that the table above expects. A new kind belongs in
// one of them, or its handling goes untested.
TEST(IsHandedOver, OnlyTheKindsTheToolCleansWhole) {
  for (const FileKind kind :
       {FileKind::jpeg, FileKind::png, FileKind::gif, FileKind::webp, FileKind::heif}) {
    // The cast prints the kind as a number, so a failure inside the loop tells which one it was.
    EXPECT_TRUE(core::IsHandedOver(kind)) << static_cast<int>(kind);
  }
  for (const FileKind kind : {FileKind::raw, FileKind::tiff, FileKind::pdf, FileKind::video,
                              FileKind::empty, FileKind::other}) {
    EXPECT_FALSE(core::IsHandedOver(kind)) << static_cast<int>(kind);
  }
}

}  // namespace
