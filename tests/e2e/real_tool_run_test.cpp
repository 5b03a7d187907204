// A processing run with the real exiftool on photos the test makes itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/ProcessPath.h"
#include "tests/support/Jpeg.h"
#include "tests/support/RealTool.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

bool HasMetadata(const std::string& jpeg) {
  for (const Segment& segment : HeaderSegments(jpeg)) {
    if ((segment.marker >= 0xE1 && segment.marker <= 0xEF) || segment.marker == 0xFE) return true;
  }
  return false;
}

bool HasJfif(const std::string& jpeg) {
  const auto segments = HeaderSegments(jpeg);
  return !segments.empty() && segments[0].marker == 0xE0 && segments[0].identifier == "JFIF";
}

TEST(RealToolRun, StripsEveryPhotoOfATreeAndReportsTheRealFigures) {
  ASSERT_FALSE(RealExiftool().empty()) << "exiftool is not installed";
  TempDir dir;
  const ScopedCurrentDirectory cwd(dir.path());
  fs::create_symlink(RealExiftool(), dir / "exiftool.exe");

  std::map<std::string, std::string> before;
  for (const char* name : {"photos/a.jpg", "photos/with space.jpg", "photos/day 2/b.jpeg",
                           "photos/day 2/\xE5\x86\x99\xE7\x9C\x9F.jpg"}) {
    dir.MakeDir(fs::path(dir / name).parent_path().string().substr(dir.path().size() + 1));
    before[dir / name] = WritePhotoWithMetadata(dir / name, 160, 120);
    ASSERT_TRUE(HasMetadata(before[dir / name])) << name;
  }

  RecordingWindow window;
  window.edit1 = U(dir / "photos");
  std::u16string current_path;
  core::StringList last_listing;
  core::ProcessPath(window, current_path, last_listing);

  std::uint64_t total_before = 0, total_after = 0;
  for (const auto& [path, original] : before) {
    const std::string now = ReadFile(path);
    EXPECT_LT(now.size(), original.size()) << path;
    EXPECT_FALSE(HasMetadata(now)) << path;
    EXPECT_TRUE(HasJfif(now)) << path;
    EXPECT_EQ(DecodeJpeg(now), DecodeJpeg(original)) << path;
    total_before += original.size();
    total_after += now.size();
  }
  EXPECT_EQ(window.edit2, U(std::to_string(total_before) + " bytes"));
  EXPECT_EQ(window.edit3, U(std::to_string(total_after) + " bytes"));
  EXPECT_EQ(window.edit4, U(std::to_string((total_before - total_after) / 1024) + " Kb"));
  EXPECT_EQ(window.gauge_progress, 100);
  EXPECT_TRUE(window.list.empty());
  EXPECT_EQ(window.messages, std::vector<std::u16string>{u"Work done!"});
}

TEST(RealToolRun, SingleFileNamedLikeAnOptionIsStripped) {
  ASSERT_FALSE(RealExiftool().empty()) << "exiftool is not installed";
  TempDir dir;
  const ScopedCurrentDirectory cwd(dir.path());
  fs::create_symlink(RealExiftool(), dir / "exiftool.exe");
  const std::string original = WritePhotoWithMetadata(dir / "-all=.jpg", 64, 48);

  RecordingWindow window;
  window.edit1 = u"-all=.jpg";
  std::u16string current_path;
  core::StringList last_listing;
  core::ProcessPath(window, current_path, last_listing);

  const std::string now = ReadFile(dir / "-all=.jpg");
  EXPECT_FALSE(HasMetadata(now));
  EXPECT_TRUE(HasJfif(now));
  EXPECT_EQ(window.edit3, U(std::to_string(now.size()) + " bytes"));
  // No backup copy is left beside the photo.
  EXPECT_FALSE(fs::exists(dir / "-all=.jpg_original"));
}

}  // namespace
