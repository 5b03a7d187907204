// What only Windows shows: the real directory search and process start,
// drive roots, long paths, hidden and system files, and names beyond ASCII.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "core/ListFiles.h"
#include "core/ProcessPath.h"
#include "core/ToolRunner.h"
#include "os/win32/long_paths.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using rtl::StringList;
using namespace testing_support;

namespace {

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The command line's text up to the path, as the tool receives it.
const std::string kPrefix =
    "exiftool.exe -all= --jfif:all -tagsfromfile @ -icc_profile -orientation "
    "-overwrite_original \"";

// The walk the listing must give, made straight on FindFirstFileW.
void ReferenceWalk(const std::u16string& folder, StringList& out) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(Wide(folder + u"\\*.*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string name(data.cFileName, data.cFileName + wcslen(data.cFileName));
    if (name == u"." || name == u"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ReferenceWalk(folder + u"\\" + name, out);
    } else {
      out.push_back(folder + u"\\" + name);
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

class Win32Test : public ::testing::Test {
 protected:
  std::vector<ToolCall> Calls() { return tool_.Calls(); }
  void Run(const std::u16string& edit1) {
    window_.edit1 = edit1;
    core::ProcessPath(window_, current_path_, last_listing_);
  }

  ToolFolder tool_;
  TempDir& dir_ = tool_.dir;
  RecordingWindow window_;
  std::u16string current_path_;
  StringList last_listing_;
};

TEST_F(Win32Test, ListingIsThePreOrderWalkOfTheSearch) {
  for (const char* name : {"m.jpg", "b/z.jpg", "b/c/x.jpg", "b/a.jpg", "a.jpg", "README"}) {
    dir_.Write(std::string("tree/") + name, "x");
  }
  StringList expected;
  ReferenceWalk(U(dir_ / "tree"), expected);
  EXPECT_EQ(core::ListFiles(U(dir_ / "tree"), u"*.*", true, true), expected);
  EXPECT_EQ(expected.size(), 6u);
}

TEST_F(Win32Test, HiddenAndSystemFilesAreListedAndHiddenFoldersEntered) {
  const std::string hidden = dir_.Write("tree/hidden.jpg", "h");
  const std::string system = dir_.Write("tree/system.jpg", "s");
  const std::string inner = dir_.Write("tree/secret/inner.jpg", "i");
  SetFileAttributesW(P(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(P(system).c_str(), FILE_ATTRIBUTE_SYSTEM);
  SetFileAttributesW(P(dir_ / "tree/secret").c_str(),
                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(Sorted(core::ListFiles(U(dir_ / "tree"), u"*.*", true, true)),
            Sorted(StringList{U(hidden), U(inner), U(system)}));
  Run(U(dir_ / "tree"));
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(Win32Test, DriveRootIsJoinedWithTwoSeparators) {
  // A photo of our own in the root of the system drive.
  const std::wstring drive = L"C:\\";
  const std::wstring name = L"velmora-root-" + std::to_wstring(GetCurrentProcessId()) + L".jpg";
  {
    HANDLE file = CreateFileW((drive + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the drive's root is not writable here";
    DWORD written = 0;
    const std::string data(500, 'r');
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
  }
  const std::u16string root = u"C:\\";
  const std::u16string photo = root + u"\\" + std::u16string(name.begin(), name.end());
  // Without recursion the root's own entries are listed, each after two
  // separators; the photo is among them.
  const StringList listed = core::ListFiles(root, u"*.*", false, true);
  EXPECT_NE(std::find(listed.begin(), listed.end(), photo), listed.end());
  for (const auto& entry : listed) EXPECT_EQ(entry.substr(0, 4), u"C:\\\\") << B(entry);
  EXPECT_EQ(core::FileSizeOf(photo), 500);
  Run(photo);
  EXPECT_EQ(window_.edit2, u"500 bytes");
  EXPECT_EQ(window_.edit3, u"400 bytes");
  DeleteFileW((drive + name).c_str());
}

TEST_F(Win32Test, PathsNearTheLimitOfTwoHundredSixtyCharacters) {
  std::string folder = dir_.MakeDir("long");
  while (folder.size() < 230) {
    folder = dir_.MakeDir(folder.substr(dir_.path().size() + 1) + "/" + std::string(20, 'd'));
  }
  const std::size_t room = 259 - folder.size() - 1 - 4;  // separator and ".jpg"
  const std::string file = folder + "\\" + std::string(room, 'f') + ".jpg";
  ASSERT_EQ(file.size(), 259u);
  dir_.Write(file.substr(dir_.path().size() + 1), std::string(300, 'x'));
  EXPECT_EQ(core::ListFiles(U(dir_ / "long"), u"*.*", true, true), StringList{U(file)});
  EXPECT_EQ(core::FileSizeOf(U(file)), 300);
  Run(U(file));
  EXPECT_EQ(window_.edit3, u"200 bytes");
}

std::wstring CurrentFolder() {
  wchar_t buffer[MAX_PATH * 4] = {};
  GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  return buffer;
}

// Long paths reach the system in their extended-length form, made absolute
// and normalised as that form must be; short ones go as they are.
TEST(SystemPath, TakesTheExtendedFormOnlyBeyondMaxPath) {
  const std::wstring deep(300, L'd');
  const struct {
    std::u16string path;
    std::wstring expected;
  } cases[] = {
      {u"C:\\photos\\a.jpg", L"C:\\photos\\a.jpg"},
      {u"C:\\\\a.jpg", L"C:\\\\a.jpg"},  // a drive root joined as listed: short, as it is
      {u"C:\\" + std::u16string(deep.begin(), deep.end()), L"\\\\?\\C:\\" + deep},
      {u"C:\\\\" + std::u16string(deep.begin(), deep.end()) + u"\\*.*",
       L"\\\\?\\C:\\" + deep + L"\\*.*"},
      {u"C:/x/" + std::u16string(deep.begin(), deep.end()), L"\\\\?\\C:\\x\\" + deep},
      {u"C:\\x\\.\\y\\..\\" + std::u16string(deep.begin(), deep.end()), L"\\\\?\\C:\\x\\" + deep},
      {u"\\\\server\\share\\" + std::u16string(deep.begin(), deep.end()),
       L"\\\\?\\UNC\\server\\share\\" + deep},
      {u"\\\\?\\C:\\" + std::u16string(deep.begin(), deep.end()), L"\\\\?\\C:\\" + deep},
      {u"rel\\" + std::u16string(deep.begin(), deep.end()),
       L"\\\\?\\" + CurrentFolder() + L"\\rel\\" + deep},
  };
  for (const auto& c : cases) EXPECT_EQ(os::SystemPath(c.path), c.expected) << B(c.path);
}

TEST_F(Win32Test, FilesDeeperThanMaxPathAreListedCountedAndProcessed) {
  // Made through the extended-length form, which every system allows.
  const std::string top = dir_.MakeDir("long");
  std::wstring folder = P(top).wstring();
  while (folder.size() < 320) {
    folder += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
  }
  const std::wstring file = folder + L"\\deep.jpg";
  {
    HANDLE handle = CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const std::string data(400, 'x');
    WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(handle);
  }
  const std::u16string listed(file.begin(), file.end());
  EXPECT_EQ(core::ListFiles(U(top), u"*.*", true, true), StringList{listed});
  EXPECT_EQ(core::FileSizeOf(listed), 400);
  Run(listed);
  EXPECT_EQ(window_.edit2, u"400 bytes");
  EXPECT_EQ(window_.edit3, u"300 bytes");
  // The tool gets the path as listed, not the system's form of it.
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].args.back(), B(listed));
}

TEST_F(Win32Test, ToolGetsTheExactCommandLineAndEveryCharacterOfTheName) {
  const std::vector<std::string> names = {
      "caf\xC3\xA9 photo.jpg", "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg",
      "\xE5\x86\x99\xE7\x9C\x9F.jpg", "semi;colon&amp.jpg", "\xF0\x9F\x93\xB7 astral.jpg"};
  for (const auto& name : names) {
    dir_.Write(name, std::string(250, 'x'));
    Run(U(dir_ / name));
  }
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(calls[i].command_line, kPrefix + (dir_ / names[i]) + "\"");
    EXPECT_EQ(calls[i].args.back(), dir_ / names[i]);
    EXPECT_EQ(ReadFile(dir_ / names[i]).size(), 150u) << names[i];
  }
}

TEST_F(Win32Test, WildcardLookupGivesTheFirstMatchOfTheSearch) {
  dir_.Write("b.jpg", "22");
  dir_.Write("a.jpg", "1");
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(P(dir_ / "*.jpg").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(core::FileSizeOf(U(dir_ / "*.jpg")), static_cast<std::int64_t>(data.nFileSizeLow));
  EXPECT_EQ(core::FileSizeOf(U(dir_ / "none*.png")), 0);
}

TEST_F(Win32Test, ProgramThatCannotBeFoundReturnsAtOnce) {
  fs::remove(P(dir_ / "exiftool.exe"));
  const ScopedEnv path("PATH", dir_.path());
  EXPECT_FALSE(os::RunAndWaitProcess(core::ToolCommandLine(u"a.jpg")));
}

TEST_F(Win32Test, RelativeNameStartingWithDashGetsTheCurrentFolderPrefix) {
  dir_.Write("-n.jpg", std::string(300, 'n'));
  Run(u"-n.jpg");
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command_line, kPrefix + ".\\-n.jpg\"");
  EXPECT_EQ(window_.edit3, u"200 bytes");
}

}  // namespace
