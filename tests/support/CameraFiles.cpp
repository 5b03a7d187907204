/*
 * Builds a sample folder and judges files taken from it. WriteCameraFolder makes each kind in
 * turn: JPEG through WritePhotoWithMetadata, other images through ImageMagick and then exiftool,
 * PDF and MP4 assembled byte by byte. Some entries are copies of earlier ones under another name,
 * so the order of the steps matters. HasPersonalTags and DecodedPixels then look at a file through
 * the same two tools.
 */
#include "tests/support/CameraFiles.h"

#include <filesystem>
#include <fstream>

#include "tests/support/RealTool.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace testing_support {
namespace {

// A full path, because RunProgram starts its first word as given, without a search of PATH.
constexpr const char* kConvert = "/usr/bin/convert";

// The first option keeps exiftool from leaving a backup copy beside each file, which would add
// unlisted files to the folder.
const std::vector<std::string> kPersonal = {
    "-overwrite_original",    "-q",
    "-Artist=Test Author",    "-Make=TestCam",
    "-SerialNumber=SN123456", "-DateTimeOriginal=2026:07:14 10:00:00",
    "-GPSLatitude=48.8584",   "-GPSLatitudeRef=N",
    "-XMP:Title=A test photo"};

// The stream is a temporary, so it is flushed and closed before the path is returned.
std::string WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(P(path).parent_path());
  std::ofstream(P(path), std::ios::binary) << bytes;
  return path;
}

// RunProgram does not report an exit status, so a file that exists and is not empty is the sign of
// success. Existence is tested first because file_size throws on a missing file.
bool Made(const std::string& path) { return fs::exists(P(path)) && fs::file_size(P(path)) > 0; }

// An image of `format` made by ImageMagick, with personal data added by
// exiftool; false where ImageMagick cannot write that format here.
bool WriteImage(const std::string& path, const std::string& format) {
  // The "format:" prefix picks the encoder, whatever the extension of the path says.
  RunProgram({kConvert, "-size", "48x32", "gradient:red-blue", format + ":" + path});
  if (!Made(path)) return false;
  std::vector<std::string> args = kPersonal;
  // This replaces the whole list, since GIF has no place for the EXIF tags in it.
  if (format == "GIF") args = {"-overwrite_original", "-q", "-Comment=made by me", "-XMP:Title=A"};
  args.push_back(path);
  RunRealExiftool(args);
  return true;
}

// A PDF of one empty page whose document information names its author.
std::string Pdf() {
  // Object numbers are positions in this array plus one. References such as "3 0 R", and /Root and
  // /Info in the trailer, depend on this order.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Author (Test Author) /Title (Private notes) /CreationDate (D:20260714100000) >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // Taken before the object is appended, so it points at the object's number; the first is 9,
    // the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // Five entries: the free entry 0 and the four objects. Another object means changing this count
  // and /Size in the trailer.
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    const std::string digits = std::to_string(offset);
    // Each entry must be exactly 20 bytes: offset 9 becomes "0000000009", and the rest adds ten
    // more.
    pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return pdf;
}

// An MP4 box: its size, its type, its body.
std::string Box(const std::string& type, const std::string& body) {
  // The size counts its own four bytes and the type's four. The 100-byte movie header below gives
  // 108, written high byte first as 00 00 00 6C.
  const std::size_t size = 8 + body.size();
  std::string box;
  for (int shift = 24; shift >= 0; shift -= 8) box += static_cast<char>((size >> shift) & 0xFF);
  return box + type + body;
}

// An MP4 with no media, but a movie header that holds when it was made.
std::string Mp4() {
  // The s suffix keeps the zero bytes; a plain literal would end at the first one.
  std::string header = "\0\0\0\0"s;               // version and flags
  header += "\xE6\x3C\x5B\x40\xE6\x3C\x5B\x40"s;  // made and changed, seconds since 1904
  header += "\0\0\x03\xE8\0\0\0\0"s;              // time scale, duration
  // Rate 1.0 in 16.16 fixed point, volume 1.0 in 8.8, then ten reserved bytes.
  header += "\0\x01\0\0\x01\0"s + std::string(10, '\0');
  header += "\0\x01\0\0"s + std::string(12, '\0') + "\0\x01\0\0"s + std::string(12, '\0') +
            "\x40\0\0\0"s;  // the matrix
  header += std::string(24, '\0') + "\0\0\0\x02"s;
  return Box("ftyp", "isom\0\0\x02\0isomiso2mp41"s) + Box("moov", Box("mvhd", header));
}

}  // namespace

std::vector<CameraFile> WriteCameraFolder(const std::string& folder) {
  fs::create_directories(P(folder));
  const auto at = [&folder](const std::string& name) { return folder + kSeparator + name; };
  std::vector<CameraFile> files;
  const std::string jpeg = at("DCIM/IMG_0001.JPG");
  // Made before the first photo, because an output stream does not create missing folders.
  fs::create_directories(P(at("DCIM")));
  WritePhotoWithMetadata(jpeg, 64, 48);
  files.push_back({jpeg, "", true});
  const std::string jpeg_as_png = at("DCIM/looks_like.png");
  fs::copy_file(P(jpeg), P(jpeg_as_png));
  // Handed over by its content, refused by exiftool for its name.
  const std::string misnamed = "photo whose name says another kind than it is";
  files.push_back({jpeg_as_png, misnamed, true});
  // GIF, WEBP and HEIC may drop out of the list, but the PNG is copied below, and copy_file throws
  // when its source is missing.
  for (const auto& [name, format] : {std::pair{"DCIM/IMG_0002.PNG"s, "PNG"s},
                                     {"DCIM/anim.gif"s, "GIF"s},
                                     {"DCIM/IMG_0003.WEBP"s, "WEBP"s},
                                     {"DCIM/IMG_0004.HEIC"s, "HEIC"s}}) {
    if (WriteImage(at(name), format)) files.push_back({at(name), "", true});
  }
  const std::string png_as_jpg = at("DCIM/really_a_png.jpg");
  fs::copy_file(P(at("DCIM/IMG_0002.PNG")), P(png_as_jpg));
  files.push_back({png_as_jpg, misnamed, true});
  if (WriteImage(at("DCIM/scan.tif"), "TIFF")) files.push_back({at("DCIM/scan.tif"), "TIFF image"});
  // A RAW photo of the many makes whose RAW is TIFF inside.
  const std::string raw = at("DCIM/DSC_0005.NEF");
  // The bytes are the same as the TIFF's, so the two expected reasons differ by name alone.
  fs::copy_file(P(at("DCIM/scan.tif")), P(raw));
  files.push_back({raw, "RAW photo"});
  files.push_back({WriteBytes(at("notes/trip.pdf"), Pdf()), "PDF"});
  files.push_back({WriteBytes(at("DCIM/MVI_0006.MP4"), Mp4()), "video"});
  files.push_back({WriteBytes(at("notes/todo.txt"), "call the bank\n"), "file of a kind"});
  return files;
}

// "[0]" takes the first frame of an animation. The result is raw RGBA without a header, so width
// and height are not part of what is compared.
std::string DecodedPixels(const std::string& path) {
  return RunProgram({kConvert, path + "[0]", "rgba:-"});
}

// Looks for parts of tag names, case-sensitively, and ignores values: "GPS" matches any key that
// contains it.
bool HasPersonalTags(const std::string& path) {
  for (const auto& [tag, value] : ReadTags(path)) {
    for (const char* personal : {"Artist", "Author", "Make", "Serial", "DateTimeOriginal",
                                 "CreateDate", "GPS", "Title", "Comment"}) {
      if (tag.find(personal) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace testing_support
