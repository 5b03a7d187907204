/*
 * Reads what one run of the tool printed and how it ended, and turns that into either a verdict
 * that the file is clean or a reason, in words, why it was left. ReadWhatToolSaid sorts both
 * output streams into a ToolSaid; ToolSaysCleaned and RefusedAsCutShort judge it beside the
 * process outcome. For a file left as it was, ReasonLeft picks a LeftCause from the file's state,
 * going into the tool's own words only where the tool had started, and Words supplies the text for
 * one file and for several. RowNote then makes a row's note of that reason. The functions keep no
 * state between calls.
 */
#include "core/Reasons.h"

#include <algorithm>
#include <charconv>

#include "core/SizeText.h"
#include "os/utf8.h"

namespace core {
namespace {

using namespace std::string_view_literals;

// Stands in the tool's output where it quoted the file's name: a NUL byte,
// which no name and none of the tool's messages hold.
constexpr char kName = '\0';

// The output with every quote of `name` replaced by kName.
std::string WithoutName(std::string_view output, std::string_view name) {
  std::string text;
  text.reserve(output.size());
  std::size_t at = 0;
  // An empty name would be found at every position without moving `at` on, so the loop would never
  // end; such output is copied whole below.
  while (!name.empty() && at < output.size()) {
    const std::size_t found = output.find(name, at);
    if (found == std::string_view::npos) break;
    text.append(output.substr(at, found - at));
    text += kName;
    // The search goes on behind the quote, so quotes never overlap. With the name "a.jpg", "Error:
    // x - a.jpg" becomes "Error: x - " and one NUL.
    at = found + name.size();
  }
  text.append(output.substr(std::min(at, output.size())));
  return text;
}

// A message as the rows show text: its name read "FILE".
std::u16string Message(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    if (c == kName) {
      text += "FILE";
    } else {
      text += c;
    }
  }
  return os::DecodeFileName(text);
}

// Calls `line` with each line of `text`, line end and carriage return off.
template <typename Line>
void EachLine(std::string_view text, Line line) {
  while (!text.empty()) {
    // Without a further line end, find gives npos and the minimum makes it the rest of the text,
    // so a last line that was never ended is still passed on.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view one = text.substr(0, end);
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    line(one);
    // The line end goes too, clamped for a last line without one. "a\r\n\nb" gives "a", an empty
    // line and "b"; a text that ends in a line end gives no extra empty line after it.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// A summary line ("    1 image files updated"): its count, where it is
// one that ends in `what`.
std::optional<int> Counted(std::string_view line, std::string_view what) {
  // from_chars skips no blanks itself, so they go first. A line that is empty or all blanks
  // becomes empty here and then fails as a number.
  line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  int count = 0;
  const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), count);
  if (error != std::errc() || rest == line.data()) return std::nullopt;
  const std::string_view words(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
  // The rest must match to the last character, its leading space included: "    1 image files
  // updated" leaves " image files updated" and counts 1, while the same line with anything behind
  // it is no summary line.
  if (words != what) return std::nullopt;
  return count;
}

// Matches part of a message, in exactly the case given; one message holding the words is enough.
bool HasWords(const std::vector<std::u16string>& messages, std::u16string_view words) {
  return std::any_of(messages.begin(), messages.end(), [&](const std::u16string& message) {
    return message.find(words) != std::u16string::npos;
  });
}

// exiftool's warning that it left a group in place it was asked to delete
// ("[minor] Can't delete IFD0 from CR2").
constexpr std::u16string_view kCannotDelete = u"Can't delete";

// Shared by the table below and RefusedAsCutShort, so that the reason shown and that test look for
// the same words.
constexpr std::u16string_view kNoEndMarker = u"JPEG EOI marker not found";

// The causes known by the tool's words, first match wins.
struct KnownCause {
  std::u16string_view words;
  LeftCause cause;
};
// LeftByTool looks for these as parts of the last error message, after WrittenOut has gone over
// it. An entry therefore has to be text that WrittenOut leaves alone, and an entry whose words can
// appear together with another's must stand before it if it is to win.
constexpr KnownCause kKnownCauses[] = {
    // exiftool writes a file only where its name's extension says its kind
    // ("Not a valid JPG (looks more like a PNG)"): before the damaged ones.
    {u"(looks more like a", LeftCause::named_as_another_kind},
    {kNoEndMarker, LeftCause::damaged},
    {u"Corrupted JPEG image", LeftCause::damaged},
    {u"File format error", LeftCause::damaged},
    {u"Not a valid JPG", LeftCause::damaged},
    {u"Error creating file", LeftCause::folder_not_writable},
    {u"Temporary file already exists", LeftCause::leftover_temporary_file},
    {u"files is not yet supported", LeftCause::kind_tool_cannot_write},
    {u"Unknown file type", LeftCause::kind_tool_cannot_write},
};

struct OneAndMany {
  std::u16string one;
  std::u16string many;
};

// The words for a cause, of one file and of several; `detail` as the
// cause says.
OneAndMany Words(LeftCause cause, const std::u16string& detail) {
  // `detail` is used by three causes only: in_tools_words (the tool's message), exit_status (the
  // number) and left_in_header (what stayed). A cause without a case here would end at the empty
  // texts below and leave a blank reason in the row and the closing box, so a new LeftCause needs
  // its own.
  switch (cause) {
    case LeftCause::raw_photo:
      return {
          u"RAW photo: exiftool cannot strip a RAW photo whole and can damage it; export a "
          u"JPEG from it and clean that",
          u"RAW photos: exiftool cannot strip RAW photos whole and can damage them; export "
          u"JPEGs from them and clean those"};
    case LeftCause::tiff_image:
      return {
          u"TIFF image: exiftool cannot strip the camera's data from a TIFF image; save it as "
          u"PNG or JPEG and clean that",
          u"TIFF images: exiftool cannot strip the camera's data from TIFF images; save them "
          u"as PNG or JPEG and clean those"};
    case LeftCause::pdf:
      return {
          u"PDF: exiftool's changes to a PDF can be undone, so its data would stay in it; "
          u"print it to a new PDF",
          u"PDFs: exiftool's changes to a PDF can be undone, so their data would stay in "
          u"them; print each to a new PDF"};
    case LeftCause::video:
      return {
          u"video: exiftool leaves a video's dates and tracks in it; export it again without "
          u"its metadata",
          u"videos: exiftool leaves a video's dates and tracks in it; export them again "
          u"without their metadata"};
    case LeftCause::empty_file:
      return {u"empty file: there is nothing in it to clean",
              u"empty files: there is nothing in them to clean"};
    case LeftCause::kind_not_cleaned:
      return {
          u"file of a kind Velmora does not clean (it cleans JPEG, PNG, GIF, WebP and HEIC "
          u"photos)",
          u"files of kinds Velmora does not clean (it cleans JPEG, PNG, GIF, WebP and HEIC "
          u"photos)"};
    case LeftCause::unreadable:
      return {u"file that cannot be read, so its kind is not known",
              u"files that cannot be read, so their kind is not known"};
    case LeftCause::velmora_closed:
      return {u"file left as Velmora was closed", u"files left as Velmora was closed"};
    case LeftCause::locked_elsewhere:
      return {u"file whose folder another program kept locked",
              u"files whose folders another program kept locked"};
    case LeftCause::gone:
      return {u"file that is no longer there", u"files that are no longer there"};
    case LeftCause::not_a_file:
      return {u"entry that is not a regular file (a folder, a link or a device)",
              u"entries that are not regular files (folders, links or devices)"};
    case LeftCause::unnameable:
      return {u"file whose name or path Windows cannot hand over as it is",
              u"files whose names or paths Windows cannot hand over as they are"};
    case LeftCause::not_started:
      return {u"file the tool could not be started for",
              u"files the tool could not be started for"};
    case LeftCause::out_of_memory: {
      // Shifting by 30 bits turns bytes into whole GiB and drops any remainder: 4294967296 bytes
      // would read as 4.
      const std::u16string bound = Decimal(static_cast<std::int64_t>(os::kMemoryBound >> 30));
      return {u"file whose tool ran out of the " + bound + u" GiB of memory Velmora allows it",
              u"files whose tool ran out of the " + bound + u" GiB of memory Velmora allows it"};
    }
    case LeftCause::tool_stopped:
      return {u"file whose tool was stopped before it ended",
              u"files whose tool was stopped before it ended"};
    case LeftCause::named_as_another_kind:
      return {
          u"photo whose name says another kind than it is (rename it to the extension of its "
          u"kind and run again)",
          u"photos whose names say another kind than they are (rename them to the extensions "
          u"of their kinds and run again)"};
    case LeftCause::damaged:
      return {u"damaged or cut-off photo", u"damaged or cut-off photos"};
    case LeftCause::folder_not_writable:
      return {u"photo in a folder that cannot be written",
              u"photos in folders that cannot be written"};
    case LeftCause::leftover_temporary_file:
      return {u"photo with a leftover temporary file beside it",
              u"photos with a leftover temporary file beside them"};
    case LeftCause::kind_tool_cannot_write:
      return {u"file exiftool cannot write", u"files exiftool cannot write"};
    case LeftCause::launcher_without_its_files:
      return {
          u"file for which exiftool could not start: its exiftool_files folder is missing "
          u"beside it",
          u"files for which exiftool could not start: its exiftool_files folder is missing "
          u"beside it"};
    case LeftCause::launcher_files_broken:
      return {
          u"file for which exiftool could not start: its exiftool_files folder is incomplete "
          u"or not its own",
          u"files for which exiftool could not start: its exiftool_files folder is "
          u"incomplete or not its own"};
    case LeftCause::in_tools_words:
      return {u"file: " + detail, u"files: " + detail};
    case LeftCause::exit_status:
      return {u"file the tool did not clean (it ended with status " + detail + u")",
              u"files the tool did not clean (it ended with status " + detail + u")"};
    case LeftCause::not_stripped_whole:
      return {u"file exiftool could not strip whole", u"files exiftool could not strip whole"};
    case LeftCause::not_read_again:
      return {
          u"photo that could not be read again after the tool to see it clean (it or its "
          u"folder moved meanwhile)",
          u"photos that could not be read again after the tool to see them clean (they or "
          u"their folders moved meanwhile)"};
    case LeftCause::left_in_header:
      return {u"photo in which exiftool left " + detail,
              u"photos in which exiftool left " + detail};
    case LeftCause::not_said_cleaned:
      // Status 0 and no word of the file: a tool ended from outside reads
      // so under Wine.
      return {u"file the tool did not say it cleaned (it may have been stopped from outside)",
              u"files the tool did not say it cleaned (it may have been stopped from outside)"};
  }
  return {};
}

// Words has to run before the moves, since it reads `detail`, which is empty or unspecified
// afterwards. `detail` becomes part of the reason's texts, while `words` is the tool's message,
// which RowNote quotes beside them.
LeftReason Reason(LeftCause cause, std::u16string detail = {}, std::u16string words = {}) {
  OneAndMany said = Words(cause, detail);
  return {cause, std::move(detail), std::move(words), std::move(said.one), std::move(said.many)};
}

// Why a file of a kind the tool is not handed stays as it was.
LeftCause KeptBack(FileKind kind) {
  // The photo kinds are named although they have no cause of their own: like `other`, they end at
  // the general answer below.
  switch (kind) {
    case FileKind::raw:
      return LeftCause::raw_photo;
    case FileKind::tiff:
      return LeftCause::tiff_image;
    case FileKind::pdf:
      return LeftCause::pdf;
    case FileKind::video:
      return LeftCause::video;
    case FileKind::empty:
      return LeftCause::empty_file;
    case FileKind::jpeg:
    case FileKind::png:
    case FileKind::gif:
    case FileKind::webp:
    case FileKind::heif:
    case FileKind::other:
      break;
  }
  return LeftCause::kind_not_cleaned;
}

// Why the tool did not start, by what the start found.
LeftCause NotStarted(os::ProcessEnd end) {
  // `exited` and `killed` describe a tool that did start; if one of them arrives here all the
  // same, it gets the general answer. `ended_early` reads as the program being closed, just as
  // LeftByTool reads it for a tool already running.
  switch (end) {
    case os::ProcessEnd::locked_elsewhere:
      return LeftCause::locked_elsewhere;
    case os::ProcessEnd::gone:
      return LeftCause::gone;
    case os::ProcessEnd::not_a_file:
      return LeftCause::not_a_file;
    case os::ProcessEnd::unnameable:
      return LeftCause::unnameable;
    case os::ProcessEnd::ended_early:
      return LeftCause::velmora_closed;
    case os::ProcessEnd::not_started:
    case os::ProcessEnd::exited:
    case os::ProcessEnd::killed:
      break;
  }
  return LeftCause::not_started;
}

// The launcher of the Windows tool says in a line of its own why exiftool
// could not run at all: without its exiftool_files folder "Could not find
// C:\\...\\exiftool_files\\perl5*.dll", with a broken one "Failed to load
// Perl DLL ...". Any other line there is the tool's own words.
LeftReason SaidOtherwise(const std::u16string& words) {
  // The missing folder is tested first because the loop below also takes "Could not find": the
  // same opening without "exiftool_files" in the line counts as broken launcher files instead.
  if (words.starts_with(u"Could not find") &&
      words.find(u"exiftool_files") != std::u16string::npos) {
    return Reason(LeftCause::launcher_without_its_files, {}, words);
  }
  for (const std::u16string_view launcher : {u"Could not find"sv, u"Failed to load Perl DLL"sv,
                                             u"Failed to get RunPerl"sv, u"Failed to find '"sv}) {
    if (words.starts_with(launcher)) return Reason(LeftCause::launcher_files_broken, {}, words);
  }
  // Given twice: as `detail` the words go into the counted line of the closing box, as `words`
  // into the row's note.
  return Reason(LeftCause::in_tools_words, words, words);
}

// Why the tool, once started, left the file as it was.
LeftReason LeftByTool(const os::ProcessOutcome& outcome, const ToolSaid& said) {
  // The order decides the reason. A tool ended for closing, or one over its memory bound, may not
  // have exited by itself either, and would be told as merely stopped if that test came first.
  // Past these three tests the exit code is one the tool gave itself.
  if (outcome.end == os::ProcessEnd::ended_early) return Reason(LeftCause::velmora_closed);
  if (outcome.over_memory_bound || said.out_of_memory) return Reason(LeftCause::out_of_memory);
  if (outcome.end != os::ProcessEnd::exited) return Reason(LeftCause::tool_stopped);
  if (outcome.exit_code != 0) {
    // Only the last error counts for the reason. If it matches no known cause it is quoted as it
    // is; with no error text the last unlabelled line is used, and with none of those the status:
    // exit code 3 and silence give "it ended with status 3".
    const std::u16string words = said.errors.empty() ? u"" : WrittenOut(said.errors.back());
    for (const KnownCause& known : kKnownCauses) {
      if (words.find(known.words) != std::u16string::npos) return Reason(known.cause, {}, words);
    }
    if (!words.empty()) return Reason(LeftCause::in_tools_words, words, words);
    if (!said.otherwise.empty()) return SaidOtherwise(WrittenOut(said.otherwise.back()));
    return Reason(LeftCause::exit_status, Decimal(outcome.exit_code));
  }
  // Status 0, yet not taken as cleaned: a group the tool could not delete is the more telling
  // reason, so it is looked for before falling back to the missing confirmation.
  for (const std::u16string& warning : said.warnings) {
    if (warning.find(kCannotDelete) != std::u16string::npos) {
      return Reason(LeftCause::not_stripped_whole, {}, WrittenOut(warning));
    }
  }
  return Reason(LeftCause::not_said_cleaned);
}

// Shown as code, as a row shows it: see WrittenOut.
bool LooksLikeNothingOrAnother(char32_t c) {
  // Control characters, blanks other than the plain space, joiners and direction marks,
  // surrogates, private use and tags: characters that show nothing, pass for another or reorder
  // the text around them. U+0020 is not among them, as WrittenOut deals with spaces at the end by
  // itself. A surrogate gets here only unpaired, since WrittenOut joins pairs first.
  return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x061C || c == 0x1680 ||
         c == 0x180E || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || (c >= 0xD800 && c <= 0xDFFF) ||
         (c >= 0xE000 && c <= 0xF8FF) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
         (c >= 0xE0000 && c <= 0xE007F) || c >= 0xF0000;
}

// Filled from the right, one hex digit for each four bits, with zeros in front: 0xAD with 4 digits
// gives "00AD". Digits beyond the width are dropped, so the caller must choose one that is wide
// enough.
std::u16string Hex(char32_t value, int digits) {
  std::u16string text(static_cast<std::size_t>(digits), u'0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = u"0123456789ABCDEF"[value & 0xF];
  }
  return text;
}

}  // namespace

// The name is taken out of each whole stream before it is split into lines. A file name that holds
// a line break, "Error: " or "Can't delete" thus cannot pass for something the tool said, as long
// as the tool quotes it as it was handed over.
ToolSaid ReadWhatToolSaid(const os::ProcessOutcome& outcome) {
  ToolSaid said;
  const std::string errors = WithoutName(outcome.error_output, outcome.file_as_handed);
  EachLine(errors, [&said](std::string_view line) {
    // "Error: MESSAGE - FILE", and the same for a warning.
    const bool error = line.starts_with("Error: ");
    if (error || line.starts_with("Warning: ")) {
      std::string_view message = line.substr(error ? 7 : 9);
      // The length is given because the literal holds a NUL, at which a view made from the pointer
      // alone would stop after three characters. Only a quote at the end is cut off; one inside
      // the message stays and is shown as FILE.
      constexpr std::string_view kQuotedName(" - \0", 4);
      if (message.ends_with(kQuotedName)) message.remove_suffix(kQuotedName.size());
      (error ? said.errors : said.warnings).push_back(Message(message));
    } else if (line.starts_with("Out of memory")) {
      said.out_of_memory = true;
    } else if (!line.empty()) {
      // Blank lines are dropped, so the last entry, which LeftByTool quotes, has text in it.
      said.otherwise.push_back(Message(line));
    }
  });
  const std::string output = WithoutName(outcome.output, outcome.file_as_handed);
  EachLine(output, [&said](std::string_view line) {
    if (const auto count = Counted(line, " image files updated")) {
      said.updated = *count;
    } else if (const auto same = Counted(line, " image files unchanged")) {
      said.unchanged = *same;
    } else if (const auto failed = Counted(line, " files weren't updated due to errors")) {
      said.failed = *failed;
    } else {
      return;
    }
    // Set only by a recognised summary line, which tells a tool that reported a count of 0 from
    // one that printed no summary at all.
    said.summed_up = true;
  });
  return said;
}

// Status 0 alone is not enough. One file is handed over at a time, so updated and unchanged
// together must make exactly 1: "0 image files updated" with "1 image files unchanged" passes, two
// zeros do not. Even then a failed file, exhausted memory or a group that could not be deleted
// speaks against it.
bool ToolSaysCleaned(const os::ProcessOutcome& outcome, const ToolSaid& said) {
  if (!outcome.Succeeded() || outcome.over_memory_bound) return false;
  return said.summed_up && said.updated + said.unchanged == 1 && said.failed == 0 &&
         !said.out_of_memory && !HasWords(said.warnings, kCannotDelete);
}

// Looks through all the errors, not just the last as LeftByTool does, and only when the tool ended
// by itself with a failing status. The same words in a warning do not count.
bool RefusedAsCutShort(const os::ProcessOutcome& outcome, const ToolSaid& said) {
  return outcome.end == os::ProcessEnd::exited && outcome.exit_code != 0 &&
         HasWords(said.errors, kNoEndMarker);
}

// The state says which other fields are read: `kind` for kept_back, `process` for not_handed_over,
// `process` and `said` for left_by_tool, and `left_in_header` for the state of that name.
LeftReason ReasonLeft(const FileOutcome& file) {
  switch (file.state) {
    case FileState::kept_back:
      return Reason(KeptBack(file.kind));
    case FileState::unreadable:
      return Reason(LeftCause::unreadable);
    case FileState::gone:
      return Reason(LeftCause::gone);
    case FileState::not_handed_over:
      return Reason(NotStarted(file.process.end));
    case FileState::left_by_tool:
      return LeftByTool(file.process, file.said);
    case FileState::not_read_again:
      return Reason(LeftCause::not_read_again);
    case FileState::left_in_header:
      return Reason(LeftCause::left_in_header, file.left_in_header);
    case FileState::cleaned:
      break;
  }
  // Asked of a cleaned file, nothing left it: said as a tool's silence.
  return Reason(LeftCause::not_said_cleaned);
}

std::u16string RowNote(const LeftReason& reason) {
  // For this cause `reason.one` already holds the tool's words, so the general form below would
  // show them twice.
  if (reason.cause == LeftCause::in_tools_words)
    return u"Left as it was: exiftool said \u201C" + reason.words + u"\u201D";
  std::u16string note = u"Left as it was: " + reason.one;
  if (!reason.words.empty()) note += u" (exiftool: \u201C" + reason.words + u"\u201D)";
  return note;
}

std::u16string WrittenOut(std::u16string_view text) {
  std::size_t visible_end = text.size();
  while (visible_end > 0 && text[visible_end - 1] == u' ') --visible_end;
  std::u16string shown;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = text[i];
    std::size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair into one character, so that it is judged and copied whole: D83D
      // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half without its partner keeps its own
      // value and one unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    }
    if (c >= 0xDC80 && c <= 0xDCFF) {
      shown += u"\\x" + Hex(c & 0xFF, 2);  // a byte of a name that is not UTF-8
    } else if (i >= visible_end || LooksLikeNothingOrAnother(c)) {
      shown += c > 0xFFFF ? u"\\U" + Hex(c, 8) : u"\\u" + Hex(c, 4);
    } else {
      shown += text.substr(i, units);
    }
    i += units;
  }
  return shown;
}

}  // namespace core
