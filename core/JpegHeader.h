// The segments in front of a JPEG's image data, read the way a file is
// read where it stands: a segment's head at a time, what lies between
// skipped, so a thumbnail behind megabytes of other segments is found
// without reading the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

// Reads up to `most` bytes from `offset` into `bytes`, fewer at the end;
// false when the read fails.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t most, std::string& bytes)>;

// ReadAt over bytes held in memory, for photos made in memory and tests.
ReadAt ReadFrom(std::string_view bytes);

// How far the header is read at most: a header larger than any camera
// writes (its EXIF block is under 64 KiB, a colour profile a few of them)
// is not read to its end.
inline constexpr std::uint64_t kMostHeaderRead = std::uint64_t{64} << 20;

enum class Jfxx {
  found,    // a JFXX segment (a thumbnail in a JFIF extension)
  none,     // the header was read to the image data and has none
  unknown,  // no JPEG, or a header that could not be read to its end
};
Jfxx FindJfxx(const ReadAt& read);

// What a JPEG stripped by the run still holds in its header beyond what
// the run keeps, in plain words ("a comment", "XMP data", ...); empty when
// it holds nothing else. Kept: the JFIF segment, the colour profile, the
// Adobe segment (how its colours are coded), and an EXIF block holding one
// directory of the orientation and the resolution alone, as exiftool
// writes it when it copies the orientation back (Orientation,
// XResolution, YResolution, ResolutionUnit, YCbCrPositioning). A header
// that cannot be read to the image data is not taken as clean either.
std::u16string LeftInHeader(const ReadAt& read);

}  // namespace core
