// What kind of file a file is, by its first bytes, as file(1) tells it:
// which kinds the tool is handed, and why every other kind is not.
#pragma once

#include <cstddef>
#include <string_view>

namespace core {

enum class FileKind {
  jpeg,
  png,
  gif,
  webp,
  heif,  // HEIC, HEIF and AVIF stills
  raw,   // a camera's RAW photo
  tiff,
  pdf,
  video,  // and sound: QuickTime, MP4 and its kin, AVI, Matroska, MPEG
  empty,
  other,
};

// How many first bytes KindOf looks at: enough for two MPEG transport
// packets.
inline constexpr std::size_t kKindBytes = 256;

// The kind of a file that begins with `start` (its first kKindBytes
// bytes, fewer for a shorter file). The content decides: a PNG named .jpg
// is a PNG. The name only tells a RAW photo from a TIFF image, which a
// RAW photo of most makes is inside, where the content alone cannot.
FileKind KindOf(std::string_view start, std::u16string_view name);

// The kinds exiftool cleans whole and leaves intact: their metadata sits in
// parts of their own, which it drops without touching the image. Every
// other kind stays as it was: in a RAW photo or a TIFF image exiftool
// cannot delete the camera's data from the image's own directory (and it
// has damaged RAW photos it rewrote), in a PDF it appends an update that
// can be undone, and a video keeps its dates in its tracks.
bool IsHandedOver(FileKind kind);

}  // namespace core
