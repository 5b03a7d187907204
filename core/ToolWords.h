// The tool's words: what the tool is told for one file, in every form it
// is handed.
#pragma once

#include <cstddef>
#include <string_view>

#include "os/folders.h"
#include "os/process.h"

namespace core {

// The tool's words for one file, the file's path to follow: strip all
// metadata but the JFIF group, then copy back from the original the two
// tags a photo needs to look right (its colour profile and its
// orientation), and overwrite the file. Written here alone: every form
// the tool is handed is made from these.
inline constexpr std::u16string_view kToolWords[] = {
    u"exiftool.exe", u"-all=",        u"--jfif:all",         u"-tagsfromfile", u"@",
    u"-icc_profile", u"-orientation", u"-overwrite_original"};

namespace detail {
constexpr std::size_t PrefixLength() {
  std::size_t length = 1;  // the opening quote of the path
  for (const std::u16string_view word : kToolWords) length += word.size() + 1;
  return length;
}
struct PrefixText {
  char16_t text[PrefixLength()] = {};
  constexpr PrefixText() {
    std::size_t at = 0;
    for (const std::u16string_view word : kToolWords) {
      for (const char16_t c : word) text[at++] = c;
      text[at++] = u' ';
    }
    text[at] = u'"';
  }
};
inline constexpr PrefixText kPrefix;
}  // namespace detail

// The fixed start of the tool's command line as one text, as Windows hands
// it over: the words, each followed by a blank, then the opening quote of
// the path.
inline constexpr std::u16string_view ToolCommandPrefix(detail::kPrefix.text,
                                                       detail::PrefixLength());

// The tool's command line for one file, as an argument vector, with the
// route by which its input takes the file where the command line cannot
// carry it (Windows, beyond ASCII): the tool reads its input as an argument
// file ("-@ -"), told first to read file names in it as UTF-8 ("-charset
// filename=utf8", which must come before "-@"). A relative path that
// starts with "-" would be read by the tool as an option, so it is handed
// over as "./-name" (".\-name" on Windows); every other path goes
// unchanged. The file is taken to be the one the path names below its own
// folder, which the user named; in a folder run the user named the listed
// folder, `named` characters long, open already as `root` when given. The
// tool is then started only for a regular file, reached as the listing saw
// it (see os::RunAndWaitProcess).
os::CommandLine ToolCommandLine(std::u16string_view path);
os::CommandLine ToolCommandLine(std::u16string_view path, std::size_t named,
                                const os::NamedFolder* root = nullptr);

// The same command for a photo with a JFXX segment (a thumbnail in a JFIF
// extension), which exiftool files under the JFIF group that the command
// keeps and cannot delete apart: the JFIF group goes whole, JFXX with
// it, and JFIF's own values (its units and densities) are copied back from
// the original, as the colour profile and the orientation are (exiftool
// writes the JFIF segment it makes as version 1.02).
os::CommandLine WithoutJfxx(os::CommandLine command);

// The same command with "--trailer:all" after "-all=", for a photo cut
// short in its transfer (see RefusedAsCutShort): what follows the photo's
// end (nothing, in one cut short) is kept, all else as before.
os::CommandLine WithTrailerKept(os::CommandLine command);

}  // namespace core
