// The trees of small files the benchmarks list, on either system.
#pragma once

#include <filesystem>

namespace bench {

// A small file.
void Touch(const std::filesystem::path& path);

// A small JPEG with nothing in its header but its JFIF segment: a photo a
// run hands over and, when the tool says so, counts as cleaned.
void TouchPhoto(const std::filesystem::path& path);

// `folders` folders of `files_per_folder` small files each under `root`.
void MakeTree(const std::filesystem::path& root, int folders, int files_per_folder);

// Lets the write-back of new files finish before anything is timed (on
// POSIX; Windows has no call for the whole system's).
void SettleWrites();

}  // namespace bench
