// Under Wine, what only the Unix side can do for a Windows test.
#pragma once

#include <filesystem>

namespace testing_support {

// Renames the folder `original` to "original.moved" and puts a Unix
// symbolic link to `replacement` in its place, as another program on the
// machine could. Wine makes no symbolic links of its own
// (CreateSymbolicLinkW does nothing there): the swap is asked of the helper
// the test wrapper runs on the Unix side (tests/win32/link-swapper.sh),
// which says when it is done. False when not under Wine.
bool SwapFromTheUnixSide(const std::filesystem::path& original,
                         const std::filesystem::path& replacement);

}  // namespace testing_support
