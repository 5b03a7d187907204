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

// What became of one file of a run; exactly one holds.
enum class FileState {
  // The tool says it cleaned the file and, for a JPEG, its header holds
  // nothing else: the only state that counts as cleaned.
  cleaned,
  // Not handed to the tool, for its kind (`kind`): it stays as it was.
  kept_back,
  // Not handed to the tool: it is there, but cannot be read to tell its
  // kind.
  unreadable,
  // Nothing was at its name by its turn.
  gone,
  // The tool was not started for it: `process.end` says why.
  not_handed_over,
  // The tool ran and did not say it cleaned it, or the run ended before it
  // could (Velmora was closed): `process` and `said` say how.
  left_by_tool,
  // The tool says it cleaned a JPEG, but the file is no longer where it
  // was to be read again (it, or a folder on its way, moved meanwhile).
  not_read_again,
  // The tool says it cleaned a JPEG, whose header still holds what
  // `left_in_header` names (see LeftInHeader).
  left_in_header,
};

// What became of one file of a run, and what is known of why.
struct FileOutcome {
  FileState state = FileState::not_handed_over;
  FileKind kind = FileKind::other;  // by its first bytes, where they were read
  os::ProcessOutcome process;       // the tool's last run for it
  ToolSaid said;                    // what the tool said in it
  std::u16string left_in_header;
  bool cleaned() const { return state == FileState::cleaned; }
};

// Why a file was left as it was: one value for each thing its owner reads.
enum class LeftCause {
  raw_photo,
  tiff_image,
  pdf,
  video,
  empty_file,
  kind_not_cleaned,
  unreadable,
  velmora_closed,
  locked_elsewhere,
  gone,
  not_a_file,
  unnameable,
  not_started,
  out_of_memory,
  tool_stopped,
  named_as_another_kind,
  damaged,
  folder_not_writable,
  leftover_temporary_file,
  kind_tool_cannot_write,
  launcher_without_its_files,
  launcher_files_broken,
  in_tools_words,  // no cause is known: `detail` is what the tool said
  exit_status,     // `detail` is the status
  not_stripped_whole,
  not_read_again,
  left_in_header,  // `detail` is what was left
  not_said_cleaned,
};

// Why a file was left as it was, said of one file and of several, in plain
// words where the cause is known, else in the tool's own.
struct LeftReason {
  LeftCause cause = LeftCause::not_said_cleaned;
  std::u16string detail;  // what the words of `cause` quote, where they quote anything
  std::u16string words;   // the tool's own, where they are known
  std::u16string one;
  std::u16string many;
  // The same reason, whatever words the tool had for it.
  friend bool operator==(const LeftReason& a, const LeftReason& b) {
    return a.cause == b.cause && a.detail == b.detail;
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
