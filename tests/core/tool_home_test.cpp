// The tool loads its configuration, Perl code, from .ExifTool_config in
// $EXIFTOOL_HOME, $HOME or $HOMEDRIVE$HOMEPATH, else from its working
// folder. Started inside the photo's folder, it must not take a file
// planted there: it reads the one it would read started in ours.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/RunFixture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

struct HomeCase {
  const char* label;
  const char* variable;  // the one variable set; nullptr: none of them
  const char* value;     // relative to the test folder where it starts with "@"
  const char* loaded;    // the folder whose configuration is loaded, relative to it
  friend void PrintTo(const HomeCase& c, std::ostream* out) { *out << c.label; }
};

class ToolHome : public RunFixture, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(ToolHome, IsNeverThePhotosFolder) {
  const HomeCase& c = GetParam();
  // One in our working folder, one in a home of its own, one in a folder
  // "conf" beside each, and the planted ones in the photos' folder.
  for (const char* folder : {"", "home/", "conf/", "photos/", "photos/conf/", "photos/home/"}) {
    dir_.Write(std::string(folder) + ".ExifTool_config", "1;\n");
  }
  dir_.Write("photos/a.jpg", PhotoBytes(300, 'a'));
  std::optional<ScopedEnv> cleared[] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  int i = 0;
  for (const char* name : {"EXIFTOOL_HOME", "HOME", "HOMEDRIVE", "HOMEPATH"}) {
    cleared[i++].emplace(name, std::nullopt);
  }
  std::optional<ScopedEnv> set;
  if (c.variable != nullptr) {
    const std::string value = c.value[0] == '@' ? dir_ / (c.value + 1) : c.value;
    set.emplace(c.variable, value);
  }
  Run(U(dir_ / "photos/a.jpg"));

  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].working_directory, dir_ / "photos");  // where it starts
  const std::string folder = std::string(c.loaded).empty() ? dir_.path() : dir_ / c.loaded;
  EXPECT_EQ(calls[0].configuration, folder + kSeparator + ".ExifTool_config");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ToolHome,
    ::testing::Values(HomeCase{"none_set", nullptr, nullptr, ""},
                      HomeCase{"home_empty", "HOME", "", ""},
                      HomeCase{"home_zero", "HOME", "0", ""},  // false to Perl
                      HomeCase{"home", "HOME", "@home", "home"},
                      HomeCase{"exiftool_home", "EXIFTOOL_HOME", "@home", "home"},
                      HomeCase{"relative_exiftool_home", "EXIFTOOL_HOME", "conf", "conf"},
                      HomeCase{"relative_home", "HOME", "conf", "conf"},
                      HomeCase{"relative_homepath", "HOMEPATH", "conf", "conf"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
