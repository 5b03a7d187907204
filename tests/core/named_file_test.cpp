// The tool works on the entry the listing saw or on nothing: not through a
// folder swapped for a link during the run, not on a FIFO, a device or
// anything else that is no regular file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <string_view>
#include <thread>
#include <type_traits>

#include "core/ListFiles.h"
#include "core/ProcessPath.h"
#include "core/ToolRunner.h"
#include "core/ToolWords.h"
#include "tests/support/RunFixture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::PhotoBytes;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::Sorted;
using testing_support::TempDir;
using testing_support::U;

namespace {

class NamedFileTest : public testing_support::RunFixture {
 protected:
  // Runs the processing run and waits a while for it to end. A run that
  // hangs fails the test, and the tools it started are killed so that the
  // test can end too.
  void RunAndExpectItToEnd(const std::u16string& edit1) {
    auto run = std::async(std::launch::async, [&] { Run(edit1); });
    if (run.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return;
    ADD_FAILURE() << "the run did not end";
    while (run.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      KillToolsStartedFrom(dir_ / "exiftool.exe");
    }
  }

  static void KillToolsStartedFrom(const std::string& executable) {
    for (const auto& process : fs::directory_iterator("/proc")) {
      std::error_code error;
      if (fs::read_symlink(process.path() / "exe", error) == executable) {
        kill(std::stoi(process.path().filename().string()), SIGKILL);
      }
    }
  }
};

// Another program, with the right to write in the shared folder, renames its
// sub-folder away and puts a link to a folder elsewhere in its place while
// the tool starts for the first file. That start was bound to the real
// folder already; every later one finds a link where a folder was listed.
TEST_F(NamedFileTest, FolderSwappedForALinkDuringTheRunLeadsTheToolNowhereElse) {
  const std::vector<std::string> names = {"a1.jpg", "a2.jpg", "a3.jpg"};
  for (const auto& name : names) {
    dir_.Write("share/sub/" + name, PhotoBytes(300, 's'));
    dir_.Write("victim/" + name, PhotoBytes(500, 'v'));
  }
  const ScopedEnv swap("VELMORA_FAKE_SWAP", dir_ / "share/sub");
  const ScopedEnv swap_for("VELMORA_FAKE_SWAP_FOR", dir_ / "victim");
  Run(U(dir_ / "share"));

  for (const auto& name : names)
    EXPECT_EQ(ReadFile(dir_ / ("victim/" + name)), PhotoBytes(500, 'v'));
  const auto calls = tool_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string first = fs::path(calls[0].opened).filename().string();
  EXPECT_EQ(calls[0].opened, dir_ / ("share/sub.moved/" + first));
  EXPECT_EQ(ReadFile(dir_ / ("share/sub.moved/" + first)).size(), 200u);
  // The sizes are taken the way the tool reaches a file: once the link is
  // there, nothing is found at the listed places (the first file's size
  // after, and both sizes of the other two), and nothing outside counts.
  EXPECT_EQ(window_.edit2, u"300 bytes");
  EXPECT_EQ(window_.edit3, u"0 bytes");
  // The two that were not reached stay in the list, and the box says so.
  EXPECT_EQ(window_.list.size(), 2u);
  for (const std::u16string& entry : window_.list) {
    EXPECT_NE(U(dir_ / ("share/sub/" + first)), entry);
  }
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{
                u"Work done!\n\n2 files were left as they were; they are still in the list. 1 file "
                u"was cleaned.\n"
                u"2 entries that are not regular files (folders, links or devices)"});
}

// The named folder itself is renamed away and a link to a folder elsewhere
// put in its place while the tool starts for the first file. The run opened
// it once, before the listing, and reaches every file from that opening:
// all of them are cleaned where they now are, and nothing outside.
TEST_F(NamedFileTest, NamedFolderSwappedForALinkDuringTheRunLeadsTheToolNowhereElse) {
  const std::vector<std::string> names = {"a1.jpg", "a2.jpg", "a3.jpg",
                                          "a4.jpg", "a5.jpg", "a6.jpg"};
  for (const auto& name : names) {
    dir_.Write("share/sub/" + name, PhotoBytes(300, 's'));
    dir_.Write("victim/sub/" + name, PhotoBytes(500, 'v'));
  }
  const ScopedEnv swap("VELMORA_FAKE_SWAP", dir_ / "share");
  const ScopedEnv swap_for("VELMORA_FAKE_SWAP_FOR", dir_ / "victim");
  Run(U(dir_ / "share"));

  ASSERT_TRUE(fs::is_symlink(dir_ / "share"));
  for (const auto& name : names) {
    EXPECT_EQ(ReadFile(dir_ / ("victim/sub/" + name)), PhotoBytes(500, 'v'));
    EXPECT_EQ(ReadFile(dir_ / ("share.moved/sub/" + name)).size(), 200u) << name;
  }
  EXPECT_EQ(tool_.Calls().size(), names.size());
  EXPECT_EQ(window_.edit2, u"1800 bytes");
  EXPECT_EQ(window_.edit3, u"1200 bytes");
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{u"Work done!"});
}

// A row of an earlier listing, run alone (a double click, or its path
// taken into the field), is reached as that listing reached it: from the
// listed folder down, without following a link that has taken a folder's
// place since. A path typed alone is taken as typed, links and all.
TEST_F(NamedFileTest, RowOfAnEarlierListingIsReachedAsTheListingReachedIt) {
  dir_.Write("share/sub/a.jpg", PhotoBytes(300, 's'));
  dir_.Write("victim/sub/a.jpg", PhotoBytes(500, 'v'));
  last_listing_ = core::ListTree(U(dir_ / "share"), listed_folder_);
  ASSERT_EQ(last_listing_, rtl::StringList{U(dir_ / "share/sub/a.jpg")});
  fs::rename(dir_ / "share/sub", dir_ / "share/sub.moved");
  fs::create_symlink(dir_ / "victim/sub", dir_ / "share/sub");

  Run(U(dir_ / "share/sub/a.jpg"));
  EXPECT_EQ(ReadFile(dir_ / "victim/sub/a.jpg"), PhotoBytes(500, 'v'));
  EXPECT_TRUE(tool_.Calls().empty());
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{
                u"Work done!\n\n1 file was left as it was; it is still in the list. No file was "
                u"cleaned.\n"
                u"1 entry that is not a regular file (a folder, a link or a device)"});

  // Typed alone, after a listing of another folder, the same path is the
  // user's.
  dir_.Write("elsewhere/b.jpg", "b");
  last_listing_ = core::ListTree(U(dir_ / "elsewhere"), listed_folder_);
  Run(U(dir_ / "share/sub/a.jpg"));
  EXPECT_EQ(ReadFile(dir_ / "victim/sub/a.jpg").size(), 400u);
}

struct RowCase {
  const char* label;
  const char* row;  // listed in "share"
  // What another program makes of the row, or of the listed folder, after
  // the listing and before the double click.
  std::function<void(const TempDir&)> change;
  std::size_t tool_calls;
  std::u16string besides;  // what the closing box says after "Work done!"
  friend void PrintTo(const RowCase& c, std::ostream* out) { *out << c.label; }
};

class RowIsAFile : public NamedFileTest, public ::testing::WithParamInterface<RowCase> {};

// A row of a listing is a file, double-clicked or typed again: the tool
// gets it only as the listing reached it, from the folder listed, without
// following a link, and only while it is a regular file; a row that is no
// photo by its name goes the folder way, which lists nothing through it.
// Whatever happens, nothing of the folder "victim" is handed over.
TEST_P(RowIsAFile, ReachedOnlyTheListingsWay) {
  const RowCase& c = GetParam();
  dir_.Write("share/a.jpg", PhotoBytes(300, 'a'));
  dir_.Write("share/notes.txt", PhotoBytes(300, 'n'));
  for (const char* name : {"a.jpg", "notes.txt", "v.jpg"}) {
    dir_.Write(std::string("victim/") + name, PhotoBytes(500, 'v'));
  }
  last_listing_ = core::ListTree(U(dir_ / "share"), listed_folder_);
  ASSERT_EQ(last_listing_.size(), 2u);
  c.change(dir_);

  Run(U(dir_ / ("share/" + std::string(c.row))));
  for (const char* name : {"a.jpg", "notes.txt", "v.jpg"}) {
    EXPECT_EQ(ReadFile(dir_ / ("victim/" + std::string(name))), PhotoBytes(500, 'v')) << name;
  }
  EXPECT_EQ(Calls().size(), c.tool_calls);
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{c.besides.empty() ? u"Work done!"
                                                          : u"Work done!\n\n" + c.besides});
  if (std::string_view(c.row).ends_with(".jpg")) {
    ASSERT_FALSE(window_.list.empty());  // appended, as a single file is
    EXPECT_EQ(window_.list.back(), U(dir_ / ("share/" + std::string(c.row))));
    // Left as it was, the row says why.
    EXPECT_EQ(window_.notes[window_.list.back()].starts_with(u"Left as it was: "),
              !c.besides.empty());
  } else {
    EXPECT_TRUE(window_.list.empty());
    EXPECT_TRUE(last_listing_.empty());
  }
}

const std::u16string kOneLeft =
    u"1 file was left as it was; it is still in the list. No file was cleaned.";
const std::u16string kOneLeftNotAFile =
    kOneLeft + u"\n1 entry that is not a regular file (a folder, a link or a device)";
void LinkTo(const TempDir& dir, const char* entry, const char* target) {
  fs::remove(dir / entry);
  fs::create_symlink(dir / target, dir / entry);
}
void FolderAt(const TempDir& dir, const char* entry) {
  fs::remove(dir / entry);
  dir.Write(std::string(entry) + "/inner.jpg", PhotoBytes(300, 'i'));
}
void ListedFolderSwapped(const TempDir& dir) {
  fs::rename(dir / "share", dir / "share.moved");
  fs::create_symlink(dir / "victim", dir / "share");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowIsAFile,
    ::testing::Values(
        RowCase{"photo still a photo", "a.jpg", [](const TempDir&) {}, 1, u""},
        RowCase{"photo now a link to a folder", "a.jpg",
                [](const TempDir& d) { LinkTo(d, "share/a.jpg", "victim"); }, 0, kOneLeftNotAFile},
        RowCase{"photo now a link to a photo", "a.jpg",
                [](const TempDir& d) { LinkTo(d, "share/a.jpg", "victim/v.jpg"); }, 0,
                kOneLeftNotAFile},
        RowCase{"photo now a folder", "a.jpg", [](const TempDir& d) { FolderAt(d, "share/a.jpg"); },
                0, kOneLeftNotAFile},
        RowCase{"photo gone", "a.jpg", [](const TempDir& d) { fs::remove(d / "share/a.jpg"); }, 0,
                kOneLeft + u"\n1 file that is no longer there"},
        RowCase{"other file still a file", "notes.txt", [](const TempDir&) {}, 0,
                std::u16string(core::kNamesAFileMessage)},
        RowCase{"other file now a link to a folder", "notes.txt",
                [](const TempDir& d) { LinkTo(d, "share/notes.txt", "victim"); }, 0,
                std::u16string(core::kNothingFoundMessage)},
        RowCase{"other file now a folder", "notes.txt",
                [](const TempDir& d) { FolderAt(d, "share/notes.txt"); }, 0,
                std::u16string(core::kNothingFoundMessage)},
        RowCase{"photo, listed folder swapped for a link", "a.jpg", ListedFolderSwapped, 0,
                kOneLeft + u"\n" + std::u16string(core::kListedFolderChangedMessage)},
        RowCase{"other file, listed folder swapped for a link", "notes.txt", ListedFolderSwapped, 0,
                std::u16string(core::kListedFolderChangedMessage)}),
    [](const auto& info) {
      std::string name = info.param.label;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// Removes `name` in `folder` with everything in it, each folder reached
// from its parent (by path, a tree this deep is out of reach) and without
// a call or a descriptor per level, so a tree of any depth goes.
void RemoveTreeAt(int folder, const char* name) {
  std::vector<std::string> way;  // the names from `name` down to `at`
  int at = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (at >= 0) {
    std::string inner;  // a sub-folder still there
    if (DIR* entries = fdopendir(fcntl(at, F_DUPFD_CLOEXEC, 0))) {
      rewinddir(entries);
      while (const dirent* entry = readdir(entries)) {
        const std::string entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        if (entry->d_type == DT_DIR) {
          inner = entry_name;
        } else {
          unlinkat(at, entry_name.c_str(), 0);
        }
      }
      closedir(entries);
    }
    if (!inner.empty()) {
      const int next = openat(at, inner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) {
        close(at);
        at = next;
        way.push_back(inner);
        continue;
      }
    }
    if (way.empty()) break;
    const int up = openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = up;
    if (at >= 0) unlinkat(at, way.back().c_str(), AT_REMOVEDIR);
    way.pop_back();
  }
  if (at >= 0) close(at);
  unlinkat(folder, name, AT_REMOVEDIR);
}

// Each folder is reached from the one above it, so no path length limits
// the listing, the sizes or the tool: twenty nested folders with names of
// 243 bytes (the paths run to some 4,900 bytes, beyond the 4,096 a system
// call takes), photos at depths 5, 10, 15 and 20.
TEST_F(NamedFileTest, TreeDeeperThanThePathLimitIsListedCountedAndCleaned) {
  const std::string name(243, 'n');
  dir_.MakeDir("deep");
  struct RemoveDeep {
    std::string top;
    ~RemoveDeep() { RemoveTreeAt(AT_FDCWD, top.c_str()); }
  } remove_deep{dir_ / "deep"};
  int folder = open((dir_ / "deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::size_t longest = (dir_ / "deep").size();
  for (int level = 1; level <= 20; ++level) {
    ASSERT_EQ(mkdirat(folder, name.c_str(), 0755), 0);
    const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
    ASSERT_GE(folder, 0);
    longest += 1 + name.size();
    if (level % 5 != 0) continue;
    const int photo = openat(folder, ("photo" + std::to_string(level) + ".jpg").c_str(),
                             O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(write(photo, PhotoBytes(300, 'p').data(), 300), 300);
    close(photo);
  }
  close(folder);
  ASSERT_GT(longest, 4096u);

  Run(U(dir_ / "deep"));
  EXPECT_EQ(last_listing_.size(), 4u);
  EXPECT_EQ(tool_.Calls().size(), 4u);
  EXPECT_EQ(window_.edit2, u"1200 bytes");
  EXPECT_EQ(window_.edit3, u"800 bytes");
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{u"Work done!"});
}

// No depth ends a run: the listing keeps its own stack, and the sizes and
// the tool reach each file one folder at a time, so a tree 40,000 levels
// deep is listed, counted and cleaned by a run on a thread with a stack of
// 256 KiB, which a call per level would have run out of a hundred times
// over.
TEST_F(NamedFileTest, TreeFortyThousandLevelsDeepIsListedCountedAndCleaned) {
  constexpr int kDepth = 40000;
  dir_.MakeDir("deep");
  struct RemoveDeep {
    std::string top;
    ~RemoveDeep() { RemoveTreeAt(AT_FDCWD, top.c_str()); }
  } remove_deep{dir_ / "deep"};
  int folder = open((dir_ / "deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (int level = 1; level <= kDepth; ++level) {
    ASSERT_EQ(mkdirat(folder, "d", 0755), 0);
    const int next = openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
    ASSERT_GE(folder, 0);
    if (level != 1 && level != kDepth / 2 && level != kDepth) continue;
    // Behind its sub-folder in the listing's order, unless at the bottom.
    const int photo = openat(folder, "photo.jpg", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(write(photo, PhotoBytes(300, 'p').data(), 300), 300);
    close(photo);
  }
  close(folder);

  pthread_attr_t small_stack;
  ASSERT_EQ(pthread_attr_init(&small_stack), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&small_stack, 256 * 1024), 0);
  pthread_t thread;
  using Test = std::remove_pointer_t<decltype(this)>;
  struct Job {
    Test* test;
    std::u16string path;
  } job{this, U(dir_ / "deep")};
  ASSERT_EQ(pthread_create(
                &thread, &small_stack,
                [](void* job) -> void* {
                  auto* run = static_cast<Job*>(job);
                  run->test->Run(run->path);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&small_stack);

  std::vector<std::u16string> photos;
  std::u16string way = U(dir_ / "deep");
  for (int level = 1; level <= kDepth; ++level) {
    way += u"/d";
    if (level == 1 || level == kDepth / 2 || level == kDepth) photos.push_back(way + u"/photo.jpg");
  }
  std::sort(photos.begin(), photos.end());
  // Compared whole, not printed: a path of 80,000 characters says nothing.
  EXPECT_TRUE(testing_support::Sorted(last_listing_) == photos)
      << last_listing_.size() << " listed";
  EXPECT_EQ(ProcessedFiles().size(), 3u);
  EXPECT_EQ(window_.edit2, u"900 bytes");
  EXPECT_EQ(window_.edit3, u"600 bytes");
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.messages, std::vector<std::u16string>{u"Work done!"});
}

// Another program holds a folder's lock (anyone who may read the folder
// can take it): the run waits for it half a minute in all for that folder,
// not for each of its files, and hands nothing of it over without the
// lock; once it is let go, the next file goes. Most of the half minute is
// spent here before the first file comes.
TEST_F(NamedFileTest, LockHeldElsewhereIsWaitedForOnlyWhatTheRunHasLeft) {
  dir_.Write("held/a.jpg", PhotoBytes(300, 'a'));
  dir_.Write("held/b.jpg", PhotoBytes(300, 'b'));
  const int other = open((dir_ / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const os::NamedFolder folder(U(dir_ / "held"));
  ASSERT_TRUE(folder.Identity());
  const auto start = [&](const char* name, os::LockWaits& waits) {
    return core::RunAndWait(
        core::ToolCommandLine(U(dir_ / "held/" + name), U(dir_ / "held").size(), &folder), nullptr,
        &waits);
  };
  int paints = 0;
  os::LockWaits waits{{}, [&paints] {
                        ++paints;
                        return true;
                      }};
  waits.spent[*folder.Identity()] = os::kLockWaitMilliseconds - 400;

  const os::ProcessOutcome first = start("a.jpg", waits);
  EXPECT_EQ(first.end, os::ProcessEnd::locked_elsewhere);
  EXPECT_GT(paints, 0);  // the window painted while it waited
  EXPECT_EQ(waits.spent[*folder.Identity()], os::kLockWaitMilliseconds);
  const int painted_for_the_first = paints;
  EXPECT_EQ(start("b.jpg", waits).end, os::ProcessEnd::locked_elsewhere);
  EXPECT_EQ(paints, painted_for_the_first);  // no wait was left
  EXPECT_TRUE(Calls().empty());

  close(other);  // let go
  EXPECT_TRUE(start("b.jpg", waits).Succeeded());
  EXPECT_EQ(ProcessedFiles(), std::vector<std::string>{dir_ / "held/b.jpg"});
}

// Through a whole run: the files of the folder held elsewhere stay listed,
// in their order, and are counted; the rest of the tree is cleaned, and the
// window painted meanwhile. The run waits what it may for the folder (here
// half a second, not the program's half minute).
TEST_F(NamedFileTest, FolderLockedElsewhereIsLeftAfterTheWaitAndTheRestIsCleaned) {
  limits_.lock_wait_milliseconds = 500;
  dir_.Write("photos/held/a.jpg", PhotoBytes(300, 'a'));
  dir_.Write("photos/held/b.jpg", PhotoBytes(300, 'b'));
  dir_.Write("photos/free/c.jpg", PhotoBytes(300, 'c'));
  const int other = open((dir_ / "photos/held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  Run(U(dir_ / "photos"));
  close(other);

  EXPECT_EQ(ProcessedFiles(), std::vector<std::string>{dir_ / "photos/free/c.jpg"});
  EXPECT_EQ(Sorted(window_.list), (std::vector<std::u16string>{U(dir_ / "photos/held/a.jpg"),
                                                               U(dir_ / "photos/held/b.jpg")}));
  EXPECT_EQ(ReadFile(dir_ / "photos/held/a.jpg"), PhotoBytes(300, 'a'));
  // Far more often than once a file (three): all through the wait.
  EXPECT_GE(std::count(window_.events.begin(), window_.events.end(), "KeepAnswering"), 3 + 5);
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{u"Work done!\n\n2 files were left as they were; they are "
                                        u"still in the list. 1 file was cleaned.\n"
                                        u"2 files whose folders another program kept locked"});
}

// Closing the program asked for while the run waits for a lock held
// elsewhere: the lock is waited for no longer, nothing is handed over, and
// no closing box is shown.
TEST_F(NamedFileTest, CloseDuringALockWaitEndsTheWait) {
  dir_.Write("held/a.jpg", PhotoBytes(300, 'a'));
  const int other = open((dir_ / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  window_.before = [this](const std::string& op) {
    if (op == "KeepAnswering") window_.close_requested = true;
  };
  Run(U(dir_ / "held"));
  close(other);

  EXPECT_TRUE(Calls().empty());
  // Once for the wait, once after the file: not all through the half minute.
  EXPECT_LE(std::count(window_.events.begin(), window_.events.end(), "KeepAnswering"), 2);
  EXPECT_EQ(ReadFile(dir_ / "held/a.jpg"), PhotoBytes(300, 'a'));
  EXPECT_EQ(window_.list, rtl::StringList{U(dir_ / "held/a.jpg")});
  EXPECT_TRUE(window_.messages.empty());
}

struct TypedCase {
  const char* label;
  const char* typed;  // relative to the test folder
  std::vector<std::string> cleaned;
  friend void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.label; }
};

class NamedPartIsTakenAsTyped : public NamedFileTest,
                                public ::testing::WithParamInterface<TypedCase> {};

// The folder the user names may itself be, or lie behind, a link.
TEST_P(NamedPartIsTakenAsTyped, LinksIncluded) {
  const TypedCase& c = GetParam();
  dir_.Write("home/real pictures/a.jpg", PhotoBytes(300, 'a'));
  dir_.Write("home/real pictures/day/b.jpg", PhotoBytes(300, 'b'));
  fs::create_symlink(dir_ / "home/real pictures", dir_ / "Pictures");
  Run(U(dir_ / c.typed));
  std::vector<std::string> opened;
  for (const auto& call : tool_.Calls()) opened.push_back(call.opened);
  std::vector<std::string> expected;
  for (const auto& file : c.cleaned) expected.push_back(dir_ / ("home/real pictures/" + file));
  std::sort(opened.begin(), opened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
  for (const auto& file : c.cleaned) {
    EXPECT_EQ(ReadFile(dir_ / ("home/real pictures/" + file)).size(), 200u) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NamedPartIsTakenAsTyped,
    ::testing::Values(TypedCase{"folder_that_is_a_link", "Pictures", {"a.jpg", "day/b.jpg"}},
                      TypedCase{"folder_behind_a_link", "Pictures/day", {"day/b.jpg"}},
                      TypedCase{"photo_behind_a_link", "Pictures/day/b.jpg", {"day/b.jpg"}}),
    [](const auto& info) { return info.param.label; });

struct SpecialCase {
  const char* label;
  // Makes the special file in `dir`; returns the path to type.
  std::function<std::string(TempDir& dir)> arrange;
  // Called just before the listing goes into the list, if set.
  std::function<void(TempDir& dir)> before_its_turn;
  std::size_t tool_starts;
  std::vector<std::string> left;  // the entries left in the list, relative to the test folder
  friend void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.label; }
};

class SpecialFiles : public NamedFileTest, public ::testing::WithParamInterface<SpecialCase> {};

// The stand-in reads what it is handed to the end, as the real tool does: a
// FIFO would hold it (and the window) for ever, /dev/zero has no end.
TEST_P(SpecialFiles, AreNeverHandedToTheTool) {
  const SpecialCase& c = GetParam();
  const ScopedEnv mode("VELMORA_FAKE_MODE", "read");
  const std::string typed = c.arrange(dir_);
  window_.before = [&](const std::string& op) {
    if (op == "ListBox1.Assign" && c.before_its_turn) c.before_its_turn(dir_);
  };
  RunAndExpectItToEnd(U(typed));
  EXPECT_EQ(tool_.Calls().size(), c.tool_starts);
  // Each was left as it was, and the box says so: its entry stays. What
  // the tool was handed, it cleaned.
  rtl::StringList left;
  for (const std::string& entry : c.left) left.push_back(U(dir_ / entry));
  EXPECT_EQ(window_.list, left);
  EXPECT_EQ(
      window_.messages,
      std::vector<std::u16string>{
          u"Work done!\n\n1 file was left as it was; it is still in the list. " +
          std::u16string(c.tool_starts == 0 ? u"No file was cleaned." : u"1 file was cleaned.") +
          u"\n1 entry that is not a regular file (a folder, a link or a device)"});
}

std::string MakeFifo(TempDir& dir, const char* relative) {
  dir.MakeDir("s");
  const std::string path = dir / relative;
  EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFiles,
    ::testing::Values(SpecialCase{"fifo_named_as_a_photo",
                                  [](TempDir& d) { return MakeFifo(d, "s/fifo.jpg"); },
                                  nullptr,
                                  0,
                                  {"s/fifo.jpg"}},
                      SpecialCase{"link_to_dev_zero",
                                  [](TempDir& d) {
                                    d.MakeDir("s");
                                    fs::create_symlink("/dev/zero", d / "s/zero.jpg");
                                    return d / "s/zero.jpg";
                                  },
                                  nullptr,
                                  0,
                                  {"s/zero.jpg"}},
                      SpecialCase{"link_to_a_fifo",
                                  [](TempDir& d) {
                                    fs::create_symlink(MakeFifo(d, "s/fifo"), d / "s/pipe.jpg");
                                    return d / "s/pipe.jpg";
                                  },
                                  nullptr,
                                  0,
                                  {"s/pipe.jpg"}},
                      SpecialCase{"listed_file_swapped_for_a_fifo_before_its_turn",
                                  [](TempDir& d) {
                                    d.Write("s/a.jpg", PhotoBytes(300, 'a'));
                                    d.Write("s/b.jpg", PhotoBytes(300, 'b'));
                                    return d / "s";
                                  },
                                  [](TempDir& d) {
                                    fs::remove(d / "s/b.jpg");
                                    MakeFifo(d, "s/b.jpg");
                                  },
                                  1,
                                  {"s/b.jpg"}}),
    [](const auto& info) { return info.param.label; });

}  // namespace
