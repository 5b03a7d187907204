// The real exiftool through the real window, on photos the test makes with
// EXIF (and a thumbnail), XMP, IPTC and a comment.
#include <filesystem>
#include <map>

#include "tests/gui/GuiFixture.h"
#include "tests/support/Jpeg.h"
#include "tests/support/RealTool.h"

using namespace gui_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Three photos in nested folders, one with the .jpeg ending, go through a single Process click and
// are then compared with the bytes kept from before the run: smaller, free of metadata, and with
// the same decoded picture.
TEST_F(GuiTest, RealToolStripsAFolderOfPhotosThroughTheWindow) {
  ASSERT_FALSE(RealExiftool().empty()) << "exiftool is not installed";
  // create_symlink fails if the name is taken, so the file already there has to go first.
  fs::remove(dir_ / "exiftool.exe");
  fs::create_symlink(RealExiftool(), dir_ / "exiftool.exe");

  std::map<std::string, std::string> before;
  for (const char* name : {"album/one.jpg", "album/two.jpeg", "album/2024/three.jpg"}) {
    dir_.MakeDir(fs::path(name).parent_path().string());
    before[dir_ / name] = WritePhotoWithMetadata(dir_ / name, 200, 150);
  }
  TypeInto(form().Edit1, U(dir_ / "album"));
  Click(form().Button2);

  std::uint64_t total_before = 0, total_after = 0;
  for (const auto& [path, original] : before) {
    const std::string now = ReadFile(path);
    EXPECT_LT(now.size(), original.size()) << path;
    const auto segments = HeaderSegments(now);
    // Stops here if no segment was parsed, since segments[0] is read next.
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].identifier, "JFIF") << path;
    for (const Segment& segment : segments) {
      // APP1 to APP15 and the comment segment (0xFE) must be gone; APP0 (0xE0), which holds the
      // JFIF header, stays.
      EXPECT_FALSE(segment.marker >= 0xE1 && segment.marker <= 0xEF) << path;
      EXPECT_NE(segment.marker, 0xFE) << path;
    }
    EXPECT_EQ(DecodeJpeg(now), DecodeJpeg(original)) << path;
    total_before += original.size();
    total_after += now.size();
  }
  EXPECT_EQ(boxes_, std::vector<Box>{Message(u"Work done!")});
  EXPECT_EQ(form().Edit2->Text(), U(std::to_string(total_before) + " bytes"));
  EXPECT_EQ(form().Edit3->Text(), U(std::to_string(total_after) + " bytes"));
  // The saving is divided once, after summing, so 3000 bytes saved in all would show as 2 Kb.
  EXPECT_EQ(form().Edit4->Text(), U(std::to_string((total_before - total_after) / 1024) + " Kb"));
  EXPECT_EQ(form().Gauge1->Progress(), 100);
  EXPECT_TRUE(ListEntries().empty());
}

}  // namespace
