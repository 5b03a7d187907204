// Processing runs with the real exiftool on photos the test makes itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "core/ProcessPath.h"
#include "core/ToolWords.h"
#include "os/command_text.h"
#include "tests/support/CameraFiles.h"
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

// Each test works in a fresh folder that is the working directory and holds
// an exiftool.exe linked to the real exiftool.
class RealToolRun : public ::testing::Test {
 public:
  RealToolRun() : cwd_(dir_.path()) {
    if (!RealExiftool().empty()) fs::create_symlink(RealExiftool(), dir_ / "exiftool.exe");
  }
  void SetUp() override { ASSERT_FALSE(RealExiftool().empty()) << "exiftool is not installed"; }

  void Run(const std::u16string& path) {
    window_.edit1 = path;
    core::ProcessPath(window_, shared_);
  }
  std::string Photo(const char* relative, PhotoLook look = {}) {
    dir_.MakeDir(fs::path(relative).parent_path().string());
    const std::string path = dir_ / relative;
    originals_[path] = WritePhotoWithMetadata(path, 160, 120, look);
    return path;
  }

  TempDir dir_;
  ScopedCurrentDirectory cwd_;
  RecordingWindow window_;
  core::SharedWithWindow shared_;
  std::u16string& current_path_ = shared_.current_path;
  rtl::StringList& last_listing_ = shared_.last_listing;
  core::ListedFolder& listed_folder_ = shared_.listed_folder;
  std::map<std::string, std::string> originals_;  // path -> bytes before the run
};

TEST_F(RealToolRun, StripsEveryPhotoOfATreeAndReportsTheRealFigures) {
  for (const char* name : {"photos/a.jpg", "photos/with space.jpg", "photos/day 2/b.jpeg",
                           "photos/day 2/\xE5\x86\x99\xE7\x9C\x9F.jpg"}) {
    ASSERT_TRUE(HasMetadata(ReadFile(Photo(name)))) << name;
  }
  Run(U(dir_ / "photos"));

  std::uint64_t total_before = 0, total_after = 0;
  for (const auto& [path, original] : originals_) {
    const std::string now = ReadFile(path);
    EXPECT_LT(now.size(), original.size()) << path;
    EXPECT_FALSE(HasMetadata(now)) << path;
    EXPECT_TRUE(HasJfif(now)) << path;
    EXPECT_EQ(DecodeJpeg(now), DecodeJpeg(original)) << path;
    total_before += original.size();
    total_after += now.size();
  }
  EXPECT_EQ(window_.edit2, U(std::to_string(total_before) + " bytes"));
  EXPECT_EQ(window_.edit3, U(std::to_string(total_after) + " bytes"));
  EXPECT_EQ(window_.edit4, U(std::to_string((total_before - total_after) / 1024) + " Kb"));
  EXPECT_EQ(window_.gauge_progress, 100);
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{u"Work done!"});
}

// What the photo needs to look right stays; everything personal goes.
TEST_F(RealToolRun, KeepsOrientationAndColourProfileAndDropsEverythingElse) {
  const std::string path = Photo("portrait.jpg", {.orientation = 6, .icc_profile = true});
  const std::map<std::string, std::string> before = ReadTags(path);
  for (const char* tag : {"IFD0:Orientation", "IFD0:Artist", "GPS:GPSLatitude", "XMP-dc:Title",
                          "IPTC:City", "IFD1:ThumbnailImage"}) {
    ASSERT_TRUE(before.contains(tag)) << tag;
  }
  Run(U(path));

  const std::string now = ReadFile(path);
  const std::map<std::string, std::string> after = ReadTags(path);
  EXPECT_EQ(after.at("IFD0:Orientation"), "6");
  EXPECT_EQ(IccProfile(now), SmallIccProfile());
  // Nothing is left but JFIF, the orientation (with the few fields EXIF
  // requires beside it) and the profile: no GPS, author, XMP, IPTC,
  // thumbnail or comment.
  for (const auto& [tag, value] : after) {
    const std::string group = tag.substr(0, tag.find(':'));
    EXPECT_TRUE(group == "JFIF" || group == "IFD0" || group.rfind("ICC", 0) == 0)
        << tag << " = " << value;
  }
  for (const char* tag : {"IFD0:Artist", "IFD0:Copyright", "IFD0:Make"}) {
    EXPECT_FALSE(after.contains(tag)) << tag;
  }
  std::vector<std::string> metadata_segments;
  for (const Segment& segment : HeaderSegments(now)) {
    if (segment.marker >= 0xE0 && segment.marker <= 0xEF) {
      metadata_segments.push_back(segment.identifier);
    } else if (segment.marker == 0xFE) {
      metadata_segments.push_back("comment");
    }
  }
  EXPECT_EQ(metadata_segments, (std::vector<std::string>{"JFIF", "Exif", "ICC_PROFILE"}));
  EXPECT_TRUE(ScanData(now) == ScanData(originals_[path])) << "the image itself changed";
  EXPECT_EQ(window_.edit2, U(std::to_string(originals_[path].size()) + " bytes"));
  EXPECT_EQ(window_.edit3, U(std::to_string(now.size()) + " bytes"));
}

// A photo from an older camera keeps a thumbnail in a JFXX segment (a
// JFIF extension), which exiftool files under the JFIF group that the run
// keeps: the thumbnail goes with the rest of the metadata, JFIF's own
// values (its units and densities) stay, and the image is the same.
TEST_F(RealToolRun, JfxxThumbnailGoesAndJfifValuesStay) {
  const std::string photo = Photo("old/jfxx.jpg");
  std::ofstream(photo, std::ios::binary | std::ios::trunc) << WithJfxxThumbnail(originals_[photo]);
  originals_[photo] = ReadFile(photo);
  const std::map<std::string, std::string> before = ReadTags(photo);
  ASSERT_TRUE(before.contains("JFXX:ThumbnailImage"));
  Run(U(dir_ / "old"));

  const std::string now = ReadFile(photo);
  const std::map<std::string, std::string> after = ReadTags(photo);
  EXPECT_FALSE(after.contains("JFXX:ThumbnailImage"));
  for (const Segment& segment : HeaderSegments(now)) EXPECT_NE(segment.identifier, "JFXX");
  for (const char* kept : {"JFIF:ResolutionUnit", "JFIF:XResolution", "JFIF:YResolution"}) {
    ASSERT_TRUE(after.contains(kept)) << kept;
    EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
  }
  EXPECT_FALSE(HasMetadata(now));
  EXPECT_TRUE(ScanData(now) == ScanData(originals_[photo]));
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{u"Work done!"});
}

TEST_F(RealToolRun, PhotoWithNeitherTagComesOutAsAPlainStripLeavesIt) {
  const std::string path = Photo("plain.jpg");
  const std::string copy = dir_ / "copy.jpg";
  fs::copy_file(path, copy);
  RunRealExiftool({"-q", "-all=", "--jfif:all", "-overwrite_original", copy});
  Run(U(path));
  EXPECT_TRUE(ReadFile(path) == ReadFile(copy)) << "differs from a plain strip";
}

// What the real tool refuses to write is left as it was, and the run says
// why, in plain words where the cause is known: a photo with a leftover
// NAME_exiftool_tmp beside it (a tool killed mid-write, which the tool
// will not overwrite), the leftover itself (an empty file, which it
// refuses in its own words), and a text file. Exactly those stay in the
// list, in the listing's order. A photo cut short before its end marker (a
// transfer broken off) is handed over once more with its trailer kept, and
// is clean then, GPS and all, its image data the same.
TEST_F(RealToolRun, FilesTheToolRefusedStayListedWithTheirReasons) {
  const std::string good = Photo("set/good.jpg");
  const std::string cut = Photo("set/day/cut.jpg");
  {
    const std::string whole = ReadFile(cut);
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 300);
    originals_[cut] = ReadFile(cut);
  }
  ASSERT_TRUE(ReadTags(cut).contains("GPS:GPSLatitude"));
  const std::string blocked = Photo("set/blocked.jpg");
  const std::string leftover = dir_.Write("set/blocked.jpg_exiftool_tmp", "");
  const std::string text = dir_.Write("set/notes.txt", "a text file\n");
  Run(U(dir_ / "set"));

  for (const std::string& photo : {good, cut}) {
    const std::string cleaned = ReadFile(photo);
    EXPECT_FALSE(HasMetadata(cleaned)) << photo;
    EXPECT_TRUE(ScanData(cleaned) == ScanData(originals_[photo])) << photo;
  }
  EXPECT_FALSE(ReadTags(cut).contains("GPS:GPSLatitude"));
  EXPECT_TRUE(ReadFile(blocked) == originals_[blocked]);
  std::vector<std::u16string> expected;
  for (const std::u16string& entry : last_listing_) {
    if (B(entry) != good && B(entry) != cut) expected.push_back(entry);
  }
  EXPECT_EQ(std::vector<std::u16string>(window_.list.begin(), window_.list.end()), expected);
  EXPECT_EQ(Sorted(expected),
            Sorted(std::vector<std::u16string>{U(blocked), U(leftover), U(text)}));
  EXPECT_EQ(window_.gauge_progress, 100);
  ASSERT_EQ(window_.messages.size(), 1u);
  // One file each: in the order they were met, which the listing's is.
  std::vector<std::u16string> lines;
  for (std::size_t at = 0, end; at <= window_.messages[0].size(); at = end + 1) {
    end = std::min(window_.messages[0].find(u'\n', at), window_.messages[0].size());
    lines.push_back(window_.messages[0].substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 6u) << B(window_.messages[0]);
  EXPECT_EQ(
      std::vector<std::u16string>(lines.begin(), lines.begin() + 3),
      (std::vector<std::u16string>{
          u"Work done!", u"",
          u"3 files were left as they were; they are still in the list. 2 files were cleaned."}));
  // The empty leftover and the text file are not handed to the tool.
  EXPECT_EQ(Sorted(std::vector<std::u16string>(lines.begin() + 3, lines.end())),
            (std::vector<std::u16string>{
                u"1 empty file: there is nothing in it to clean",
                u"1 file of a kind Velmora does not clean (it cleans JPEG, PNG, GIF, WebP and HEIC "
                u"photos)",
                u"1 photo with a leftover temporary file beside it"}));
}

// A window that lists while another run is working lists that run's
// temporary file; the other run ends before its turn, and takes it. Gone,
// it was not left as it was: the box says so apart, and the photo the
// other run was writing, no longer blocked, is cleaned.
TEST_F(RealToolRun, TemporaryFileGoneByItsTurnIsNotCountedAsLeft) {
  const std::string photo = Photo("busy/p033.jpg");
  const std::string temporary = dir_.Write("busy/p033.jpg_exiftool_tmp", "");
  window_.before = [&](const std::string& op) {
    if (op == "ListBox1.Assign") fs::remove(temporary);
  };
  Run(U(dir_ / "busy"));
  EXPECT_EQ(Sorted(std::vector<std::u16string>(last_listing_.begin(), last_listing_.end())),
            Sorted(std::vector<std::u16string>{U(photo), U(temporary)}));
  EXPECT_FALSE(fs::exists(temporary));
  const std::string now = ReadFile(photo);
  EXPECT_FALSE(HasMetadata(now));
  EXPECT_TRUE(ScanData(now) == ScanData(originals_[photo]));
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{u"Work done!\n\n1 listed file was gone by its turn."});
}

// Two Velmoras on one folder with the real exiftool, both starting at the
// same photo: they take turns, so no photo is lost to the tool's fallback
// when two renames of one temporary file meet; every photo is clean, and
// both runs end in plain "Work done!" (the later finds each photo clean
// already, which exiftool counts as done).
TEST_F(RealToolRun, TwoRunsOnOneFolderLoseNoPhoto) {
  std::vector<std::string> photos;
  for (int i = 0; i < 12; ++i)
    photos.push_back(Photo(("shared/p" + std::to_string(i) + ".jpg").c_str()));
  RecordingWindow second;
  core::SharedWithWindow second_shared;
  second.edit1 = U(dir_ / "shared");
  std::thread other([&] { core::ProcessPath(second, second_shared); });
  Run(U(dir_ / "shared"));
  other.join();
  for (const std::string& photo : photos) {
    ASSERT_TRUE(fs::exists(photo)) << photo << " was lost";
    const std::string now = ReadFile(photo);
    EXPECT_FALSE(HasMetadata(now)) << photo;
    EXPECT_TRUE(ScanData(now) == ScanData(originals_[photo])) << photo;
  }
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{u"Work done!"});
  EXPECT_EQ(second.messages, std::vector<std::u16string>{u"Work done!"});
}

// exiftool runs .ExifTool_config as Perl code from $HOME, or from its
// working folder, the photo's, without one: a file planted beside the
// photos must never run, while the user's own still does.
TEST_F(RealToolRun, ConfigurationPlantedBesideThePhotosNeverRuns) {
  const auto config_making = [](const std::string& marker) {
    return "open(my $f, '>', '" + marker + "'); close($f); 1;\n";
  };
  const std::string photo = Photo("photos/a.jpg");
  dir_.Write("photos/.ExifTool_config", config_making(dir_ / "planted-ran"));
  dir_.Write("home/.ExifTool_config", config_making(dir_ / "own-ran"));
  {
    const ScopedEnv no_home("HOME", std::nullopt);
    Run(U(dir_ / "photos"));  // the planted file itself is listed and refused
  }
  EXPECT_FALSE(fs::exists(dir_ / "planted-ran"));
  EXPECT_FALSE(HasMetadata(ReadFile(photo)));
  {
    const ScopedEnv home("HOME", dir_ / "home");
    Run(U(photo));
  }
  EXPECT_TRUE(fs::exists(dir_ / "own-ran"));
  EXPECT_FALSE(fs::exists(dir_ / "planted-ran"));
}

// A photo in a folder the user may not write to cannot be rewritten: it
// stays listed. Root writes anywhere, so this needs another user.
TEST_F(RealToolRun, PhotoInAReadOnlyFolderStaysListed) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
  const std::string photo = Photo("locked/a.jpg");
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  Run(U(dir_ / "locked"));
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
  EXPECT_TRUE(ReadFile(photo) == originals_[photo]);
  EXPECT_EQ(window_.list, rtl::StringList{U(photo)});
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{u"Work done!\n\n1 file was left as it was; it is still in "
                                        u"the list. No file was cleaned.\n"
                                        u"1 photo in a folder that cannot be written"});
}

struct NamedCase {
  const char* label;
  // Makes the photos and returns the path to type; `photos` are the ones
  // the run must clean, `untouched` the ones it must leave alone.
  std::function<std::u16string(RealToolRun&, std::vector<std::string>& photos,
                               std::vector<std::string>& untouched)>
      arrange;
  std::u16string message = u"Work done!";  // the closing box
  friend void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.label; }
};

class RealToolNamedPath : public RealToolRun, public ::testing::WithParamInterface<NamedCase> {};

// What the user named is what gets cleaned: no more, no less.
TEST_P(RealToolNamedPath, CleansExactlyWhatWasNamed) {
  std::vector<std::string> photos, untouched;
  const std::u16string typed = GetParam().arrange(*this, photos, untouched);
  std::error_code error;
  const bool typed_a_link = fs::is_symlink(P(B(typed)), error);
  Run(typed);
  EXPECT_EQ(fs::is_symlink(P(B(typed)), error), typed_a_link);  // a link stays a link
  std::uint64_t total_before = 0, total_after = 0;
  for (const std::string& path : photos) {
    const std::string now = ReadFile(path);
    EXPECT_FALSE(HasMetadata(now)) << path;
    EXPECT_TRUE(HasJfif(now)) << path;
    EXPECT_TRUE(ScanData(now) == ScanData(originals_[path])) << path;
    total_before += originals_[path].size();
    total_after += now.size();
  }
  for (const std::string& path : untouched) {
    EXPECT_TRUE(ReadFile(path) == originals_[path]) << path << " was changed";
  }
  EXPECT_EQ(window_.edit2, U(std::to_string(total_before) + " bytes"));
  EXPECT_EQ(window_.edit3, U(std::to_string(total_after) + " bytes"));
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{GetParam().message});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RealToolNamedPath,
    ::testing::Values(NamedCase{"nul_in_the_path",
                                [](RealToolRun& t, auto&, auto& untouched) {
                                  untouched.push_back(t.Photo("photos/a.jpg"));
                                  return U(t.dir_ / "photos") + std::u16string(1, u'\0') +
                                         u"holiday.jpg";
                                },
                                u"Work done!\n\nNo file was found at that path."},
                      NamedCase{"link_to_a_photo",
                                [](RealToolRun& t, auto& photos, auto&) {
                                  photos.push_back(t.Photo("real/a.jpg"));
                                  fs::create_symlink(t.dir_ / "real/a.jpg", t.dir_ / "link.jpg");
                                  return U(t.dir_ / "link.jpg");
                                }},
                      NamedCase{"folder_named_like_a_photo",
                                [](RealToolRun& t, auto& photos, auto& untouched) {
                                  photos.push_back(t.Photo("set.jpg/top.jpg"));
                                  photos.push_back(t.Photo("set.jpg/inner/deep.jpg"));
                                  untouched.push_back(t.Photo("beside.jpg"));
                                  return U(t.dir_ / "set.jpg");
                                }}),
    [](const auto& info) { return info.param.label; });

TEST_F(RealToolRun, SingleFileNamedLikeAnOptionIsStripped) {
  Photo("-all=.jpg");
  Run(u"-all=.jpg");
  const std::string now = ReadFile(dir_ / "-all=.jpg");
  EXPECT_FALSE(HasMetadata(now));
  EXPECT_TRUE(HasJfif(now));
  EXPECT_EQ(window_.edit3, U(std::to_string(now.size()) + " bytes"));
  // No backup copy is left beside the photo.
  EXPECT_FALSE(fs::exists(dir_ / "-all=.jpg_original"));
}

// Another program renames the shared folder's sub-folder away and puts a
// link to a folder elsewhere in its place while exiftool starts for the
// first photo. That start is bound to the real folder; nothing outside the
// named folder changes.
TEST_F(RealToolRun, FolderSwappedForALinkWhileTheToolStartsLeadsItNowhereElse) {
  std::vector<std::string> inside, outside;
  for (const char* name : {"a1.jpg", "a2.jpg", "a3.jpg"}) {
    inside.push_back(Photo((std::string("share/sub/") + name).c_str()));
    outside.push_back(Photo((std::string("victim/") + name).c_str()));
  }
  // exiftool.exe swaps the folder on its first start, then is the real one.
  fs::remove(dir_ / "exiftool.exe");
  const std::string sub = dir_ / "share/sub";
  dir_.Write("exiftool.exe",
             "#!/bin/sh\n"
             "if [ ! -e '" +
                 sub +
                 ".moved' ]; then\n"
                 "  mv '" +
                 sub + "' '" + sub +
                 ".moved'\n"
                 "  ln -s '" +
                 (dir_ / "victim") + "' '" + sub +
                 "'\n"
                 "fi\n"
                 "exec '" +
                 RealExiftool() + "' \"$@\"\n");
  fs::permissions(dir_ / "exiftool.exe", fs::perms::owner_all);
  Run(U(dir_ / "share"));

  for (const std::string& path : outside) {
    EXPECT_TRUE(ReadFile(path) == originals_[path]) << path << " was changed";
  }
  // The photo the tool first started for is clean, where the real folder
  // now is; the other two were not reached through the link.
  int cleaned = 0;
  for (const std::string& path : inside) {
    const std::string moved = sub + ".moved/" + fs::path(path).filename().string();
    const std::string now = ReadFile(moved);
    if (HasMetadata(now)) {
      EXPECT_TRUE(now == originals_[path]) << moved << " was changed";
    } else {
      ++cleaned;
      EXPECT_TRUE(ScanData(now) == ScanData(originals_[path])) << moved;
    }
  }
  EXPECT_EQ(cleaned, 1);
  EXPECT_TRUE(fs::is_symlink(sub));
  // Cleaned where its folder moved to, the first photo is not counted so:
  // it cannot be read again where it was to be seen clean.
  EXPECT_EQ(window_.list.size(), 3u);
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{
                u"Work done!\n\n3 files were left as they were; they are still in the list. No "
                u"file was cleaned.\n"
                u"2 entries that are not regular files (folders, links or devices)\n"
                u"1 photo that could not be read again after the tool to see it clean (it or its "
                u"folder moved meanwhile)"});
}

// Where the system code page cannot carry a name, Windows hands the tool
// the command that reads the name from its input, and the name's argument
// line there. The real tool reads such a line exactly: it opens that file,
// whatever the name holds, and no file whose name the line resembles.
TEST_F(RealToolRun, ArgumentLineOnItsInputNamesExactlyThatFile) {
  Photo("1.jpg");  // what "#1.jpg" or " 1.jpg" would become, read loosely
  Photo("x.jpg");
  for (const char* name : {"$HOME @x \"q\" \\n.jpg", "#1.jpg", " 1.jpg", "-all=.jpg",
                           "caf\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F.jpg"}) {
    const std::string path = Photo(name);
    std::vector<std::u16string> words;
    std::string line;
    ASSERT_TRUE(os::LastArgumentOnInput(core::ToolCommandLine(U(name)), U(name), words, line));
    std::vector<std::string> args;
    for (std::size_t i = 1; i < words.size(); ++i) args.push_back(B(words[i]));  // not its name
    RunRealExiftool(args, line);
    EXPECT_FALSE(HasMetadata(ReadFile(path))) << name;
    for (const char* other : {"1.jpg", "x.jpg"}) {
      EXPECT_TRUE(ReadFile(dir_ / other) == originals_[dir_ / other]) << other << " for " << name;
    }
  }
}

}  // namespace

// A camera card's folder: only the photos of kinds the tool cleans whole go
// to it, by their content whatever their names, and come out clean and
// decoding as before; every other file stays byte for byte as it was,
// listed with a reason that names its kind. exiftool refuses a photo whose
// name says another kind, which says so.
TEST_F(RealToolRun, OnlyKindsTheToolCleansWholeAreHandedOver) {
  const std::vector<CameraFile> files = WriteCameraFolder(dir_ / "card");
  std::map<std::string, std::string> pixels;
  for (const CameraFile& file : files) {
    originals_[file.path] = ReadFile(file.path);
    if (file.handed_over) {
      ASSERT_TRUE(HasPersonalTags(file.path)) << file.path;
      pixels[file.path] = DecodedPixels(file.path);
      ASSERT_FALSE(pixels[file.path].empty()) << file.path;
    }
  }
  ASSERT_TRUE(ReadTags(dir_ / "card/notes/trip.pdf").contains("PDF:Author"));
  ASSERT_TRUE(ReadTags(dir_ / "card/DCIM/MVI_0006.MP4").contains("QuickTime:CreateDate"));
  Run(U(dir_ / "card"));

  int left = 0;
  for (const CameraFile& file : files) {
    const std::string now = ReadFile(file.path);
    const auto row = std::find(window_.list.begin(), window_.list.end(), U(file.path));
    if (file.reason.empty()) {
      EXPECT_FALSE(HasPersonalTags(file.path)) << file.path;
      EXPECT_TRUE(DecodedPixels(file.path) == pixels[file.path]) << file.path;
      EXPECT_EQ(row, window_.list.end()) << file.path;
      continue;
    }
    ++left;
    EXPECT_TRUE(now == originals_[file.path]) << file.path << " was changed";
    ASSERT_NE(row, window_.list.end()) << file.path;
    const std::u16string note = window_.notes[U(file.path)];
    EXPECT_TRUE(note.starts_with(u"Left as it was: " + U(file.reason))) << B(note);
  }
  EXPECT_EQ(window_.list.size(), static_cast<std::size_t>(left));
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_TRUE(window_.messages[0].starts_with(u"Work done!\n\n" + U(std::to_string(left)) +
                                              u" files were left as they were"))
      << B(window_.messages[0]);
}
