// What becomes of a file the tool is started for, on both systems: whether
// it started, how it ended, and whether the file counts as cleaned, which
// only the tool's own word that it cleaned it, with status 0, makes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/Cleaning.h"
#include "core/ToolWords.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

struct OutcomeCase {
  const char* label;
  const char* mode;  // the stand-in's
  bool cleaned;
  std::optional<int> exit_code;  // none: killed, which on POSIX leaves no exit status
  const char16_t* reason;        // the reason's `one`, where it is left
  friend void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.label; }
};

class ToolOutcome : public ::testing::TestWithParam<OutcomeCase> {
 protected:
  ToolFolder tool_;
};

TEST_P(ToolOutcome, CountsTheFileCleanedOnlyOnTheToolsWord) {
  const OutcomeCase& c = GetParam();
  const ScopedEnv mode("VELMORA_FAKE_MODE", c.mode);
  const std::string photo = tool_.dir.Write("a.png", PhotoBytes(300, 'a'));
  const core::FileOutcome outcome = core::CleanFile(core::ToolCommandLine(U(photo)));
  EXPECT_NE(outcome.state, core::FileState::not_handed_over);
  EXPECT_EQ(outcome.cleaned(), c.cleaned);
  if (c.exit_code) {
    EXPECT_EQ(outcome.process.end, os::ProcessEnd::exited);
    EXPECT_EQ(outcome.process.exit_code, *c.exit_code);
  } else {
#ifdef _WIN32
    EXPECT_NE(outcome.process.exit_code, 0);  // terminated: whatever status it was given, not 0
#else
    EXPECT_EQ(outcome.process.end, os::ProcessEnd::killed);
#endif
  }
  if (!c.cleaned) {
    EXPECT_EQ(core::ReasonLeft(outcome).one, c.reason);
  }
  EXPECT_EQ(tool_.Calls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ToolOutcome,
    ::testing::Values(
        OutcomeCase{"cleaned", "strip", true, 0, u""},
        OutcomeCase{"refused", "fail", false, 1,
                    u"file the tool did not clean (it ended with status 1)"},
        OutcomeCase{"other_status", "exit:2", false, 2,
                    u"file the tool did not clean (it ended with status 2)"},
        OutcomeCase{"killed", "kill", false, std::nullopt,
#ifdef _WIN32
                    u"file the tool did not clean (it ended with status 1)"},
#else
                    u"file whose tool was stopped before it ended"},
#endif
        OutcomeCase{"warning_with_status_0", "warn:[minor] Can't delete IFD0 from CR2", false, 0,
                    u"file exiftool could not strip whole"},
        OutcomeCase{"no_summary", "quiet", false, 0,
                    u"file the tool did not say it cleaned (it may have been stopped from "
                    u"outside)"},
        OutcomeCase{"over_the_memory_bound", "hog", false, 1,
                    u"file whose tool ran out of the 2 GiB of memory Velmora allows it"}),
    [](const auto& info) { return info.param.label; });

TEST(ToolOutcomeWithoutTheTool, NotStartedIsNoSuccess) {
  const TempDir dir;
  const ScopedCurrentDirectory cwd(dir.path());
  const ScopedEnv path("PATH", dir.path());
  const std::string photo = dir.Write("a.jpg", PhotoBytes(300, 'a'));
  const core::FileOutcome outcome = core::CleanFile(core::ToolCommandLine(U(photo)));
  EXPECT_EQ(outcome.state, core::FileState::not_handed_over);
  EXPECT_EQ(outcome.process.end, os::ProcessEnd::not_started);
  EXPECT_FALSE(outcome.cleaned());
  EXPECT_EQ(core::ReasonLeft(outcome).one, u"file the tool could not be started for");
}

}  // namespace
