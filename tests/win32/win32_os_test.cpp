// What only Windows shows: the real directory search and process start,
// drive roots, long paths, hidden and system files, and names beyond ASCII.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>

#include "core/ListFiles.h"
#include "core/ProcessPath.h"
#include "core/ToolRunner.h"
#include "core/ToolWords.h"
#include "os/listing.h"
#include "os/win32/paths.h"
#include "tests/support/RunFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UnixSide.h"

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

using Win32Test = RunFixture;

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
  const std::string hidden = dir_.Write("tree/hidden.jpg", PhotoBytes(16, 'h'));
  const std::string system = dir_.Write("tree/system.jpg", PhotoBytes(16, 's'));
  const std::string inner = dir_.Write("tree/secret/inner.jpg", PhotoBytes(16, 'i'));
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
    const std::string data = PhotoBytes(500, 'r');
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
  dir_.Write(file.substr(dir_.path().size() + 1), PhotoBytes(300, 'x'));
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

// Long paths, and paths that Win32 parsing would change, reach the system in
// their extended-length form, made absolute and normalised as that form must
// be, every name kept; other short ones go as they are.
TEST(SystemPath, TakesTheExtendedFormBeyondMaxPathAndWhereParsingWouldChangeAName) {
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
      // Short, but parsing would change them: every name kept exactly.
      {u"C:\\x\\a.jpg.", L"\\\\?\\C:\\x\\a.jpg."},
      {u"C:\\x.\\..\\y \\nul.jpg", L"\\\\?\\C:\\y \\nul.jpg"},
      {u"\\\\server\\share\\b.jpg ", L"\\\\?\\UNC\\server\\share\\b.jpg "},
      {u"rel\\com1.jpg", L"\\\\?\\" + CurrentFolder() + L"\\rel\\com1.jpg"},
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
    const std::string data = PhotoBytes(400, 'x');
    WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(handle);
  }
  const std::u16string listed(file.begin(), file.end());
  EXPECT_EQ(core::ListFiles(U(top), u"*.*", true, true), StringList{listed});
  EXPECT_EQ(core::FileSizeOf(listed), 400);
  Run(listed);
  EXPECT_EQ(window_.edit2, u"400 bytes");
  EXPECT_EQ(window_.edit3, u"300 bytes");
  // Too long a folder to start in: the tool gets the file's full path
  // (its folders held meanwhile), in the usual form, not the system's.
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].args.back(), B(listed));
}

// The command line for a name beyond ASCII: the name comes on the tool's
// standard input instead.
const std::string kViaInput =
    "exiftool.exe -charset filename=utf8 -all= --jfif:all -tagsfromfile @ -icc_profile "
    "-orientation -overwrite_original -@ -";

struct NameCase {
  const char* label;
  const char* name;  // UTF-8, made in the test folder, the working directory
  bool relative;     // typed as it stands, not as a full path
  bool via_input;    // beyond ASCII
  friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }
};

class ToolGetsTheName : public Win32Test, public ::testing::WithParamInterface<NameCase> {};

// The tool, a narrow program as the real one, opens exactly the listed
// file, whatever its name. It starts in the file's folder and is handed
// ".\name": on its command line when that is plain ASCII, as a line of
// UTF-8 on its input when not. The real tool takes command-line bytes that
// happen to be UTF-8 for UTF-8, so even a name the code page carries
// ("café" in 1252) goes by the input; a look-alike such as U+FF02, which
// best fit would turn into a quote, too.
TEST_P(ToolGetsTheName, OpensExactlyTheListedFile) {
  ASSERT_EQ(GetACP(), 1252u) << "the test expects the code page its wrapper sets";
  const NameCase& c = GetParam();
  const std::string full = dir_.Write(c.name, PhotoBytes(250, 'x'));
  Run(U(c.relative ? c.name : full));

  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  if (c.via_input) {
    EXPECT_EQ(calls[0].command_line, kViaInput);
    EXPECT_EQ(calls[0].input, ".\\" + std::string(c.name) + "\n");
  } else {
    EXPECT_EQ(calls[0].command_line, kPrefix + ".\\" + c.name + "\"");
    EXPECT_EQ(calls[0].input, "");
  }
  EXPECT_EQ(calls[0].working_directory, dir_.path());
  EXPECT_EQ(calls[0].opened, full);
  EXPECT_EQ(ReadFile(full).size(), 150u);
  EXPECT_EQ(window_.edit3, u"150 bytes");
}

INSTANTIATE_TEST_SUITE_P(
    Names, ToolGetsTheName,
    ::testing::Values(
        NameCase{"ascii", "plain photo.jpg", false, false},
        NameCase{"latin1_in_the_code_page", "caf\xC3\xA9 photo.jpg", false, true},
        NameCase{"cyrillic",
                 "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE "
                 "\xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA.jpg",
                 false, true},
        NameCase{"cjk", "\xE5\x86\x99\xE7\x9C\x9F.jpg", false, true},
        NameCase{"beyond_the_basic_plane", "\xF0\x9F\x98\x80 smile.jpg", false, true},
        NameCase{"fullwidth_quotes", "a\xEF\xBC\x82 -o x \xEF\xBC\x82.jpg", false, true},
        NameCase{"ascii_leading_hash", "#1.jpg", true, false},
        NameCase{"leading_hash", "#\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", true, true},
        NameCase{"leading_blank", " \xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", true, true},
        NameCase{"leading_dash", "-\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", true, true}),
    [](const auto& info) { return info.param.label; });

// Twelve sub-folders of four photos. While the tool starts for the first
// file, another program renames away the sub-folder whose files come last
// and puts a link to a folder outside in its place (a junction would do
// the same). Each folder of a file's way is opened as itself and held:
// the link is never followed, the outside stays as it was, and the files
// no longer reached stay in the list.
TEST_F(Win32Test, SubFolderSwappedForALinkDuringTheRunLeadsTheToolNowhereElse) {
  for (int folder = 1; folder <= 12; ++folder) {
    for (int photo = 1; photo <= 4; ++photo) {
      char name[64];
      std::snprintf(name, sizeof(name), "share/s%02d/photo%02d.jpg", folder, photo);
      dir_.Write(name, PhotoBytes(300, 's'));
    }
  }
  for (int photo = 1; photo <= 4; ++photo) {
    dir_.Write("outside/photo0" + std::to_string(photo) + ".jpg", PhotoBytes(500, 'o'));
  }
  // The folder of the first listed file: the run takes it last.
  const StringList listing = core::ListFiles(U(dir_ / "share"), u"*.*", true, true);
  const std::u16string first = listing[0];
  const std::u16string swapped = first.substr(0, first.rfind(u'\\'));
  const ScopedEnv swap("VELMORA_FAKE_SWAP", B(swapped));
  const ScopedEnv swap_for("VELMORA_FAKE_SWAP_FOR", dir_ / "outside");
  Run(U(dir_ / "share"));

  ASSERT_TRUE(fs::exists(P(B(swapped) + ".moved"))) << "the folder was not swapped";
  for (int photo = 1; photo <= 4; ++photo) {
    EXPECT_EQ(ReadFile(dir_ / ("outside/photo0" + std::to_string(photo) + ".jpg")),
              PhotoBytes(500, 'o'));
  }
  for (const auto& call : Calls()) {
    EXPECT_EQ(call.opened.rfind(dir_ / "share", 0), 0u) << call.opened;
  }
  EXPECT_EQ(Calls().size(), 44u);
  std::vector<std::u16string> left(window_.list.begin(), window_.list.end());
  ASSERT_EQ(left.size(), 4u);
  for (const std::u16string& entry : left) {
    EXPECT_EQ(entry.substr(0, swapped.size() + 1), swapped + u"\\");
  }
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{
                u"Work done!\n\n4 files were left as they were; they are still in the list. 44 "
                u"files were cleaned.\n"
                u"4 entries that are not regular files (folders, links or devices)"});
}

// A row of a listing is run (a double click) only in the very folder
// listed: a folder put at its path since, a new one or a link made on the
// Unix side, has another identity, and nothing in it is handed over.
TEST_F(Win32Test, RowOfAListedFolderReplacedSinceIsNotHandedOver) {
  const auto replace_by_a_new_folder = [this] {
    fs::rename(P(dir_ / "photos/share"), P(dir_ / "photos/share.moved"));
    dir_.Write("photos/share/a.jpg", PhotoBytes(500, 'v'));
    return true;
  };
  const auto replace_by_a_link = [this] {
    dir_.Write("photos/victim/a.jpg", PhotoBytes(500, 'v'));
    return SwapFromTheUnixSide(P(dir_ / "photos/share"), P(dir_ / "photos/victim"));
  };
  for (const bool by_a_link : {false, true}) {
    const std::function<bool()> replace =
        by_a_link ? std::function<bool()>(replace_by_a_link) : replace_by_a_new_folder;
    dir_.Write("photos/share/a.jpg", PhotoBytes(300, 's'));
    last_listing_ = core::ListTree(U(dir_ / "photos/share"), listed_folder_);
    ASSERT_EQ(last_listing_.size(), 1u);
    ASSERT_TRUE(replace()) << "not under Wine";
    window_ = {};
    Run(U(dir_ / "photos/share/a.jpg"));
    EXPECT_EQ(ReadFile(dir_ / "photos/share/a.jpg"), PhotoBytes(500, 'v'));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(window_.messages,
              std::vector<std::u16string>{u"Work done!\n\n1 file was left as it was; it is still "
                                          u"in the list. No file was cleaned.\n" +
                                          std::u16string(core::kListedFolderChangedMessage)});
    // The next case starts afresh; a link goes with the tests' wrapper.
    if (!by_a_link) {
      fs::remove_all(P(dir_ / "photos/share"));
      fs::rename(P(dir_ / "photos/share.moved"), P(dir_ / "photos/share"));
    }
  }
}

// Opens the entry `name` of the open folder `parent` through its handle,
// as no path could name it at the depths made below; `options` says what
// kind (FILE_DIRECTORY_FILE or FILE_NON_DIRECTORY_FILE), `disposition`
// whether it is made (FILE_CREATE) or opened (FILE_OPEN).
HANDLE EntryIn(HANDLE parent, const std::wstring& name, ULONG options, ULONG disposition,
               ACCESS_MASK access) {
  UNICODE_STRING relative;
  relative.Buffer = const_cast<PWSTR>(name.c_str());
  relative.Length = relative.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &relative, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = NtCreateFile(
      &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
      options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
  return status >= 0 ? handle : nullptr;
}

constexpr ACCESS_MASK kFolderUse =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | DELETE;

// Marks an open entry to go when its last handle is closed.
bool DeleteOnClose(HANDLE handle) {
  struct {
    BOOLEAN delete_file;
  } disposition{TRUE};
  IO_STATUS_BLOCK io{};
  return NtSetInformationFile(handle, &io, &disposition, sizeof(disposition),
                              static_cast<FILE_INFORMATION_CLASS>(13)) >= 0;
}

// Renames the open entry `handle` to `name` in the open folder `folder`.
bool RenameInto(HANDLE handle, HANDLE folder, const std::wstring& name) {
  struct Rename {
    BOOLEAN replace;
    HANDLE root;
    ULONG length;
    WCHAR name[64];
  } rename{FALSE, folder, static_cast<ULONG>(name.size() * sizeof(wchar_t)), {}};
  if (name.size() >= 64) return false;
  std::copy(name.begin(), name.end(), rename.name);
  IO_STATUS_BLOCK io{};
  return NtSetInformationFile(handle, &io, &rename, sizeof(rename),
                              static_cast<FILE_INFORMATION_CLASS>(10)) >= 0;
}

// A chain of folders `depth` deep in `top`, the first `long_levels` of
// them named with 200 characters, the rest "d", with a photo.jpg of 300
// bytes at the levels `photos` names; made and removed through handles, a
// few at a time (no path reaches down there, and Wine keeps a Unix
// descriptor for each handle): removed by moving the rest of the chain up
// into `top` one level at a time, and the level above it then emptied.
class DeepTree {
 public:
  DeepTree(const std::string& top, int long_levels, int depth, const std::vector<int>& photos)
      : top_path_(P(top).wstring()), long_levels_(long_levels) {
    top_ = OpenTop();
    if (top_ == INVALID_HANDLE_VALUE) return;
    HANDLE folder = top_;
    for (int level = 1; level <= depth; ++level) {
      HANDLE next = EntryIn(folder, NameAt(level), FILE_DIRECTORY_FILE, FILE_CREATE, kFolderUse);
      if (folder != top_) CloseHandle(folder);
      if (next == nullptr) return;
      folder = next;
      if (std::find(photos.begin(), photos.end(), level) == photos.end()) continue;
      HANDLE photo =
          EntryIn(folder, L"photo.jpg", FILE_NON_DIRECTORY_FILE, FILE_CREATE, GENERIC_WRITE);
      const std::string bytes = PhotoBytes(300, 'p');
      DWORD written = 0;
      const bool wrote = photo != nullptr &&
                         WriteFile(photo, bytes.data(), 300, &written, nullptr) && written == 300;
      if (photo != nullptr) CloseHandle(photo);
      if (!wrote) break;
    }
    if (folder != top_) CloseHandle(folder);
    made_ = folder != top_;
    // Not held meanwhile: a handle that may delete keeps others from
    // opening the folder without sharing that.
    CloseHandle(top_);
  }
  ~DeepTree() {
    top_ = OpenTop();
    if (top_ == INVALID_HANDLE_VALUE) return;
    std::wstring head = NameAt(1);
    for (int level = 1;
         HANDLE folder = EntryIn(top_, head, FILE_DIRECTORY_FILE, FILE_OPEN, kFolderUse); ++level) {
      head = L"rest" + std::to_wstring(level % 2);
      if (HANDLE rest =
              EntryIn(folder, NameAt(level + 1), FILE_DIRECTORY_FILE, FILE_OPEN, kFolderUse)) {
        const bool renamed = RenameInto(rest, top_, head);
        CloseHandle(rest);
        if (!renamed) head.clear();
      } else {
        head.clear();  // the bottom
      }
      // Whatever the run left there: the photo, or the tool's temporary file.
      for (const wchar_t* name : {L"photo.jpg", L"photo.jpg_exiftool_tmp"}) {
        if (HANDLE file = EntryIn(folder, name, FILE_NON_DIRECTORY_FILE, FILE_OPEN, DELETE)) {
          DeleteOnClose(file);
          CloseHandle(file);
        }
      }
      DeleteOnClose(folder);
      CloseHandle(folder);
      if (head.empty()) break;
    }
    CloseHandle(top_);
  }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  bool made() const { return made_; }
  std::wstring NameAt(int level) const {
    return level <= long_levels_ ? std::wstring(200, L'x') : std::wstring(L"d");
  }

 private:
  HANDLE OpenTop() const {
    return CreateFileW(top_path_.c_str(), kFolderUse | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }

  std::wstring top_path_;
  int long_levels_;
  HANDLE top_ = INVALID_HANDLE_VALUE;
  bool made_ = false;
};

// No depth ends a run: the listing keeps its own stack, and the listing,
// the sizes and the walk to a file reach each folder through the handle
// of the one above it, so a tree 40,000 levels deep (paths of 84,000
// characters, where no Windows path may pass 32,767) is listed and
// counted by a run on a thread with a stack of 256 KiB. The tool can only
// be handed a file a path names: a photo as deep as that stays listed,
// counted, and left as it was. (Its first levels have long names: Wine
// resolves each Unix path it opens that fits PATH_MAX component by
// component, which would take hours over the levels that do.)
TEST_F(Win32Test, TreeFortyThousandLevelsDeepIsListedAndCountedAndWhatAPathReachesCleaned) {
  constexpr int kDepth = 40000;
  constexpr int kLongLevels = 20;
  // One photo where a short path names it, one at the bottom.
  dir_.Write("deep/photo.jpg", PhotoBytes(300, 'p'));
  const DeepTree tree(dir_ / "deep", kLongLevels, kDepth, {kDepth});
  ASSERT_TRUE(tree.made());
  const std::u16string top = U(dir_ / "deep");
  using Test = std::remove_pointer_t<decltype(this)>;
  struct Job {
    Test* test;
    std::u16string path;
  } job{this, top};
  HANDLE thread = CreateThread(
      nullptr, 256 * 1024,
      [](void* job) -> DWORD {
        auto* run = static_cast<Job*>(job);
        run->test->Run(run->path);
        return 0;
      },
      &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  DWORD exit_code = 1;
  GetExitCodeThread(thread, &exit_code);
  CloseHandle(thread);
  ASSERT_EQ(exit_code, 0u);

  std::vector<std::u16string> photos = {top + u"\\photo.jpg"};
  std::u16string way = top;
  for (int level = 1; level <= kDepth; ++level) {
    const std::wstring name = tree.NameAt(level);
    way += u"\\" + std::u16string(name.begin(), name.end());
  }
  photos.push_back(way + u"\\photo.jpg");
  ASSERT_GT(photos[1].size(), 32767u);
  // Compared whole, not printed: a path of 84,000 characters says nothing.
  EXPECT_TRUE(Sorted(last_listing_) == Sorted(photos)) << last_listing_.size() << " listed";
  ASSERT_EQ(ProcessedFiles().size(), 1u);
  EXPECT_TRUE(fs::equivalent(P(ProcessedFiles()[0]), P(B(photos[0]))));
  EXPECT_EQ(window_.edit2, u"600 bytes");
  EXPECT_EQ(window_.edit3, u"500 bytes");
  EXPECT_TRUE(window_.list == StringList{photos[1]});
  EXPECT_EQ(
      window_.messages,
      std::vector<std::u16string>{
          u"Work done!\n\n1 file was left as it was; it is still in the list. 1 file was cleaned.\n"
          u"1 file whose name or path Windows cannot hand over as it is"});
}

// Below its first few hundred levels a listing holds only the folder it
// reads: going back up to read a sibling, it opens the way again from the
// deepest folder still held, by name, each folder checked to be the one it
// let go. Every entry is listed, in the order of the search.
TEST_F(Win32Test, SiblingsFarBelowTheHeldLevelsAreListedAfterAWayBackUp) {
  std::string relative = "tree";
  for (int level = 0; level < 300; ++level) relative += "/d";
  for (const char* name : {"a/x.jpg", "b/y.jpg", "b/c/z.jpg", "w.jpg"}) {
    // In the extended form: the paths are longer than MAX_PATH.
    const fs::path path = L"\\\\?\\" + fs::absolute(P(dir_ / (relative + "/" + name))).wstring();
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  const std::u16string deep = U(dir_ / relative);
  std::u16string windows_deep = deep;
  std::replace(windows_deep.begin(), windows_deep.end(), u'/', u'\\');
  const rtl::StringList listing = core::ListFiles(U(dir_ / "tree"), u"*.*", true, true);
  std::vector<std::u16string> expected;
  for (const char16_t* name : {u"a\\x.jpg", u"b\\y.jpg", u"b\\c\\z.jpg", u"w.jpg"}) {
    expected.push_back(windows_deep + u"\\" + name);
  }
  std::vector<std::u16string> listed(listing.begin(), listing.end());
  for (std::u16string& entry : listed) std::replace(entry.begin(), entry.end(), u'/', u'\\');
  EXPECT_EQ(Sorted(listed), Sorted(expected));
}

// Whether this system has private namespaces, where the folders' locks
// live when it has (Wine has none).
bool HasPrivateNamespaces() {
  HANDLE boundary = CreateBoundaryDescriptorW(L"probe", 0);
  if (boundary == nullptr) return false;
  DeleteBoundaryDescriptor(boundary);
  return true;
}

// Another run holds the folder's lock: the file is not handed over, the
// run waits only what it has left for that folder, painting meanwhile,
// and the file goes once the lock is free. Anyone who may open the folder
// can work out the global name of its identity and put another object
// under it: where the locks live in the user's private namespace, that
// does nothing; where they live in the global one, it is a lock held
// elsewhere, never no lock. Most of the half minute is spent here.
TEST_F(Win32Test, LockHeldElsewhereOrItsNameTakenIsWaitedForOnlyWhatTheRunHasLeft) {
  dir_.Write("held/a.jpg", PhotoBytes(300, 'a'));
  const os::NamedFolder folder(U(dir_ / "held"));
  const std::optional<os::FolderIdentity> identity = folder.Identity();
  ASSERT_TRUE(identity);
  const auto start = [&](os::LockWaits& waits) {
    return core::RunAndWait(
        core::ToolCommandLine(U(dir_ / "held/a.jpg"), U(dir_ / "held").size(), &folder), nullptr,
        &waits);
  };
  const auto waited_with_little_left = [&](const char* what) {
    int paints = 0;
    os::LockWaits waits{{}, [&paints] {
                          ++paints;
                          return true;
                        }};
    waits.spent[*identity] = os::kLockWaitMilliseconds - 400;
    const os::ProcessOutcome outcome = start(waits);
    EXPECT_EQ(outcome.end, os::ProcessEnd::locked_elsewhere) << what;
    EXPECT_GT(paints, 0) << what;
    return outcome;
  };
  {
    // Held by a run on another thread, whose tool takes its time.
    const ScopedEnv delay("VELMORA_FAKE_DELAY_MS", "4000");
    std::thread other([&] {
      os::LockWaits waits;
      EXPECT_TRUE(start(waits).Succeeded());
    });
    while (Calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waited_with_little_left("held by another run");
    other.join();
    EXPECT_EQ(Calls().size(), 1u);
  }
  wchar_t name[96];
  swprintf(name, 96, L"Global\\Velmora-folder-%08llX-%016llX%016llX",
           static_cast<unsigned long long>(identity->volume),
           static_cast<unsigned long long>(identity->high),
           static_cast<unsigned long long>(identity->low));
  HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, name);
  ASSERT_NE(squatter, nullptr);
  if (HasPrivateNamespaces()) {
    os::LockWaits waits;
    EXPECT_TRUE(start(waits).Succeeded()) << "an event under the global name";
    EXPECT_EQ(Calls().size(), 2u);
  } else {
    waited_with_little_left("an event under the global name");
    EXPECT_EQ(Calls().size(), 1u);
  }
  CloseHandle(squatter);
  os::LockWaits waits;
  EXPECT_TRUE(start(waits).Succeeded());
}

// The names a search of one folder yields, "." and ".." left out.
std::vector<std::u16string> Searched(const os::NamedFolder& root, std::u16string_view below,
                                     std::u16string_view mask) {
  std::vector<std::u16string> names;
  os::DirectorySearch search;
  os::FindData entry;
  for (bool found = search.First(root, below, mask, entry); found; found = search.Next(entry)) {
    if (entry.name != u"." && entry.name != u"..") names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A sub-folder that another program swaps for a link after the listing
// read its parent, and before the listing comes to read it: the listing
// reads nothing through the link (Wine opens a link's target however it
// is asked; the folder met is then not the one listed).
TEST_F(Win32Test, SubFolderSwappedForALinkAfterItsParentWasReadIsNotRead) {
  dir_.Write("share/sub/a.jpg", "x");
  dir_.Write("outside/secret.jpg", "s");
  const os::NamedFolder root(U(dir_ / "share"));
  ASSERT_EQ(Searched(root, u"", u"*"), std::vector<std::u16string>{u"sub"});
  ASSERT_TRUE(SwapFromTheUnixSide(dir_ / "share/sub", dir_ / "outside")) << "not under Wine";
  ASSERT_TRUE(fs::exists(dir_ / "share/sub.moved/a.jpg")) << "the folder was not swapped";
  EXPECT_TRUE(Searched(root, u"sub", u"*").empty());
  // Listed again, the link is no entry at all.
  EXPECT_EQ(Searched(root, u"", u"*"), std::vector<std::u16string>{u"sub.moved"});
  EXPECT_EQ(Searched(root, u"sub.moved", u"*"), std::vector<std::u16string>{u"a.jpg"});
}

// A search yields what its mask matches, in any folder of the way, and a
// folder searched again is read from its start; while one search is open
// on a named folder, another finds nothing.
TEST_F(Win32Test, SearchesMatchTheirMaskAndReadAFolderAgainFromItsStart) {
  for (const char* name : {"a.jpg", "b.png", "c", "set.jpg/d.jpg", "set.jpg/e.png"}) {
    dir_.Write(std::string("top/") + name, "x");
  }
  const os::NamedFolder root(U(dir_ / "top"));
  using Names = std::vector<std::u16string>;
  const struct {
    std::u16string_view below, mask;
    Names names;
  } cases[] = {
      {u"", u"*", {u"a.jpg", u"b.png", u"c", u"set.jpg"}},
      {u"", u"*.*", {u"a.jpg", u"b.png", u"c", u"set.jpg"}},
      {u"", u"*.jpg", {u"a.jpg", u"set.jpg"}},
      {u"", u"c", {u"c"}},
      {u"set.jpg", u"*.png", {u"e.png"}},
      {u"set.jpg", u"*", {u"d.jpg", u"e.png"}},
      {u"", u"*.jpg", {u"a.jpg", u"set.jpg"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Searched(root, c.below, c.mask), c.names) << B(std::u16string(c.mask));
  }
  os::DirectorySearch open;
  os::FindData first;
  ASSERT_TRUE(open.First(root, u"set.jpg", u"*.jpg", first));
  EXPECT_TRUE(Searched(root, u"set.jpg", u"*").empty());
  Names rest;
  for (bool found = true; found; found = open.Next(first)) rest.push_back(first.name);
  EXPECT_EQ(rest, Names{u"d.jpg"});
  open.Close();
  EXPECT_EQ(Searched(root, u"set.jpg", u"*"), (Names{u"d.jpg", u"e.png"}));
  EXPECT_TRUE(Searched(root, u"set.jpg\\..", u"*").empty());
  EXPECT_TRUE(Searched(root, u"none", u"*").empty());
}

// Where the run looks for the tool: the current folder, then beside the
// program; any file that is no folder counts.
TEST_F(Win32Test, ProgramIsPresentInTheCurrentFolderOrBesideTheProgram) {
  const std::string name = "velmora-presence-" + std::to_string(GetCurrentProcessId()) + ".exe";
  std::wstring own(MAX_PATH, L'\0');
  own.resize(GetModuleFileNameW(nullptr, own.data(), MAX_PATH));
  const fs::path beside = fs::path(own).parent_path() / name;
  EXPECT_FALSE(os::IsProgramPresent(U(name)));
  dir_.Write(name, "x");
  EXPECT_TRUE(os::IsProgramPresent(U(name)));
  fs::remove(P(dir_ / name));
  fs::create_directory(beside);
  EXPECT_FALSE(os::IsProgramPresent(U(name)));  // a folder does not count
  fs::remove(beside);
  std::ofstream(beside) << "x";
  const bool present = os::IsProgramPresent(U(name));
  fs::remove(beside);
  EXPECT_TRUE(present);
}

struct ParsedNameCase {
  const char16_t* name;
  int size;
  bool handed_over;
};

// Names Win32 path parsing would change, as a share or another system can
// make them: each keeps its own figures, and the tool never starts for one
// (it would open "a.jpg" for "a.jpg.", or a serial port for "com1.jpg").
TEST_F(Win32Test, NamesThatPathParsingChangesAreCountedButNeverHandedOver) {
  const std::vector<ParsedNameCase> cases = {
      {u"a.jpg", 1000, true},         {u"a.jpg.", 2000, false},   {u"b.jpg", 3000, true},
      {u"b.jpg ", 4000, false},       {u"com1.jpg", 5000, false}, {u"nul.jpg", 6000, false},
      {u"lpt\u00B9.jpg", 7000, false}};
  const std::u16string folder = U(dir_.MakeDir("weird"));
  // Removed through the extended form too: by their plain paths the test
  // folder's removal would reach other files, or none.
  struct RemoveThem {
    std::u16string folder;
    std::vector<ParsedNameCase> cases;
    ~RemoveThem() {
      for (const auto& c : cases) DeleteFileW(Wide(u"\\\\?\\" + folder + u"\\" + c.name).c_str());
    }
  } remove_them{folder, cases};
  std::vector<std::string> handed_over;
  for (const auto& c : cases) {
    const std::u16string path = folder + u"\\" + c.name;
    HANDLE file = CreateFileW(Wide(u"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << B(c.name);
    DWORD written = 0;
    const std::string data = PhotoBytes(static_cast<std::size_t>(c.size), 'w');
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
    if (c.handed_over) handed_over.push_back(B(path));
  }
  for (const auto& c : cases) {
    EXPECT_EQ(core::FileSizeOf(folder + u"\\" + c.name), c.size) << B(c.name);
  }
  Run(folder);
  std::vector<std::string> opened;
  for (const auto& call : Calls()) opened.push_back(call.opened);
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, handed_over);
  EXPECT_EQ(window_.edit2, u"28000 bytes");
  EXPECT_EQ(window_.edit3, u"27800 bytes");
}

struct CodePageCase {
  const char16_t* text;
  unsigned code_page;
  bool carried;
};

// Without best fit and without a default character, and back to the same
// text: single- and double-byte code pages, and UTF-8.
TEST(CodePageCarries, OnlyWhatComesBackTheSame) {
  const CodePageCase cases[] = {
      {u"C:\\photos\\caf\u00E9.jpg", 1252, true},
      {u"\u0444\u043E\u0442\u043E.jpg", 1252, false},
      {u"\u0444\u043E\u0442\u043E.jpg", 1251, true},
      {u"\u5199\u771F.jpg", 932, true},
      {u"\u5199\u771F.jpg", 1252, false},
      {u"\uFF71.jpg", 932, true},  // a single-byte half-width katakana
      {u"\u5199\u771F.jpg", 936, true},
      {u"\U0001F600.jpg", 932, false},
      {u"a\uFF02b.jpg", 1252, false},  // best fit: a quote
      {u"\u221E.jpg", 1252, false},    // best fit: 8
      {u"\u00E9\U0001F600.jpg", 65001, true},
      {u"\xD800.jpg", 65001, false},  // a surrogate without its pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::CodePageCarries(c.text, c.code_page), c.carried)
        << B(c.text) << " in " << c.code_page;
  }
}

TEST(ParsingChangesPath, TrailingDotsAndBlanksDeviceNamesAndTheDeviceNamespace) {
  const struct {
    const char16_t* path;
    bool changed;
  } cases[] = {
      {u"C:\\photos\\a.jpg", false},   {u"C:\\photos\\a.jpg.", true},
      {u"C:\\photos\\b.jpg ", true},   {u"C:\\photos.\\a.jpg", true},
      {u"C:\\nul.jpg", true},          {u"C:\\x\\NUL", true},
      {u"C:\\x\\Com1.tar.jpg", true},  {u"C:\\x\\lpt9.jpg", true},
      {u"C:\\x\\lpt\u00B2.jpg", true}, {u"C:\\x\\com0.jpg", false},
      {u"C:\\x\\com10.jpg", false},    {u"C:\\x\\nullity.jpg", false},
      {u"C:\\x\\aux .jpg", true},      {u"..\\photos\\.\\a.jpg", false},
      {u"\\\\.\\COM1", true},          {u"\\\\?\\C:\\photos\\a.jpg.", false},
      {u"photos/a.jpg.", true},
  };
  for (const auto& c : cases) EXPECT_EQ(os::ParsingChangesPath(c.path), c.changed) << B(c.path);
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
  const std::string file = dir_.Write("a.jpg", PhotoBytes(150, 'a'));
  EXPECT_EQ(os::RunAndWaitProcess(core::ToolCommandLine(U(file))).end,
            os::ProcessEnd::not_started);
}

// A program named by a path with blanks in it is started as one word, and
// each of the tool's words reaches it as it is, the file in quotes.
TEST_F(Win32Test, ProgramPathWithBlanksIsOneWordOfTheCommandLine) {
  const std::string folder = dir_.MakeDir("tool with blanks");
  InstallFakeTool(folder);
  const std::string photo = dir_.Write("a.jpg", PhotoBytes(300, 'a'));
  os::CommandLine command = core::ToolCommandLine(U(photo));
  command.args[0] = U(folder + "\\exiftool.exe");
  EXPECT_TRUE(core::RunAndWait(command).Succeeded());
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].executable, folder + "\\exiftool.exe");
  EXPECT_EQ(calls[0].command_line,
            "\"" + folder + "\\exiftool.exe\"" + kPrefix.substr(kPrefix.find(' ')) + ".\\a.jpg\"");
  ASSERT_FALSE(calls[0].args.empty());
  EXPECT_EQ(calls[0].args[0], folder + "\\exiftool.exe");
  EXPECT_EQ(ReadFile(photo).size(), 200u);
}

TEST_F(Win32Test, RelativeNameStartingWithDashGetsTheCurrentFolderPrefix) {
  dir_.Write("-n.jpg", PhotoBytes(300, 'n'));
  Run(u"-n.jpg");
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command_line, kPrefix + ".\\-n.jpg\"");
  EXPECT_EQ(window_.edit3, u"200 bytes");
}

}  // namespace
