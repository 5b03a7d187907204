// What the tool said of a file, and why a file was left as it was, in the
// words the closing box and the rows give it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileKind.h"
#include "os/process.h"

namespace core {

// What the tool wrote of the one file it was handed, the file's name taken
// out: Velmora knows the name it handed over, so text inside a name never
// reads as the tool's own. Where a message quotes the name elsewhere than
// at its end, the name reads "FILE".
struct ToolSaid {
  std::vector<std::u16string> errors;    // its "Error:" messages, in order
  std::vector<std::u16string> warnings;  // its "Warning:" messages, "[minor]" kept
  bool out_of_memory = false;            // Perl's own "Out of memory!"
  // Its error output's other lines, in order: what its Windows launcher or
  // Perl says when exiftool itself could not start.
  std::vector<std::u16string> otherwise;
  // Its closing summary, on its standard output: how many files it
  // updated, found with nothing to change, and could not update.
  bool summed_up = false;
  int updated = 0;
  int unchanged = 0;
  int failed = 0;
};
ToolSaid ReadWhatToolSaid(const os::ProcessOutcome& outcome);

// Whether the tool's own words say it cleaned the file: it ended with
// status 0, its summary counts the one file as updated or unchanged, and
// no warning says it could not delete something. `said` is what
// ReadWhatToolSaid read of `outcome`.
bool ToolSaysCleaned(const os::ProcessOutcome& outcome, const ToolSaid& said);

// Whether the tool refused a photo for the end marker it lacks: one cut
// short in its transfer, which it cleans with the trailer kept.
bool RefusedAsCutShort(const os::ProcessOutcome& outcome, const ToolSaid& said);

// What became of one file of a run.
struct FileOutcome {
  // Not handed to the tool, for its kind: it stays as it was.
  std::optional<FileKind> kept_back;
  // Not handed to the tool: it is there, but cannot be read to tell its
  // kind.
  bool unreadable = false;
  // What the tool's run reported; not started when kept back.
  os::ProcessOutcome process;
  // What the tool said in it (ReadWhatToolSaid of `process`).
  ToolSaid said;
  // What the tool left in a JPEG's header that the run does not keep
  // (see LeftInHeader); empty when nothing.
  std::u16string left_in_header;
  // The tool says it cleaned a JPEG, but the file is no longer where it
  // was to be read again (it, or a folder on its way, moved meanwhile).
  bool not_read_again = false;
  // The tool says it cleaned the file and, for a JPEG, its header holds
  // nothing else: the only outcome that counts as cleaned.
  bool cleaned = false;
};

// Why a file was left as it was, said of one file and of several, in plain
// words where the cause is known, else in the tool's own.
struct LeftReason {
  std::u16string one;
  std::u16string many;
  std::u16string words;         // the tool's own, where they are known
  bool in_tools_words = false;  // `one` and `many` quote `words`: no cause is known
  // The same reason, whatever words the tool had for it.
  friend bool operator==(const LeftReason& a, const LeftReason& b) {
    return a.one == b.one && a.many == b.many;
  }
};
LeftReason ReasonLeft(const FileOutcome& outcome);

// What a row left as it was says of itself: the reason, and the tool's
// own words where they are not the reason already.
std::u16string RowNote(const LeftReason& reason);

// The text with what would show as nothing or as something else (control
// and direction characters, unusual spaces, bytes of a name that are not
// UTF-8, blanks at the end) written out as code, as the rows write them:
// "\u000A" for a line feed, "\xE9" for such a byte.
std::u16string WrittenOut(std::u16string_view text);

}  // namespace core
