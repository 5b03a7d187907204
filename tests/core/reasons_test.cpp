// What the tool said, read from its own words with the file's name taken
// out, and the reasons made of it.
#include "core/Reasons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Checks how the exit status and printed words of a tool run become a verdict on a file and a
// reason that can be shown and grouped. No process is started: outcomes are built by hand, with
// the file name stored beside the text so that the reader can tell the name from the message.
// ReadWhatToolSaid turns an outcome into a ToolSaid, and both then go to the verdict functions or,
// inside a FileOutcome, to ReasonLeft. The later tests cover when two reasons are equal, which
// cause a state and process end give, and how characters that would not show are written out.
os::ProcessOutcome Ended(int status, std::string output, std::string errors, std::string name) {
  os::ProcessOutcome outcome;
  outcome.end = os::ProcessEnd::exited;
  outcome.exit_code = status;
  outcome.output = std::move(output);
  outcome.error_output = std::move(errors);
  outcome.file_as_handed = std::move(name);
  return outcome;
}

// Both summaries are passed as standard output, while warnings and errors go in as error output,
// so a case can set one against the other.
const std::string kUpdated = "    1 image files updated\n";
const std::string kFailed =
    "    0 image files updated\n    1 files weren't updated due to errors\n";

// One row of the table: a run and what must be concluded from it. The label also becomes part of
// the test's name.
struct SaidCase {
  const char* label;
  os::ProcessOutcome outcome;
  bool cleaned;
  bool cut_short;
  std::u16string one;  // ReasonLeft's, where not cleaned
  // GoogleTest finds this by argument-dependent lookup and prints the label for a failing row
  // instead of the object's raw bytes.
  friend void PrintTo(const SaidCase& c, std::ostream* out) { *out << c.label; }
};

class WhatTheToolSaid : public ::testing::TestWithParam<SaidCase> {};

TEST_P(WhatTheToolSaid, DecidesTheOutcomeByItsOwnWords) {
  const SaidCase& c = GetParam();
  // The ToolSaid is handed on together with the outcome it was read from; the two must belong to
  // the same run.
  const core::ToolSaid said = core::ReadWhatToolSaid(c.outcome);
  EXPECT_EQ(core::ToolSaysCleaned(c.outcome, said), c.cleaned);
  EXPECT_EQ(core::RefusedAsCutShort(c.outcome, said), c.cut_short);
  // A cleaned file has no reason to give, so those rows leave the last field empty and it is not
  // compared.
  if (!c.cleaned) {
    core::FileOutcome file;
    file.state = core::FileState::left_by_tool;
    file.process = c.outcome;
    file.said = said;
    EXPECT_EQ(core::ReasonLeft(file).one, c.one);
  }
}

// Neither the status nor the summary decides alone: status 0 with an empty output is not cleaned,
// and status 0 with "1 image files updated" is still not cleaned once a warning says "Can't
// delete". Several rows put the tool's own phrases into the file name, where they must not count.
// With "File format error" and a file called "JPEG EOI marker not found.jpg", the reason is still
// a damaged photo but cut_short stays false. A name may also hold " - Error: " or line breaks, so
// splitting the text at separators or lines before removing the name would give wrong reasons.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WhatTheToolSaid,
    ::testing::Values(
        SaidCase{"updated", Ended(0, kUpdated, "", "./a.jpg"), true, false, u""},
        SaidCase{"unchanged", Ended(0, "    1 image files unchanged\r\n", "", "./a.jpg"), true,
                 false, u""},
        SaidCase{"a warning that changes nothing",
                 Ended(0, kUpdated, "Warning: No writable tags set from ./a.jpg\n", "./a.jpg"),
                 true, false, u""},
        SaidCase{"could not delete",
                 Ended(0, kUpdated, "Warning: [minor] Can't delete IFD0 from CR2 - ./a.cr2\n",
                       "./a.cr2"),
                 false, false, u"file exiftool could not strip whole"},
        SaidCase{"status 0 and no summary: ended from outside", Ended(0, "", "", "./a.jpg"), false,
                 false,
                 u"file the tool did not say it cleaned (it may have been stopped from outside)"},
        SaidCase{"out of memory", Ended(1, "", "Out of memory!\n", "./big.jpg"), false, false,
                 u"file whose tool ran out of the 2 GiB of memory Velmora allows it"},
        SaidCase{"cut short",
                 Ended(1, kFailed, "Error: JPEG EOI marker not found - ./a.jpg\n", "./a.jpg"),
                 false, true, u"damaged or cut-off photo"},
        SaidCase{"cut short in the name only",
                 Ended(1, kFailed, "Error: File format error - ./JPEG EOI marker not found.jpg\n",
                       "./JPEG EOI marker not found.jpg"),
                 false, false, u"damaged or cut-off photo"},
        SaidCase{"a false reason in the name",
                 Ended(1, kFailed,
                       "Error: Something new - ./x - Error: Temporary file already exists.jpg\n",
                       "./x - Error: Temporary file already exists.jpg"),
                 false, false, u"file: Something new"},
        SaidCase{"out of memory in a name across lines",
                 Ended(1, kFailed, "Error: Bad - ./a\nOut of memory!\n.jpg\n",
                       "./a\nOut of memory!\n.jpg"),
                 false, false, u"file: Bad"},
        SaidCase{"the name inside the message",
                 Ended(1, kFailed, "Error: Temporary file already exists: ./a.jpg_exiftool_tmp\n",
                       "./a.jpg"),
                 false, false, u"photo with a leftover temporary file beside it"},
        SaidCase{"control and direction characters",
                 Ended(1, kFailed, "Error: Bad\x1B[31m \xE2\x80\xAEthing - ./a.jpg\n", "./a.jpg"),
                 false, false, u"file: Bad\\u001B[31m \\u202Ething"},
        SaidCase{"status without words", Ended(2, "", "", "./a.jpg"), false, false,
                 u"file the tool did not clean (it ended with status 2)"},
        // The Windows tool's launcher, as exiftool 13.59's prints it.
        SaidCase{
            "launcher without its exiftool_files",
            Ended(1, "", "Could not find C:\\Velmora\\exiftool_files\\perl5*.dll\r\n", ".\\a.jpg"),
            false, false,
            u"file for which exiftool could not start: its exiftool_files folder is missing "
            u"beside it"},
        SaidCase{
            "launcher with a broken Perl",
            Ended(1, "",
                  "Failed to load Perl DLL \"C:\\V\\exiftool_files\\perl532.dll\" code 193\r\n",
                  ".\\a.jpg"),
            false, false,
            u"file for which exiftool could not start: its exiftool_files folder is "
            u"incomplete or not its own"},
        SaidCase{
            "other words of its own, the last kept",
            Ended(255, "", "BEGIN failed\nCan't locate Image/ExifTool.pm in @INC\n", "./a.jpg"),
            false, false, u"file: Can't locate Image/ExifTool.pm in @INC"}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores here and needs each name to be unique,
      // so labels must still differ after the replacement. "status 2: x" would become
      // "status_2__x". The cast matters because std::isalnum is undefined for negative char
      // values.
      std::string name = info.param.label;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The same refusal of many files is one reason, whatever their names.
TEST(ReasonLeft, IsTheSameForEveryNameTheToolQuotes) {
  std::vector<core::LeftReason> reasons;
  // The second name contains the same " - " that stands between message and name: cutting at the
  // last one would leave "Something new - ./b" as the words. The third holds the UTF-8 bytes of a
  // non-ASCII character.
  for (const std::string name : {"./a.jpg", "./b - c.jpg", "./\xE5\x86\x99.jpg"}) {
    core::FileOutcome file;
    file.state = core::FileState::left_by_tool;
    file.process = Ended(1, kFailed, "Error: Something new - " + name + "\n", name);
    file.said = core::ReadWhatToolSaid(file.process);
    reasons.push_back(core::ReasonLeft(file));
  }
  EXPECT_EQ(reasons[0], reasons[1]);
  EXPECT_EQ(reasons[0], reasons[2]);
  // Equality alone would also hold if all three were wrong in the same way, so the words are
  // checked too, without the "Error: " prefix and the name.
  EXPECT_EQ(reasons[0].words, u"Something new");
}

// Files left for one cause are one reason, whatever the tool's words for
// it; files the tool refused in words of its own are one reason only where
// the words are the same.
TEST(ReasonLeft, IsOneReasonForOneCause) {
  // The file name is the same on every call, so a difference between two reasons can come from the
  // error words alone.
  const auto refused = [](const std::string& error) {
    core::FileOutcome file;
    file.state = core::FileState::left_by_tool;
    file.process = Ended(1, kFailed, "Error: " + error + " - ./a.jpg\n", "./a.jpg");
    file.said = core::ReadWhatToolSaid(file.process);
    return core::ReasonLeft(file);
  };
  const core::LeftReason cut = refused("JPEG EOI marker not found");
  const core::LeftReason corrupted = refused("Corrupted JPEG image");
  // Equality is not member by member: these two share the cause damaged and compare equal although
  // their words differ, as the check on words below shows. For messages with no cause of their
  // own, the words do tell reasons apart.
  EXPECT_EQ(cut, corrupted);
  EXPECT_EQ(cut.cause, core::LeftCause::damaged);
  EXPECT_NE(cut.words, corrupted.words);
  EXPECT_NE(refused("Something new"), refused("Something else"));
  EXPECT_NE(refused("Something new"), cut);

  core::FileOutcome header;
  header.state = core::FileState::left_in_header;
  header.left_in_header = u"an APP13 segment";
  // Copied and then changed in one field, so what was left in the header must be what makes the
  // reasons differ.
  core::FileOutcome other_header = header;
  other_header.left_in_header = u"a COM segment";
  EXPECT_NE(core::ReasonLeft(header), core::ReasonLeft(other_header));
  EXPECT_EQ(core::ReasonLeft(header).one, u"photo in which exiftool left an APP13 segment");
}

// A file the tool never started for says what the start found; one whose
// run Velmora ended says so, started or not.
TEST(ReasonLeft, SaysWhatTheStartFound) {
  struct Case {
    core::FileState state;
    os::ProcessEnd end;
    core::LeftCause cause;
  };
  using core::FileState;
  using core::LeftCause;
  using os::ProcessEnd;
  // State and process end are both needed. The end not_started gives the cause not_started for a
  // file not handed over, but unreadable for a file in that state; left_by_tool gives
  // velmora_closed or tool_stopped depending on how the run ended.
  for (const Case& c : {
           Case{FileState::not_handed_over, ProcessEnd::not_started, LeftCause::not_started},
           Case{FileState::not_handed_over, ProcessEnd::locked_elsewhere,
                LeftCause::locked_elsewhere},
           Case{FileState::not_handed_over, ProcessEnd::not_a_file, LeftCause::not_a_file},
           Case{FileState::not_handed_over, ProcessEnd::unnameable, LeftCause::unnameable},
           Case{FileState::gone, ProcessEnd::gone, LeftCause::gone},
           Case{FileState::left_by_tool, ProcessEnd::ended_early, LeftCause::velmora_closed},
           Case{FileState::left_by_tool, ProcessEnd::killed, LeftCause::tool_stopped},
           Case{FileState::unreadable, ProcessEnd::not_started, LeftCause::unreadable},
           Case{FileState::not_read_again, ProcessEnd::exited, LeftCause::not_read_again},
       }) {
    core::FileOutcome file;
    file.state = c.state;
    file.process.end = c.end;
    const core::LeftReason reason = core::ReasonLeft(file);
    EXPECT_EQ(reason.cause, c.cause) << static_cast<int>(c.end);
    // The wording is not fixed here, but every cause in the table must have text for one file and
    // for many.
    EXPECT_FALSE(reason.one.empty());
    EXPECT_FALSE(reason.many.empty());
  }
}

TEST(WrittenOut, WritesOutWhatWouldNotShow) {
  // Accented letters and characters outside the 16-bit range, which take a surrogate pair, come
  // through unchanged.
  EXPECT_EQ(core::WrittenOut(u"plain text, caf\u00E9 \U0001F600"),
            u"plain text, caf\u00E9 \U0001F600");
  EXPECT_EQ(core::WrittenOut(u"a\nb\tc\u202Ed\u200Be\u00A0f"),
            u"a\\u000Ab\\u0009c\\u202Ed\\u200Be\\u00A0f");
  EXPECT_EQ(core::WrittenOut(u"byte \xDCE9 end  "), u"byte \\xE9 end\\u0020\\u0020");
}

}  // namespace
