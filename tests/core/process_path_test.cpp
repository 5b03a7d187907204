#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/ListFiles.h"
#include "core/ProcessPath.h"
#include "core/ToolRunner.h"
#include "tests/support/RunFixture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using rtl::StringList;
using testing_support::B;
using testing_support::Native;
using testing_support::P;
using testing_support::PhotoBytes;
using testing_support::ReadToolLog;
using testing_support::ScopedCurrentDirectory;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::U;

namespace {

// Shown first when the tool is absent; a closing box still follows it, so such a run leaves two
// messages in this order.
constexpr char16_t kMissing[] = u"Can not find exiftool.exe!";
// The whole closing text of a run in which the tool cleaned what it was given. The longer variants
// start with the same words, so tests compare complete strings, not prefixes.
constexpr char16_t kDone[] = u"Work done!";
// The closing box after "Can not find exiftool.exe!".
const std::u16string kNothingHandedOver = u"Work done!\n\nNo file was handed to the tool.";
// The closing box where a run found nothing to process.
const std::u16string kNothingFound = u"Work done!\n\nNo file was found at that path.";
// Closing text of the folder route when the path names nothing at all, as with the bare word
// "jpg".
const std::u16string kNoFolder =
    u"Work done!\n\nNo file was found at that path: it names no folder.";
// Closing text of the folder route when the path does exist but is a file, for example one.JPG or
// x.jpe, whose endings fail the single-photo test.
const std::u16string kAFile =
    u"Work done!\n\nNo file was found at that path: it names a file, not a folder. Only a path "
    u"that ends in .jpg or .jpeg, in lower case, is taken as one photo.";

using ProcessPathTest = testing_support::RunFixture;

// What a run does to the list box. Single-photo runs append the typed path to older entries;
// folder runs replace the older entries with the listing and take out what was cleaned, which ends
// in an empty list when nothing is refused.
enum class ListAfter { kUnchanged, kPathAppended, kEmpty };

// One row of the end-state table: how to set up the disk, then what the window must hold
// afterwards. The label doubles as the test name, so it must be unique and use only letters,
// digits and underscores.
struct EndStateCase {
  const char* label;
  // Called inside the test body, because the temporary folder belongs to the fixture and does not
  // exist yet when the table is built.
  std::function<std::string(TempDir&)> arrange;  // returns the path to type
  bool tool_present;
  ListAfter list;
  const char16_t* edit2;
  const char16_t* edit3;
  const char16_t* edit4;
  // 42 here means the gauge was left alone, since the test presets that value; 0 and 100 are
  // values the folder route sets itself.
  int gauge;
  // True when the run must have replaced the saved listing, even if the new one is empty.
  bool new_listing;
  std::vector<std::u16string> messages;
  // GoogleTest finds this friend by argument-dependent lookup and prints the label on failure
  // instead of the raw bytes of the struct.
  friend void PrintTo(const EndStateCase& c, std::ostream* out) { *out << c.label; }
};

class ProcessPathEndStates : public ProcessPathTest,
                             public ::testing::WithParamInterface<EndStateCase> {};

// Fills the window and the saved listing with recognisable old values, runs once, and compares
// each with its row. A value the run forgot to clear shows up as "stale", and one it should not
// have touched shows up as changed.
TEST_P(ProcessPathEndStates, LeaveTheStateOfTheirKind) {
  const EndStateCase& c = GetParam();
  const std::u16string path = U(c.arrange(dir_));
  if (!c.tool_present) fs::remove(P(dir_ / "exiftool.exe"));
  // Earlier state that each kind of end must keep or replace.
  const StringList old_list = {u"earlier entry"};
  window_.list = old_list;
  window_.edit2 = window_.edit3 = window_.edit4 = u"stale";
  // Deliberately neither 0 nor 100, so an untouched gauge can be told from one that was reset or
  // filled.
  window_.gauge_progress = 42;
  last_listing_ = {u"earlier listing"};

  Run(path);

  // The typed path is saved in all of these cases, including the empty path and a missing tool.
  EXPECT_EQ(current_path_, path);
  EXPECT_EQ(window_.edit2, c.edit2);
  EXPECT_EQ(window_.edit3, c.edit3);
  EXPECT_EQ(window_.edit4, c.edit4);
  EXPECT_EQ(window_.gauge_progress, c.gauge);
  EXPECT_EQ(window_.messages, c.messages);
  switch (c.list) {
    case ListAfter::kUnchanged:
      EXPECT_EQ(window_.list, old_list);
      break;
    case ListAfter::kPathAppended:
      EXPECT_EQ(window_.list, (StringList{u"earlier entry", path}));
      break;
    case ListAfter::kEmpty:
      EXPECT_TRUE(window_.list.empty());
      break;
  }
  if (c.new_listing) {
    // Listing again after the run gives the same names, since the tool changes sizes but leaves
    // the files in place. For a path that is no folder this compares against whatever ListFiles
    // gives for it.
    EXPECT_EQ(last_listing_, core::ListFiles(path, u"*.*", true, true));
  } else {
    EXPECT_EQ(last_listing_, StringList{u"earlier listing"});
  }
  if (!c.tool_present) {
    EXPECT_TRUE(Calls().empty());
  }
}

// Windows makes "a.jpg " as "a.jpg", dropping the blank that the lookup
// keeps: there the path names nothing at all.
#ifdef _WIN32
const std::u16string& kAfterTrailingBlank = kNoFolder;
#else
const std::u16string& kAfterTrailingBlank = kAFile;
#endif

std::string Folder3(TempDir& d) {
  d.Write("in/a.bin", PhotoBytes(1000, 'a'));
  d.Write("in/sub/b.bin", PhotoBytes(2000, 'b'));
  d.Write("in/c.bin", PhotoBytes(3000, 'c'));
  return d / "in";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ProcessPathEndStates,
    ::testing::Values(
        EndStateCase{"empty_path",
                     [](TempDir&) { return std::string(); },
                     true,
                     ListAfter::kUnchanged,
                     u"",
                     u"",
                     u"",
                     42,
                     false,
                     {}},
        EndStateCase{"tool_missing_folder",
                     Folder3,
                     false,
                     ListAfter::kUnchanged,
                     u"",
                     u"",
                     u"0 Kb",
                     42,
                     false,
                     {kMissing, kNothingHandedOver}},
        EndStateCase{"tool_missing_jpeg",
                     [](TempDir& d) { return d.Write("one.jpg", PhotoBytes(500, 'j')); },
                     false,
                     ListAfter::kUnchanged,
                     u"",
                     u"",
                     u"0 Kb",
                     42,
                     false,
                     {kMissing, kNothingHandedOver}},
        EndStateCase{"single_jpg",
                     [](TempDir& d) { return d.Write("one.jpg", PhotoBytes(5000, 'j')); },
                     true,
                     ListAfter::kPathAppended,
                     u"5000 bytes",
                     u"4900 bytes",
                     u"0 Kb",
                     42,
                     false,
                     {kDone}},
        EndStateCase{"single_jpeg",
                     [](TempDir& d) { return d.Write("one.jpeg", PhotoBytes(2148, 'j')); },
                     true,
                     ListAfter::kPathAppended,
                     u"2148 bytes",
                     u"2048 bytes",
                     u"0 Kb",
                     42,
                     false,
                     {kDone}},
        EndStateCase{"folder_with_files",
                     Folder3,
                     true,
                     ListAfter::kEmpty,
                     u"6000 bytes",
                     u"5700 bytes",
                     u"0 Kb",
                     100,
                     true,
                     {kDone}},
        EndStateCase{"folder_with_nothing",
                     [](TempDir& d) { return d.MakeDir("void/deep"); },
                     true,
                     ListAfter::kEmpty,
                     u"",
                     u"",
                     u"0 Kb",
                     0,
                     true,
                     {kNothingFound}},
        EndStateCase{"capital_JPG_goes_the_folder_way",
                     [](TempDir& d) { return d.Write("one.JPG", PhotoBytes(500, 'j')); },
                     true,
                     ListAfter::kEmpty,
                     u"",
                     u"",
                     u"0 Kb",
                     0,
                     true,
                     {kAFile}},
        EndStateCase{"missing_jpg_still_appended",
                     [](TempDir& d) { return d / "missing.jpg"; },
                     true,
                     ListAfter::kPathAppended,
                     u"0 bytes",
                     u"0 bytes",
                     u"0 Kb",
                     42,
                     false,
                     {kNothingFound}},
        EndStateCase{"bare_jpg_is_no_file_name",
                     [](TempDir&) { return std::string("jpg"); },
                     true,
                     ListAfter::kEmpty,
                     u"",
                     u"",
                     u"0 Kb",
                     0,
                     true,
                     {kNoFolder}},
        EndStateCase{"jpe_is_no_jpeg",
                     [](TempDir& d) { return d.Write("x.jpe", "e"); },
                     true,
                     ListAfter::kEmpty,
                     u"",
                     u"",
                     u"0 Kb",
                     0,
                     true,
                     {kAFile}},
        EndStateCase{"folder_named_like_a_jpeg_goes_the_folder_way",
                     [](TempDir& d) {
                       d.Write("set.jpg/a.bin", PhotoBytes(1000, 'a'));
                       d.Write("set.jpg/day/b.bin", PhotoBytes(3000, 'b'));
                       return d / "set.jpg";
                     },
                     true,
                     ListAfter::kEmpty,
                     u"4000 bytes",
                     u"3800 bytes",
                     u"0 Kb",
                     100,
                     true,
                     {kDone}},
        EndStateCase{"trailing_blank",
                     [](TempDir& d) { return d.Write("a.jpg ", "e"); },
                     true,
                     ListAfter::kEmpty,
                     u"",
                     u"",
                     u"0 Kb",
                     0,
                     true,
                     {kAfterTrailingBlank}}),
    [](const auto& info) { return info.param.label; });

TEST_F(ProcessPathTest, ProcessesLastListedFirstAndEmptiesTheQueueAsItGoes) {
  // Every kind of name is handed over: capitals, no extension, hidden.
  dir_.Write("tree/A.JPG", PhotoBytes(300, '1'));
  dir_.Write("tree/.hidden", PhotoBytes(300, '2'));
  dir_.Write("tree/sub/README", PhotoBytes(300, '3'));
  dir_.Write("tree/z.png", PhotoBytes(300, '4'));
  const StringList listing = core::ListFiles(U(dir_ / "tree"), u"*.*", true, true);
  ASSERT_EQ(listing.size(), 4u);

  // At each size shown: how many tool calls had been made, and the list.
  std::vector<std::pair<std::string, std::size_t>> shown;
  std::vector<std::size_t> list_sizes_at_refresh;
  window_.before = [&](const std::string& op) {
    if (op == "Edit2" || op == "Edit3") shown.emplace_back(op, Calls().size());
    if (op == "ListBox1.Refresh") list_sizes_at_refresh.push_back(window_.list.size());
  };
  Run(U(dir_ / "tree"));

  std::vector<std::string> reversed;
  for (auto it = listing.rbegin(); it != listing.rend(); ++it) reversed.push_back(B(*it));
  EXPECT_EQ(ProcessedFiles(), reversed);
  EXPECT_EQ(list_sizes_at_refresh, (std::vector<std::size_t>{3, 2, 1, 0}));
  // The size before is shown before the tool starts, the size after once it
  // has ended: clear (0 calls) twice, then per file before=k, after=k+1.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"Edit2", 0}, {"Edit3", 0}, {"Edit2", 0}, {"Edit3", 1}, {"Edit2", 1},
      {"Edit3", 2}, {"Edit2", 2}, {"Edit3", 3}, {"Edit2", 3}, {"Edit3", 4}};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(window_.edit2, u"1200 bytes");
  EXPECT_EQ(window_.edit3, u"800 bytes");
}

// The files the tool refused are left as they were: their entries stay in
// the list, in the listing's order, the figures count them as they are, and
// the closing box says how many there are. Every file is still handed over.
TEST_F(ProcessPathTest, FilesTheToolRefusesStayListedInOrderAndAreCounted) {
  for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin"}) {
    dir_.Write(std::string("in/") + name, PhotoBytes(1000, 'x'));
  }
  const StringList listing = core::ListFiles(U(dir_ / "in"), u"*.*", true, true);
  ASSERT_EQ(listing.size(), 6u);
  const auto name = [](const std::u16string& path) {
    return B(path.substr(path.rfind(os::kPathSeparator) + 1));
  };
  const ScopedEnv refuse("VELMORA_FAKE_REFUSE", name(listing[1]) + "," + name(listing[4]));
  Run(U(dir_ / "in"));

  EXPECT_EQ(Calls().size(), 6u);
  EXPECT_EQ(window_.list, (StringList{listing[1], listing[4]}));
  EXPECT_EQ(window_.edit2, u"6000 bytes");
  EXPECT_EQ(window_.edit3, u"5600 bytes");  // four cut by 100 bytes, two as they were
  EXPECT_EQ(window_.edit4, u"0 Kb");
  EXPECT_EQ(window_.gauge_history, (std::vector<int>{0, 16, 33, 50, 66, 83, 100}));
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{
                                  u"Work done!\n\n2 files were left as they were; they are still "
                                  u"in the list. 4 files were cleaned.\n"
                                  u"2 files the tool did not clean (it ended with status 1)"});
}

// Why each file was left, as the tool says it on its error output: the
// closing box counts the reasons, most common first, in plain words where
// the cause is known and in the tool's own otherwise, five at most.
TEST_F(ProcessPathTest, ReasonsForTheFilesLeftAreCountedMostCommonFirst) {
  const struct {
    const char* message;  // what the stand-in says for the file ("": nothing)
    int files;
  } refusals[] = {
      {"Writing of TXT files is not yet supported", 3},
      {"Corrupted JPEG image", 2},
      {"File format error", 2},
      {"Not a valid JPG", 1},
      {"Error creating file", 6},
      {"Temporary file already exists", 4},
      {"Something new went wrong", 2},
      {"", 1},
  };
  std::string refused;
  std::string messages;
  int file = 0;
  for (const auto& refusal : refusals) {
    for (int i = 0; i < refusal.files; ++i, ++file) {
      const std::string name = "f" + std::to_string(file) + ".bin";
      dir_.Write("in/" + name, PhotoBytes(16, 'x'));
      refused += name + ",";
      if (*refusal.message != '\0') messages += name + "=" + refusal.message + "|";
    }
  }
  const ScopedEnv refuse("VELMORA_FAKE_REFUSE", refused);
  const ScopedEnv error("VELMORA_FAKE_ERROR", messages);
  Run(U(dir_ / "in"));
  EXPECT_EQ(Calls().size(), 21u);  // none of these refusals is tried again
  EXPECT_EQ(window_.list.size(), 21u);
  // Each row says why, the tool's words with it.
  const auto note = [this](const char* name) {
    return window_.notes[U(dir_ / (std::string("in/") + name))];
  };
  EXPECT_EQ(note("f0.bin"),
            u"Left as it was: file exiftool cannot write (exiftool: \u201CWriting of TXT files "
            u"is not yet supported\u201D)");
  EXPECT_EQ(note("f3.bin"),
            u"Left as it was: damaged or cut-off photo (exiftool: \u201CCorrupted JPEG "
            u"image\u201D)");
  EXPECT_EQ(note("f18.bin"), u"Left as it was: exiftool said \u201CSomething new went wrong\u201D");
  EXPECT_EQ(note("f20.bin"),
            u"Left as it was: file the tool did not clean (it ended with status 1)");
  EXPECT_EQ(window_.notes.size(), 21u);
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{u"Work done!\n\n21 files were left as they were; they are "
                                        u"still in the list. No file was cleaned.\n"
                                        u"6 photos in folders that cannot be written\n"
                                        u"5 damaged or cut-off photos\n"
                                        u"4 photos with a leftover temporary file beside them\n"
                                        u"3 files exiftool cannot write\n"
                                        u"2 files: Something new went wrong\n"
                                        u"and 1 more"});
}

// A photo with a JFXX segment (a JFIF extension holding a thumbnail) among
// its header segments, however far behind others it stands, is handed over
// with the JFIF group let go and its values copied back, so the thumbnail
// goes too; every other photo gets the command as always, one with "JFXX"
// in its image data among them.
TEST_F(ProcessPathTest, OnlyAPhotoWithAJfxxSegmentLetsTheJfifGroupGo) {
  const auto segment = [](char marker, const std::string& payload) {
    return std::string("\xFF") + marker + static_cast<char>((payload.size() + 2) >> 8) +
           static_cast<char>((payload.size() + 2) & 0xFF) + payload;
  };
  const std::string jfif = segment('\xE0', std::string("JFIF\0", 5) + std::string(8, 'd'));
  const std::string jfxx = segment('\xE0', std::string("JFXX\0\x10", 6) + std::string(8, 'd'));
  std::string comments;  // 1.1 MiB of them, past any fixed first read
  while (comments.size() < 1100 * 1024) comments += segment('\xFE', std::string(65000, 'c'));
  const std::string end("\xFF\xDA\x00\x02scan\xFF\xD9", 10);
  dir_.Write("in/old.jpg", "\xFF\xD8" + jfif + jfxx + end);
  dir_.Write("in/far.jpg", "\xFF\xD8" + jfif + comments + jfxx + end);
  dir_.Write("in/new.jpg", "\xFF\xD8" + jfif + end);
  dir_.Write("in/scan.jpg",
             "\xFF\xD8" + jfif + "\xFF\xDA\x00\x02" + std::string("JFXX\0", 5) + end);
  Run(U(dir_ / "in"));
  const std::vector<std::string> kept = {"-all=",        "--jfif:all",   "-tagsfromfile",      "@",
                                         "-icc_profile", "-orientation", "-overwrite_original"};
  const std::vector<std::string> copied_back = {"-all=",
                                                "-tagsfromfile",
                                                "@",
                                                "-jfif:resolutionunit",
                                                "-jfif:xresolution",
                                                "-jfif:yresolution",
                                                "-icc_profile",
                                                "-orientation",
                                                "-overwrite_original"};
  std::map<std::string, std::vector<std::string>> words;  // by file name
  for (const auto& call : Calls()) {
    words[fs::path(P(call.opened)).filename().string()] =
        std::vector<std::string>(call.args.begin() + 1, call.args.end() - 1);
  }
  EXPECT_EQ(words["old.jpg"], copied_back);
  EXPECT_EQ(words["far.jpg"], copied_back);
  EXPECT_EQ(words["new.jpg"], kept);
  EXPECT_EQ(words["scan.jpg"], kept);
  for (const char* name : {"in/old.jpg", "in/far.jpg"}) {
    const std::string now = testing_support::ReadFile(dir_ / name);
    EXPECT_EQ(now.find("JFXX"), std::string::npos) << name;
    EXPECT_NE(now.find("JFIF"), std::string::npos) << name;
  }
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{u"Work done!"});
}

// A photo cut short in its transfer lacks its end marker, which the tool
// checks for its trailer: handed over once more with the trailer kept
// ("--trailer:all" after "-all=", all else the same), it is cleaned.
TEST_F(ProcessPathTest, PhotoCutShortIsCleanedWithItsTrailerKept) {
  dir_.Write("in/cut.jpg", PhotoBytes(1000, 'c'));
  const ScopedEnv refuse("VELMORA_FAKE_REFUSE", "cut.jpg");
  const ScopedEnv error("VELMORA_FAKE_ERROR", "JPEG EOI marker not found");
  Run(U(dir_ / "in"));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  std::vector<std::string> kept = calls[0].args;
  kept.insert(kept.begin() + 2, "--trailer:all");
  EXPECT_EQ(calls[1].args, kept);
  EXPECT_EQ(calls[1].opened, calls[0].opened);
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.edit3, u"900 bytes");
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{u"Work done!"});
}

struct ChangedBeforeItsTurnCase {
  const char* label;
  // Done to in/sub once the listing is made, before any file's turn; false
  // where this system cannot.
  std::function<bool(TempDir&)> change;
  std::vector<const char*> left;  // the entries that stay, besides b.bin
  const char16_t* message;
  friend void PrintTo(const ChangedBeforeItsTurnCase& c, std::ostream* out) { *out << c.label; }
};

class ChangedBeforeItsTurn : public ProcessPathTest,
                             public ::testing::WithParamInterface<ChangedBeforeItsTurnCase> {};

// A listed file that nothing is at by its turn (another run's temporary
// file, one removed or renamed meanwhile) was not left as it was: its
// entry goes, and the box counts it apart from the files left, such as
// b.bin, which the tool refuses. Something else at its name is left.
TEST_P(ChangedBeforeItsTurn, IsGoneOrLeft) {
  const auto& c = GetParam();
  for (const char* name : {"a.bin", "b.bin", "sub/one.bin", "sub/two.bin"}) {
    dir_.Write(std::string("in/") + name, PhotoBytes(1000, 'x'));
  }
  const ScopedEnv refuse("VELMORA_FAKE_REFUSE", "b.bin");
  bool changed = false;
  window_.before = [&](const std::string& op) {
    if (op == "ListBox1.Assign") changed = c.change(dir_);
  };
  Run(U(dir_ / "in"));
  if (!changed) GTEST_SKIP() << "this system cannot make the change";

  std::vector<std::string> stay = {dir_ / "in/b.bin"};
  for (const char* name : c.left) stay.push_back(dir_ / (std::string("in/") + name));
  StringList expected;
  for (const auto& entry : last_listing_) {
    if (std::find(stay.begin(), stay.end(), B(entry)) != stay.end()) expected.push_back(entry);
  }
  EXPECT_EQ(window_.list, expected);
  EXPECT_EQ(Calls().size(), 2u);  // a.bin and b.bin
  // What is at the names left counts as it is (a link its own size).
  std::int64_t at_names_left = 0;
  for (const char* name : c.left)
    at_names_left += core::FileSizeOf(U(dir_ / (std::string("in/") + name)));
  EXPECT_EQ(window_.edit2, U(std::to_string(2000 + at_names_left) + " bytes"));
  EXPECT_EQ(window_.edit3, U(std::to_string(1900 + at_names_left) + " bytes"));
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{c.message});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedBeforeItsTurn,
    ::testing::Values(
        ChangedBeforeItsTurnCase{"removed",
                                 [](TempDir& d) {
                                   fs::remove(P(d / "in/sub/one.bin"));
                                   fs::remove(P(d / "in/sub/two.bin"));
                                   return true;
                                 },
                                 {},
                                 u"Work done!\n\n1 file was left as it was; it is still in the "
                                 u"list. 1 file was cleaned.\n"
                                 u"1 file the tool did not clean (it ended with status 1)\n"
                                 u"2 listed files were gone by their turn."},
        ChangedBeforeItsTurnCase{"folder_renamed",
                                 [](TempDir& d) {
                                   // Windows refuses while the listing holds the folder.
                                   std::error_code error;
                                   fs::rename(P(d / "in/sub"), P(d / "in/sub.moved"), error);
                                   return !error;
                                 },
                                 {},
                                 u"Work done!\n\n1 file was left as it was; it is still in the "
                                 u"list. 1 file was cleaned.\n"
                                 u"1 file the tool did not clean (it ended with status 1)\n"
                                 u"2 listed files were gone by their turn."},
        ChangedBeforeItsTurnCase{
            "one_removed_one_replaced_by_a_folder",
            [](TempDir& d) {
              fs::remove(P(d / "in/sub/one.bin"));
              fs::remove(P(d / "in/sub/two.bin"));
              return fs::create_directory(P(d / "in/sub/two.bin"));
            },
            {"sub/two.bin"},
            u"Work done!\n\n2 files were left as they were; they are still in the list. 1 file was "
            u"cleaned.\n"
            u"1 entry that is not a regular file (a folder, a link or a device)\n"
            u"1 file the tool did not clean (it ended with status 1)\n"
            u"1 listed file was gone by its turn."},
        ChangedBeforeItsTurnCase{
            "replaced_by_links",
            [](TempDir& d) {
              std::error_code error;
              for (const char* name : {"in/sub/one.bin", "in/sub/two.bin"}) {
                fs::remove(P(d / name));
                fs::create_symlink(P(d / "in/a.bin"), P(d / name), error);
                if (error || !fs::is_symlink(P(d / name))) return false;
              }
              return true;
            },
            {"sub/one.bin", "sub/two.bin"},
            u"Work done!\n\n3 files were left as they were; they are still in the list. 1 file was "
            u"cleaned.\n"
            u"2 entries that are not regular files (folders, links or devices)\n"
            u"1 file the tool did not clean (it ended with status 1)"}),
    [](const auto& info) { return info.param.label; });

// However the tool fails (a status but 0, or killed), the file was not
// cleaned; a single file's entry stays as always.
TEST_F(ProcessPathTest, SingleFileTheToolDidNotCleanIsNamedInTheBox) {
  const struct {
    const char* mode;
    std::u16string_view reason;
  } cases[] = {
      {"fail", u"1 file the tool did not clean (it ended with status 1)"},
      {"exit:3", u"1 file the tool did not clean (it ended with status 3)"},
#ifdef _WIN32
      // Terminated, a process ends with the status it is given: no signal.
      {"kill", u"1 file the tool did not clean (it ended with status 1)"},
#else
      {"kill", u"1 file whose tool was stopped before it ended"},
#endif
  };
  for (const auto& c : cases) {
    const ScopedEnv failing("VELMORA_FAKE_MODE", c.mode);
    dir_.Write("one.jpg", PhotoBytes(5000, 'j'));
    window_.list.clear();
    window_.messages.clear();
    Run(u"one.jpg");
    EXPECT_EQ(window_.list, StringList{u"one.jpg"}) << c.mode;
    EXPECT_EQ(window_.edit3, u"5000 bytes") << c.mode;
    EXPECT_EQ(window_.messages,
              std::vector<std::u16string>{u"Work done!\n\n1 file was left as it was; it is still "
                                          u"in the list. No file was cleaned.\n" +
                                          std::u16string(c.reason)})
        << c.mode;
  }
}

// Two Velmoras on one folder: both runs start at the same file, and the
// tool writes as exiftool does (a temporary file renamed over the photo).
// They take turns file by file, so neither tool sees the other's temporary
// file or loses the photo in its fallback: every file is there, cut once
// by each run, and both runs end in plain "Work done!".
TEST_F(ProcessPathTest, TwoRunsOnOneFolderTakeTurnsAndLoseNothing) {
  constexpr int kFiles = 12;
  for (int i = 0; i < kFiles; ++i) {
    dir_.Write("shared/" + std::to_string(i) + ".bin", PhotoBytes(1000, 'x'));
  }
  const ScopedEnv mode("VELMORA_FAKE_MODE", "rename");
  const ScopedEnv hold("VELMORA_FAKE_DELAY_MS", "40");
  const ScopedEnv no_log("VELMORA_FAKE_LOG", std::nullopt);  // two tools at once would tear it
  testing_support::RecordingWindow second;
  core::SharedWithWindow second_shared;
  second.edit1 = U(dir_ / "shared");
  std::thread other([&] { core::ProcessPath(second, second_shared); });
  Run(U(dir_ / "shared"));
  other.join();

  for (int i = 0; i < kFiles; ++i) {
    const std::string file = dir_ / ("shared/" + std::to_string(i) + ".bin");
    ASSERT_TRUE(fs::exists(P(file))) << file << " was lost";
    EXPECT_EQ(testing_support::SizeOnDisk(file), 800u) << file;
  }
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{kDone});
  EXPECT_EQ(second.messages, std::vector<std::u16string>{kDone});
}

// A file count with the complete gauge history expected for it, starting from the reset to 0.
struct GaugeCase {
  int files;
  std::vector<int> progress;
  friend void PrintTo(const GaugeCase& c, std::ostream* out) { *out << c.files << " files"; }
};

class ProcessPathGauge : public ProcessPathTest, public ::testing::WithParamInterface<GaugeCase> {};

// Compares the whole history, not just the end value, so a skipped, repeated or backward step
// fails. The file contents play no part, as the gauge counts files and not bytes.
TEST_P(ProcessPathGauge, MovesByWholePercentsToAHundred) {
  for (int i = 0; i < GetParam().files; ++i) {
    dir_.Write("g/" + std::to_string(i), "content");
  }
  Run(U(dir_ / "g"));
  EXPECT_EQ(window_.gauge_history, GetParam().progress);
  EXPECT_EQ(window_.gauge_max, 100);
}

// Each step is done * 100 / files with the fraction dropped: for 7 files, 3 done is 300 / 7 = 42
// and 4 done is 400 / 7 = 57. The last step is exactly 100 because the division then has no
// remainder.
INSTANTIATE_TEST_SUITE_P(Counts, ProcessPathGauge,
                         ::testing::Values(GaugeCase{1, {0, 100}}, GaugeCase{3, {0, 33, 66, 100}},
                                           GaugeCase{7, {0, 14, 28, 42, 57, 71, 85, 100}}));

// A fake tool mode that changes the file by a set number of bytes, with the saving to be shown.
// Growth counts as a negative saving.
struct SavingCase {
  const char* mode;
  const char16_t* edit4;
  friend void PrintTo(const SavingCase& c, std::ostream* out) { *out << c.mode; }
};

class ProcessPathSaving : public ProcessPathTest,
                          public ::testing::WithParamInterface<SavingCase> {};

TEST_P(ProcessPathSaving, CountsWholeKilobytesTowardZero) {
  const ScopedEnv mode("VELMORA_FAKE_MODE", GetParam().mode);
  dir_.Write("f.jpg", PhotoBytes(10000, 'f'));
  Run(u"f.jpg");
  EXPECT_EQ(window_.edit2, u"10000 bytes");
  EXPECT_EQ(window_.edit4, GetParam().edit4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessPathSaving,
    ::testing::Values(SavingCase{"shrink:1023", u"0 Kb"}, SavingCase{"grow:1023", u"0 Kb"},
                      SavingCase{"grow:2048", u"-2 Kb"}, SavingCase{"shrink:2047", u"1 Kb"},
                      SavingCase{"shrink:1024", u"1 Kb"}, SavingCase{"grow:1025", u"-1 Kb"},
                      SavingCase{"fail", u"0 Kb"}));

// 2^32 + 5 * 2^30 = 4294967296 + 5368709120 = 9663676416. A total kept in 32 bits would wrap to
// 1073741824, and the first file alone would count as 0.
TEST_F(ProcessPathTest, TotalsBeyondFourGibibytesAreExact) {
  const ScopedEnv mode("VELMORA_FAKE_MODE", "keep");
  for (const auto& [name, size] : {std::pair{"big/a", std::uint64_t{1} << 32},
                                   std::pair{"big/b", 5 * (std::uint64_t{1} << 30)}}) {
    // Sets the length without writing the contents, which keeps files of several gigabytes quick
    // to make.
    fs::resize_file(P(dir_.Write(name, "")), size);
  }
  Run(U(dir_ / "big"));
  EXPECT_EQ(window_.edit2, u"9663676416 bytes");
  EXPECT_EQ(window_.edit3, u"9663676416 bytes");
  EXPECT_EQ(window_.edit4, u"0 Kb");
}

TEST_F(ProcessPathTest, EveryRunStartsFromZeroTotals) {
  dir_.Write("f.jpg", PhotoBytes(3000, 'f'));
  Run(u"f.jpg");
  Run(u"f.jpg");
  EXPECT_EQ(window_.edit2, u"2900 bytes");
  EXPECT_EQ(window_.edit3, u"2800 bytes");
  EXPECT_EQ(window_.list, (StringList{u"f.jpg", u"f.jpg"}));
}

TEST_F(ProcessPathTest, RelativePathsStayRelativeForListingSizesAndTool) {
  dir_.Write("photos/day/a.png", PhotoBytes(400, 'a'));
  Run(u"photos");
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string cwd = testing_support::CurrentDirectory();
  EXPECT_EQ(calls[0].opened, cwd + Native("/photos/day/a.png"));
  // The tool starts inside the file's folder, reached from the one named.
  EXPECT_EQ(calls[0].args.back(), Native("./a.png"));
  EXPECT_EQ(calls[0].working_directory, cwd + Native("/photos/day"));
  EXPECT_EQ(window_.edit2, u"400 bytes");
  EXPECT_EQ(window_.edit3, u"300 bytes");
}

// A path with a NUL in the middle. The part in front names something real, so code that stopped
// reading at the NUL would find a file or folder to work on.
struct NulCase {
  const char* label;
  const char* before_nul;  // the part the system would have read
  bool jpeg;               // whether the whole path passes the JPEG test
  friend void PrintTo(const NulCase& c, std::ostream* out) { *out << c.label; }
};

class ProcessPathNul : public ProcessPathTest, public ::testing::WithParamInterface<NulCase> {};

// A path pasted with a NUL in it names no file, whatever the part before the
// NUL names: nothing is listed, nothing counted, the tool never started.
TEST_P(ProcessPathNul, NamesNoFile) {
  const NulCase& c = GetParam();
  dir_.Write("photos/a.jpg", PhotoBytes(900, 'a'));
  dir_.Write("photos/b.png", PhotoBytes(900, 'b'));
  const std::u16string path =
      U(dir_ / c.before_nul) + std::u16string(1, u'\0') + (c.jpeg ? u"holiday.jpg" : u"more");
  Run(path);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(window_.edit4, u"0 Kb");
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{c.jpeg ? kNothingFound : kNoFolder});
  if (c.jpeg) {
    EXPECT_EQ(window_.list, StringList{path});
    EXPECT_EQ(window_.edit2, u"0 bytes");
    EXPECT_EQ(window_.edit3, u"0 bytes");
  } else {
    EXPECT_TRUE(window_.list.empty());
    EXPECT_TRUE(last_listing_.empty());
    EXPECT_EQ(window_.edit2, u"");
  }
  EXPECT_EQ(testing_support::ReadFile(dir_ / "photos/a.jpg").size(), 900u);
}

INSTANTIATE_TEST_SUITE_P(Paths, ProcessPathNul,
                         ::testing::Values(NulCase{"folder_then_jpeg", "photos", true},
                                           NulCase{"file_then_jpeg", "photos/a.jpg", true},
                                           NulCase{"folder_then_folder", "photos", false}),
                         [](const auto& info) { return info.param.label; });

// Describes a chain of symbolic links and whether a photo exists at its far end.
struct LinkCase {
  const char* label;
  int hops;       // links in the chain in front of the photo
  bool dangling;  // the chain ends at nothing
  friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.label; }
};

class ProcessPathLink : public ProcessPathTest, public ::testing::WithParamInterface<LinkCase> {};

// A single-file run on a link cleans the photo the link finally points to
// and leaves the link a link; the list shows the path as typed.
TEST_P(ProcessPathLink, CleansThePhotoBehindTheLink) {
  const LinkCase& c = GetParam();
  const std::string photo = dir_ / "real/photo.jpg";
  if (!c.dangling) dir_.Write("real/photo.jpg", PhotoBytes(5000, 'p'));
  std::string points_to = photo;
  for (int hop = 0; hop < c.hops; ++hop) {
    const std::string link = dir_ / ("link" + std::to_string(hop) + ".jpg");
    std::error_code error;
    fs::create_symlink(P(points_to), P(link), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    points_to = link;
  }
  const std::u16string typed = U(points_to);
  Run(typed);

  EXPECT_TRUE(fs::is_symlink(P(points_to)));
  EXPECT_EQ(window_.list, StringList{typed});
  if (c.dangling) {
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(window_.edit2, u"0 bytes");
    EXPECT_EQ(window_.edit3, u"0 bytes");
    return;
  }
  ASSERT_EQ(ProcessedFiles().size(), 1u);
  EXPECT_TRUE(fs::equivalent(P(ProcessedFiles()[0]), P(photo)));
  EXPECT_FALSE(fs::is_symlink(P(ProcessedFiles()[0])));
  EXPECT_EQ(testing_support::ReadFile(photo).size(), 4900u);
  EXPECT_EQ(window_.edit2, u"5000 bytes");
  EXPECT_EQ(window_.edit3, u"4900 bytes");
}

INSTANTIATE_TEST_SUITE_P(Chains, ProcessPathLink,
                         ::testing::Values(LinkCase{"one_link", 1, false},
                                           LinkCase{"chain_of_three", 3, false},
                                           LinkCase{"dangling", 1, true}),
                         [](const auto& info) { return info.param.label; });

TEST_F(ProcessPathTest, TotalsStopAtTheLargestByteCount) {
  // Sparse files on tmpfs, which holds files of up to 2^63 - 1 bytes.
  std::optional<TempDir> shm;
  try {
    shm.emplace("/dev/shm");
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no /dev/shm here: " << error.what();
  }
  for (int i = 0; i < 5; ++i) {  // 5 * 2^61 > 2^63 - 1
    std::error_code error;
    fs::resize_file(P(shm->Write("huge" + std::to_string(i), PhotoBytes(8, 'h'))),
                    std::uintmax_t{1} << 61, error);
    if (error) GTEST_SKIP() << "no files that large here: " << error.message();
  }
  const ScopedEnv mode("VELMORA_FAKE_MODE", "keep");
  Run(U(shm->path()));
  EXPECT_EQ(window_.edit2, u"9223372036854775807 bytes");
  EXPECT_EQ(window_.edit3, u"9223372036854775807 bytes");
  EXPECT_EQ(window_.edit4, u"0 Kb");
  EXPECT_EQ(Calls().size(), 5u);
}

TEST_F(ProcessPathTest, FileNamedLikeAnOptionIsStillProcessed) {
  dir_.Write("-all=.jpg", PhotoBytes(700, 'o'));
  Run(u"-all=.jpg");
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].args.back(), Native("./-all=.jpg"));
  EXPECT_EQ(ProcessedFiles(), std::vector<std::string>{dir_ / "-all=.jpg"});
  EXPECT_EQ(window_.edit3, u"600 bytes");
  EXPECT_EQ(window_.list, StringList{u"-all=.jpg"});
}

// A folder called exiftool.exe satisfies a bare existence check but cannot be started, so the run
// must report the tool as missing.
TEST_F(ProcessPathTest, FolderNamedLikeTheToolDoesNotCount) {
  fs::remove(P(dir_ / "exiftool.exe"));
  fs::create_directory(P(dir_ / "exiftool.exe"));
  dir_.Write("f.jpg", "x");
  Run(u"f.jpg");
  EXPECT_EQ(window_.messages, (std::vector<std::u16string>{kMissing, kNothingHandedOver}));
}

// Throws from the second list refresh, after two of three files have been through the tool, and
// checks that state is left exactly as far as the run got. This pins the order of steps for a
// file: tool, list entry removed, refresh, then gauge.
TEST_F(ProcessPathTest, ExceptionPartWayKeepsWhatWasDone) {
  Folder3(dir_);
  int refreshes = 0;
  window_.before = [&](const std::string& op) {
    if (op == "ListBox1.Refresh" && ++refreshes == 2) throw std::runtime_error("refused");
  };
  const std::u16string path = U(dir_ / "in");
  EXPECT_THROW(Run(path), std::runtime_error);

  const StringList listing = core::ListFiles(path, u"*.*", true, true);
  EXPECT_EQ(last_listing_, listing);
  EXPECT_EQ(current_path_, path);
  EXPECT_EQ(window_.list, StringList{listing[0]});  // the one not yet processed
  EXPECT_EQ(ProcessedFiles().size(), 2u);
  // 1 * 100 / 3 = 33. The second file's step to 66 comes after the refresh that threw, so it was
  // not taken.
  EXPECT_EQ(window_.gauge_progress, 33);
  // Files are taken from the end of the listing, so entries 2 and 1 were done. They are already
  // cut on disk, and adding 100 to each restores the size counted: 1900 and 2900 bytes now would
  // give 5000.
  EXPECT_EQ(window_.edit2, U(std::to_string(testing_support::SizeOnDisk(B(listing[1])) + 100 +
                                            testing_support::SizeOnDisk(B(listing[2])) + 100) +
                             " bytes"));
  // The saving is cleared at the start and written after the last file, so an interrupted run
  // leaves it blank.
  EXPECT_EQ(window_.edit4, u"");
  EXPECT_TRUE(window_.messages.empty());
}

// The hook throws before the list takes the new entries, so the old entry survives. The new
// listing is already saved by then, while the gauge reset and the first tool call have yet to
// come, which fixes the order of the folder route's opening steps.
TEST_F(ProcessPathTest, ListRefusingTheListingEndsTheRunBeforeAnyFile) {
  Folder3(dir_);
  window_.before = [](const std::string& op) {
    if (op == "ListBox1.Assign") throw std::length_error("too many entries");
  };
  window_.list = {u"earlier"};
  EXPECT_THROW(Run(U(dir_ / "in")), std::length_error);
  EXPECT_EQ(last_listing_.size(), 3u);
  EXPECT_EQ(window_.list, StringList{u"earlier"});
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(window_.gauge_history.empty());
  EXPECT_TRUE(window_.messages.empty());
}

}  // namespace

// While a tool takes its time the window is called on to answer the window
// system, again and again, not once a file.
TEST_F(ProcessPathTest, WindowAnswersAllThroughASlowTool) {
  dir_.Write("slow/a.jpg", PhotoBytes(300, 'a'));
  const ScopedEnv slow("VELMORA_FAKE_DELAY_MS", "1000");
  Run(U(dir_ / "slow"));
  // Every 50 ms of the second, with room for a loaded machine.
  EXPECT_GE(std::count(window_.events.begin(), window_.events.end(), "KeepAnswering"), 8);
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{kDone});
}

struct CloseCase {
  const char* label;
  const char* tool_ms;  // how long the stand-in takes
  bool in_hand_cleaned;
  friend void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.label; }
};

class CloseDuringARun : public testing_support::RunFixture,
                        public ::testing::WithParamInterface<CloseCase> {};

// Closing the program asked for while the tool works on the first file:
// that file finishes and is counted as usual, no further file is handed
// over, and no closing box is shown. A tool still running the grace after
// the request (here a second, not the program's ten) is ended, and its
// photo stays as it was.
TEST_P(CloseDuringARun, EndsAfterTheFileInHand) {
  limits_.close_grace_milliseconds = 1000;
  const std::string a = dir_.Write("photos/a.jpg", PhotoBytes(300, 'a'));
  const std::string b = dir_.Write("photos/b.jpg", PhotoBytes(300, 'b'));
  const ScopedEnv slow("VELMORA_FAKE_DELAY_MS", GetParam().tool_ms);
  window_.before = [this](const std::string& op) {
    if (op == "KeepAnswering") window_.close_requested = true;
  };
  Run(U(dir_ / "photos"));

  const std::vector<std::string> handed = ProcessedFiles();
  ASSERT_EQ(handed.size(), 1u);
  const std::string& in_hand = handed[0];
  const std::string& other = in_hand == a ? b : a;
  const char fill = in_hand == a ? 'a' : 'b';
  EXPECT_EQ(testing_support::ReadFile(in_hand) != PhotoBytes(300, fill),
            GetParam().in_hand_cleaned);
  EXPECT_EQ(testing_support::ReadFile(other), PhotoBytes(300, fill == 'a' ? 'b' : 'a'));
  // What is left stays listed, the file in hand too unless it was cleaned.
  EXPECT_EQ(window_.list.size(), GetParam().in_hand_cleaned ? 1u : 2u);
  EXPECT_NE(std::find(window_.list.begin(), window_.list.end(), U(other)), window_.list.end());
  EXPECT_EQ(window_.edit2, u"300 bytes");
  EXPECT_EQ(window_.edit3, GetParam().in_hand_cleaned ? u"200 bytes" : u"300 bytes");
  EXPECT_TRUE(window_.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Tools, CloseDuringARun,
                         ::testing::Values(CloseCase{"ends_within_the_grace", "400", true},
                                           CloseCase{"outlives_the_grace", "20000", false}),
                         [](const auto& info) { return std::string(info.param.label); });
