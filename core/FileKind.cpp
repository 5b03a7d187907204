#include "core/FileKind.h"

#include <algorithm>
#include <array>
#include <string>

namespace core {
namespace {

using namespace std::string_view_literals;

bool At(std::string_view start, std::size_t at, std::string_view bytes) {
  return start.size() >= at + bytes.size() && start.substr(at, bytes.size()) == bytes;
}

// The name's extension in lower case, ASCII only; empty for none.
std::string Extension(std::u16string_view name) {
  const std::size_t dot = name.rfind(u'.');
  const std::size_t separator = name.find_last_of(u"/\\");
  if (dot == std::u16string_view::npos ||
      (separator != std::u16string_view::npos && separator > dot)) {
    return {};
  }
  std::string extension;
  for (const char16_t c : name.substr(dot + 1)) {
    if (c >= 0x80) return {};
    extension += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
  }
  return extension;
}

// The RAW formats that are TIFF inside, by the names cameras give them.
bool NamedAsTiffBasedRaw(std::u16string_view name) {
  static constexpr std::array<std::string_view, 20> kRaw = {
      "3fr", "arw", "cr2", "dcr", "dng", "erf", "fff", "iiq", "k25", "kdc",
      "mef", "mos", "nef", "nrw", "pef", "raw", "rwl", "sr2", "srf", "srw"};
  const std::string extension = Extension(name);
  return std::find(kRaw.begin(), kRaw.end(), extension) != kRaw.end();
}

// An ISO base media file (MP4, QuickTime, HEIF, CR3) by its first box, the
// file type and its major brand.
FileKind IsoMediaKind(std::string_view brand) {
  static constexpr std::array<std::string_view, 6> kStills = {"heic", "heix", "heim",
                                                              "heis", "mif1", "avif"};
  if (std::find(kStills.begin(), kStills.end(), brand) != kStills.end()) return FileKind::heif;
  if (brand == "crx ") return FileKind::raw;  // Canon's CR3
  return FileKind::video;
}

// MPEG transport packets, 188 bytes apart, as camcorders (AVCHD) write
// them: from the start, or each behind a 4-byte time stamp.
bool IsTransportStream(std::string_view start) {
  const auto sync = [&](std::size_t at) { return start.size() > at && start[at] == '\x47'; };
  return (sync(0) && sync(188)) || (sync(4) && sync(196));
}

}  // namespace

FileKind KindOf(std::string_view start, std::u16string_view name) {
  if (start.empty()) return FileKind::empty;
  if (At(start, 0, "\xFF\xD8\xFF")) return FileKind::jpeg;
  if (At(start, 0, "\x89PNG\r\n\x1A\n")) return FileKind::png;
  if (At(start, 0, "GIF87a") || At(start, 0, "GIF89a")) return FileKind::gif;
  if (At(start, 0, "RIFF")) {
    if (At(start, 8, "WEBP")) return FileKind::webp;
    if (At(start, 8, "AVI ")) return FileKind::video;
    return FileKind::other;
  }
  if (At(start, 4, "ftyp") && start.size() >= 12) return IsoMediaKind(start.substr(8, 4));
  // QuickTime files older than the file type box begin with another box.
  for (const std::string_view box : {"moov"sv, "mdat"sv, "wide"sv, "free"sv, "skip"sv, "pnot"sv}) {
    if (At(start, 4, box)) return FileKind::video;
  }
  if (At(start, 0, "%PDF-")) return FileKind::pdf;
  // RAW photos of their own structure: Olympus, Panasonic, Fujifilm,
  // Minolta, Sigma, Canon's CRW.
  for (const std::string_view magic :
       {"IIRO"sv, "IIRS"sv, "MMOR"sv, "IIU\0"sv, "FUJIFILMCCD-RAW"sv, "\0MRM"sv, "FOVb"sv}) {
    if (At(start, 0, magic)) return FileKind::raw;
  }
  if (At(start, 0, "II\x1A\0\0\0HEAPCCDR"sv)) return FileKind::raw;
  if (At(start, 0, "II*\0"sv) || At(start, 0, "MM\0*"sv) || At(start, 0, "II+\0"sv) ||
      At(start, 0, "MM\0+"sv)) {
    // Canon's CR2 says what it is; most RAW photos are TIFF inside and say
    // so only by their names.
    return At(start, 8, "CR") || NamedAsTiffBasedRaw(name) ? FileKind::raw : FileKind::tiff;
  }
  if (At(start, 0, "\x1A\x45\xDF\xA3") || At(start, 0, "\0\0\x01\xBA"sv) ||
      At(start, 0, "\0\0\x01\xB3"sv) || At(start, 0, "FLV\x01") ||
      At(start, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11") || IsTransportStream(start)) {
    return FileKind::video;  // Matroska, MPEG, Flash, Windows Media, AVCHD
  }
  return FileKind::other;
}

bool IsHandedOver(FileKind kind) {
  switch (kind) {
    case FileKind::jpeg:
    case FileKind::png:
    case FileKind::gif:
    case FileKind::webp:
    case FileKind::heif:
      return true;
    case FileKind::raw:
    case FileKind::tiff:
    case FileKind::pdf:
    case FileKind::video:
    case FileKind::empty:
    case FileKind::other:
      return false;
  }
  return false;
}

}  // namespace core
