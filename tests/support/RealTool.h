// The real exiftool, for the end-to-end tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testing_support {

// Where the real exiftool is installed (searched on PATH); empty when absent.
std::string RealExiftool();

// What a photo carries besides its personal metadata.
struct PhotoLook {
  int orientation = 0;  // the EXIF Orientation value; 0: none
  bool icc_profile = false;
};

// Writes a photo with EXIF (with a thumbnail and GPS), XMP, IPTC and a
// comment into `path`, and the look asked for, using the real exiftool.
// Returns the photo's bytes as written.
std::string WritePhotoWithMetadata(const std::string& path, int width, int height,
                                   PhotoLook look = {});

// Runs the real exiftool with `args` (its own name not included), and
// `input` on its standard input, and returns what it wrote to its standard
// output.
std::string RunRealExiftool(const std::vector<std::string>& args, const std::string& input = "");

// Runs the program `words[0]` (a full path) with the rest of `words`, and
// `input` on its standard input; returns what it wrote to its standard
// output.
std::string RunProgram(std::vector<std::string> words, const std::string& input = "");

// Every tag exiftool reads in the file, as "Group:Tag" -> value (numbers
// as numbers), the file system's own tags left out.
std::map<std::string, std::string> ReadTags(const std::string& path);

}  // namespace testing_support
