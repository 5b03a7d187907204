// Velmora.exe's windows with the real Windows exiftool, as a user downloads
// it (the launcher exiftool.exe and its exiftool_files folder), beside the
// program: photos made on the Linux side (VELMORA_TEST_PHOTOS) are cleaned
// through the window, and what the real tool did decides the test. The
// stand-in's tests say exactly what the tool is handed; these, what the
// real tool makes of it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Reasons.h"
#include "core/ToolRunner.h"
#include "core/ToolWords.h"
#include "tests/support/Jpeg.h"
#include "tests/support/ProgramWindows.h"
#include "tests/support/TestSupport.h"
#include "ui/Unit5.h"
#include "widgets/Testing.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

HWND H(const widgets::TControl* control) { return static_cast<HWND>(control->Handle()); }

// The folder of this program, where the real tool is.
fs::path OwnFolder() {
  std::wstring own(MAX_PATH, L'\0');
  own.resize(GetModuleFileNameW(nullptr, own.data(), MAX_PATH));
  return fs::path(own).parent_path();
}

// The identifiers of a photo's metadata segments, in order.
std::vector<std::string> MetadataSegments(const std::string& path) {
  std::vector<std::string> found;
  for (const Segment& segment : HeaderSegments(ReadFile(path))) {
    if (segment.marker >= 0xE0 && segment.marker <= 0xEF) found.push_back(segment.identifier);
    if (segment.marker == 0xFE) found.push_back("comment");
  }
  return found;
}

const std::vector<std::string> kPlainClean = {"JFIF"};
const std::vector<std::string> kOrientedClean = {"JFIF", "Exif", "ICC_PROFILE"};

// What the real tool writes to its standard output for `arguments`.
std::string RunTool(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return {};
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  std::wstring command = L"\"" + (OwnFolder() / "exiftool.exe").wstring() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(write_end);
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (started && ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    out.append(buffer, got);
  }
  CloseHandle(read_end);
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return out;
}

class RealWindowsTool : public ::testing::Test {
 protected:
  RealWindowsTool() : cwd_(dir_.path()) {
    widgets::testing::SetMessageBoxHook(
        [this](widgets::testing::BoxKind, std::u16string_view text) { boxes_.emplace_back(text); });
    windows_.emplace();
  }
  ~RealWindowsTool() override {
    windows_.reset();
    widgets::testing::SetMessageBoxHook(nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(OwnFolder() / "exiftool.exe"))
        << "the real tool is not beside the tests";
    ASSERT_FALSE(photos_.empty()) << "VELMORA_TEST_PHOTOS names no folder of photos";
  }

  // A copy of one of the photos made for the tests, at `relative` (UTF-8)
  // in the test's folder.
  std::string Photo(const char* kind, const std::string& relative) {
    const std::string path = dir_ / relative;
    fs::create_directories(P(path).parent_path());
    fs::copy_file(photos_ / kind, P(path));
    originals_[path] = ReadFile(path);
    return path;
  }

  // A run through the window, as a user starts one.
  void Process(const std::string& path) {
    const std::wstring text = P(path).wstring();
    SendMessageW(H(ui::Form5->Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(H(ui::Form5->Button2), BM_CLICK, 0, 0);
  }

  int ListCount() {
    return static_cast<int>(SendMessageW(H(ui::Form5->ListBox1), LB_GETCOUNT, 0, 0));
  }

  bool Unchanged(const std::string& path) { return ReadFile(path) == originals_[path]; }
  bool Clean(const std::string& path, const std::vector<std::string>& kept = kPlainClean) {
    const std::string now = ReadFile(path);
    return MetadataSegments(path) == kept && ScanData(now) == ScanData(originals_[path]);
  }

  TempDir dir_;
  std::vector<std::u16string> boxes_;
  const fs::path photos_ = PhotosFolder();

 private:
  static fs::path PhotosFolder() {
    const char* unix = std::getenv("VELMORA_TEST_PHOTOS");
    if (unix == nullptr || unix[0] != '/') return {};
    std::string windows = std::string("Z:") + unix;
    for (char& c : windows) c = c == '/' ? '\\' : c;
    return fs::path(windows);
  }

  ScopedCurrentDirectory cwd_;
  std::map<std::string, std::string> originals_;
  std::optional<ProgramWindows> windows_;
};

// A tree of photos: each is stripped of everything personal, keeps its
// image, and a photo that needs them keeps its orientation and colour
// profile. The run ends in plain "Work done!" with the list empty.
TEST_F(RealWindowsTool, CleansEveryPhotoOfATreeAndKeepsWhatAPhotoNeeds) {
  const std::string photo = Photo("photo.jpg", "tree/photo.jpg");
  const std::string portrait = Photo("portrait.jpg", "tree/day 2/portrait.jpg");
  ASSERT_NE(MetadataSegments(photo), kPlainClean);
  Process(dir_ / "tree");
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
  EXPECT_EQ(ListCount(), 0);
  EXPECT_TRUE(Clean(photo));
  EXPECT_TRUE(Clean(portrait, kOrientedClean));
  EXPECT_EQ(IccProfile(ReadFile(portrait)), SmallIccProfile());
  EXPECT_EQ(RunTool(L"-s3 -Orientation# \"" + P(portrait).wstring() + L"\""), "6\r\n");
}

// Names beyond ASCII reach the real tool as UTF-8 lines on its input, and
// it cleans exactly those files: Latin-1, Cyrillic, CJK and a character
// beyond U+FFFF; files whose names a lossy conversion would give stay as
// they were.
TEST_F(RealWindowsTool, CleansPhotosWhateverTheirNames) {
  const std::vector<std::string> named = {
      Photo("photo.jpg", "names/caf\xC3\xA9.jpg"),
      Photo("photo.jpg", "names/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg"),
      Photo("photo.jpg", "names/\xE5\x86\x99\xE7\x9C\x9F.jpg"),
      Photo("photo.jpg", "names/\xF0\x9F\x98\x80 smile.jpg")};
  const std::vector<std::string> decoys = {Photo("photo.jpg", "decoys/cafe.jpg"),
                                           Photo("photo.jpg", "decoys/_ smile.jpg")};
  Process(dir_ / "names");
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
  for (const std::string& path : named) EXPECT_TRUE(Clean(path)) << path;
  for (const std::string& path : decoys) EXPECT_TRUE(Unchanged(path)) << path;
}

// "cafÃ©" in code page 1252 is the bytes C3 A9, which also read as UTF-8
// for "café": on its command line the real tool would take the one for the
// other and clean the twin outside what was named. Started in the photo's
// folder, with the name on its input, it cleans the named photo, and the
// twin stays as it was: a folder so named, and a photo.
TEST_F(RealWindowsTool, NameWhoseCodePageBytesReadAsUtf8LeavesItsTwinAlone) {
  ASSERT_EQ(GetACP(), 1252u) << "the test expects the code page its wrapper sets";
  const std::string named_folder = Photo("photo.jpg", "t/caf\xC3\x83\xC2\xA9/x.jpg");
  const std::string twin_folder = Photo("photo.jpg", "t/caf\xC3\xA9/x.jpg");
  const std::string named_photo = Photo("photo.jpg", "p/caf\xC3\x83\xC2\xA9.jpg");
  const std::string twin_photo = Photo("photo.jpg", "p/caf\xC3\xA9.jpg");
  Process(dir_ / "t/caf\xC3\x83\xC2\xA9");
  Process(named_photo);
  EXPECT_EQ(boxes_, (std::vector<std::u16string>{u"Work done!", u"Work done!"}));
  EXPECT_TRUE(Clean(named_folder));
  EXPECT_TRUE(Unchanged(twin_folder));
  EXPECT_TRUE(Clean(named_photo));
  EXPECT_TRUE(Unchanged(twin_photo));
}

// The real Windows tool on a photo with a JFXX thumbnail: it goes with
// the rest of the metadata, and the JFIF segment stays first.
TEST_F(RealWindowsTool, JfxxThumbnailGoes) {
  const std::string old = Photo("jfxx.jpg", "old/jfxx.jpg");
  Process(dir_ / "old");
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
  EXPECT_TRUE(Clean(old));
  for (const Segment& segment : HeaderSegments(ReadFile(old))) {
    EXPECT_NE(segment.identifier, "JFXX");
  }
}

// A photo cut short in its transfer, which the real tool refuses for its
// missing end marker, is handed over once more with its trailer kept and
// comes out clean; a file of a kind the tool is not handed (a text file)
// is left as it was, stays in the list, and the box says why.
TEST_F(RealWindowsTool, PhotoCutShortIsCleanedAndWhatTheToolRefusesSaysWhy) {
  const std::string good = Photo("photo.jpg", "mixed/good.jpg");
  const std::string cut = Photo("cut.jpg", "mixed/cut.jpg");
  const std::string text = dir_.Write("mixed/notes.txt", "a text file\n");
  Process(dir_ / "mixed");
  EXPECT_EQ(boxes_, std::vector<std::u16string>{
                        u"Work done!\n\n1 file was left as it was; it is still in the list. 2 "
                        u"files were cleaned.\n"
                        u"1 file of a kind Velmora does not clean (it cleans JPEG, PNG, GIF, "
                        u"WebP and HEIC photos)"});
  EXPECT_TRUE(Clean(good));
  EXPECT_TRUE(Clean(cut));
  ASSERT_EQ(ListCount(), 1);
  EXPECT_EQ(ui::Form5->ListBox1->Items.Strings(0), U(text));
}

// A folder as a camera card holds it, made on the Linux side: the photos
// of the kinds the tool cleans whole come out with nothing personal left,
// as the real tool reads them; every other file, and a photo named as
// another kind (which the tool refuses), stays byte for byte as it was,
// listed, its row saying why.
TEST_F(RealWindowsTool, CameraFolderHandsOverOnlyWhatTheToolCleansWhole) {
  struct Listed {
    std::string path, reason;
  };
  std::vector<Listed> files;
  std::istringstream manifest(ReadFile((photos_ / "camera.txt").string()));
  for (std::string line; std::getline(manifest, line);) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string relative = line.substr(0, tab);
    files.push_back(
        {Photo(("camera/" + relative).c_str(), "card/" + relative), line.substr(tab + 1)});
  }
  ASSERT_GE(files.size(), 10u);
  const auto left = std::count_if(files.begin(), files.end(),
                                  [](const Listed& file) { return !file.reason.empty(); });
  Process(dir_ / "card");
  ASSERT_EQ(boxes_.size(), 1u);
  std::vector<std::u16string> rows;
  for (int i = 0; i < ListCount(); ++i) rows.push_back(ui::Form5->ListBox1->Items.Strings(i));
  for (const Listed& file : files) {
    const auto row = std::find(rows.begin(), rows.end(), U(file.path));
    if (file.reason.empty()) {
      EXPECT_FALSE(Unchanged(file.path)) << file.path;
      EXPECT_EQ(row, rows.end()) << file.path;
      EXPECT_EQ(RunTool(L"-s -Artist -Make -SerialNumber -DateTimeOriginal -GPSLatitude "
                        L"-XMP:Title -Comment \"" +
                        P(file.path).wstring() + L"\""),
                "")
          << file.path;
      continue;
    }
    EXPECT_TRUE(Unchanged(file.path)) << file.path;
    ASSERT_NE(row, rows.end()) << file.path;
    const std::u16string note = ui::Form5->ListBox1->RowNote(static_cast<int>(row - rows.begin()));
    EXPECT_TRUE(note.starts_with(u"Left as it was: " + U(file.reason)))
        << file.path << ": " << B(note);
  }
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(left));
  EXPECT_TRUE(boxes_[0].starts_with(u"Work done!\n\n" + U(std::to_string(left)) +
                                    u" files were left as they were"))
      << B(boxes_[0]);
}

// The commonest mistake in setting it up: exiftool.exe without its
// exiftool_files folder. The launcher then fails on every start; the run
// does not count the photo cleaned, and the reason says what is missing in
// the launcher's own words.
TEST_F(RealWindowsTool, LauncherWithoutItsFilesCleansNothingAndSaysSo) {
  const std::string lone = dir_.MakeDir("lone");
  fs::copy_file(OwnFolder() / "exiftool.exe", P(lone) / "exiftool.exe");
  const std::string photo = Photo("photo.jpg", "some/photo.jpg");
  os::CommandLine command = core::ToolCommandLine(U(photo));
  command.args[0] = U(lone + "\\exiftool.exe");
  const os::ProcessOutcome outcome = core::RunAndWait(command);
  EXPECT_EQ(outcome.end, os::ProcessEnd::exited);
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_TRUE(Unchanged(photo));
  core::FileOutcome file;
  file.state = core::FileState::left_by_tool;
  file.process = outcome;
  file.said = core::ReadWhatToolSaid(outcome);
  const core::LeftReason reason = core::ReasonLeft(file);
  EXPECT_EQ(reason.many,
            u"files for which exiftool could not start: its exiftool_files folder is missing "
            u"beside it")
      << B(reason.many);
  EXPECT_NE(reason.words.find(u"exiftool_files"), std::u16string::npos) << B(reason.words);
}

}  // namespace
