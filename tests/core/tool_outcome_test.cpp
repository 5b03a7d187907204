// What RunAndWait reports of the tool, on both systems: whether it started,
// and how it ended. Only a start that ended of itself with status 0 counts
// as the file cleaned.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/ToolRunner.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

struct OutcomeCase {
  const char* label;
  const char* mode;  // the stand-in's
  bool succeeded;
  std::optional<int> exit_code;  // none: killed, which on POSIX leaves no exit status
  friend void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.label; }
};

class ToolOutcome : public ::testing::TestWithParam<OutcomeCase> {
 protected:
  ToolFolder tool_;
};

TEST_P(ToolOutcome, ReportsHowTheToolEnded) {
  const OutcomeCase& c = GetParam();
  const ScopedEnv mode("VELMORA_FAKE_MODE", c.mode);
  const std::string photo = tool_.dir.Write("a.jpg", std::string(300, 'a'));
  const os::ProcessOutcome outcome = core::RunAndWait(core::ToolCommandLine(U(photo)));
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.Succeeded(), c.succeeded);
  if (c.exit_code) {
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, *c.exit_code);
  } else {
#ifdef _WIN32
    EXPECT_NE(outcome.exit_code, 0);  // terminated: whatever status it was given, not 0
#else
    EXPECT_FALSE(outcome.exited);
#endif
  }
  EXPECT_EQ(tool_.Calls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Endings, ToolOutcome,
                         ::testing::Values(OutcomeCase{"cleaned", "strip", true, 0},
                                           OutcomeCase{"refused", "fail", false, 1},
                                           OutcomeCase{"other_status", "exit:2", false, 2},
                                           OutcomeCase{"killed", "kill", false, std::nullopt}),
                         [](const auto& info) { return info.param.label; });

TEST(ToolOutcomeWithoutTheTool, NotStartedIsNoSuccess) {
  const TempDir dir;
  const ScopedCurrentDirectory cwd(dir.path());
  const ScopedEnv path("PATH", dir.path());
  const std::string photo = dir.Write("a.jpg", std::string(300, 'a'));
  const os::ProcessOutcome outcome = core::RunAndWait(core::ToolCommandLine(U(photo)));
  EXPECT_FALSE(outcome.started);
  EXPECT_FALSE(outcome.Succeeded());
}

}  // namespace
