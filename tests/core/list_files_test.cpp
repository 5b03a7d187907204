#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/ListFiles.h"
#include "os/listing.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using core::ListFiles;
using rtl::StringList;
using testing_support::B;
using testing_support::ScopedCurrentDirectory;
using testing_support::Sorted;
using testing_support::TempDir;
using testing_support::U;

namespace {

// The pre-order walk the listing must produce, built from the directory
// iterator, which reads folders in the same system order. Each folder is
// read whole before its sub-folders, so no depth exhausts the descriptors.
StringList ExpectedPreOrder(const std::string& folder) {
  std::vector<fs::directory_entry> entries(fs::directory_iterator(folder), {});
  StringList out;
  for (const auto& entry : entries) {
    const std::string full = folder + "/" + entry.path().filename().string();
    if (entry.is_symlink()) continue;
    if (entry.is_directory()) {
      for (const std::u16string& path : ExpectedPreOrder(full)) out.push_back(path);
    } else {
      out.push_back(U(full));
    }
  }
  return out;
}

class ListFilesTest : public ::testing::Test {
 protected:
  StringList All(const std::string& folder) { return ListFiles(U(folder), u"*.*", true, true); }
  TempDir dir_;
};

TEST_F(ListFilesTest, WalksPreOrderInTheSearchOrderWithoutSorting) {
  // Names created out of alphabetical order, with folders between files, so
  // a sorted or post-order result differs from the search order.
  for (const char* name : {"m.jpg", "b/z.jpg", "b/c/x.jpg", "b/a.jpg", "a.jpg", "z/q.jpg"}) {
    dir_.Write(name, "data");
  }
  const StringList listed = All(dir_.path());
  EXPECT_EQ(listed, ExpectedPreOrder(dir_.path()));
  EXPECT_EQ(listed.size(), 6u);
}

struct FlagCase {
  const char* label;
  bool recurse;
  bool include_all;
  std::vector<std::u16string> expected;  // relative to the folder, in any order
  friend void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.label; }
};

class ListFilesFlags : public ListFilesTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ListFilesFlags, FollowTheFlagTable) {
  dir_.Write("top.jpg", "1");
  dir_.Write("sub/inner.jpg", "2");
  dir_.MakeDir("empty");
  const FlagCase& c = GetParam();
  std::vector<std::u16string> expected;
  for (const auto& relative : c.expected) expected.push_back(U(dir_.path() + "/") + relative);
  EXPECT_EQ(Sorted(ListFiles(U(dir_.path()), u"*.*", c.recurse, c.include_all)), Sorted(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListFilesFlags,
    ::testing::Values(FlagCase{"recurse_all", true, true, {u"top.jpg", u"sub/inner.jpg"}},
                      FlagCase{"recurse_files", true, false, {u"top.jpg", u"sub/inner.jpg"}},
                      FlagCase{"flat_all", false, true, {u"top.jpg", u"sub", u"empty"}},
                      FlagCase{"flat_files", false, false, {u"top.jpg"}}),
    [](const auto& info) { return info.param.label; });

TEST_F(ListFilesTest, EmptyFolderAndFolderOnlyTreeGiveEmptyLists) {
  EXPECT_TRUE(All(dir_.path()).empty());
  dir_.MakeDir("a/b/c");
  dir_.MakeDir("d");
  EXPECT_TRUE(All(dir_.path()).empty());
}

TEST_F(ListFilesTest, ListsHiddenAndDotlessNamesAndEntersHiddenFolders) {
  dir_.Write(".hidden.jpg", "x");
  dir_.Write("README", "x");
  dir_.Write(".cache/inside", "x");
  const std::u16string base = U(dir_.path());
  EXPECT_EQ(
      Sorted(All(dir_.path())),
      Sorted(StringList{base + u"/.cache/inside", base + u"/.hidden.jpg", base + u"/README"}));
}

TEST_F(ListFilesTest, MissingFolderAndFilePathGiveEmptyLists) {
  EXPECT_TRUE(All(dir_ / "no-such-folder").empty());
  EXPECT_TRUE(All(dir_.Write("file.jpg", "x")).empty());
}

TEST_F(ListFilesTest, JoinsATrailingSeparatorUnchanged) {
  dir_.Write("a.jpg", "x");
  EXPECT_EQ(All(dir_.path() + "/"), StringList{U(dir_.path()) + u"//a.jpg"});
}

TEST_F(ListFilesTest, RelativeFolderGivesRelativePaths) {
  dir_.Write("photos/day/a.jpg", "x");
  const ScopedCurrentDirectory cwd(dir_.path());
  EXPECT_EQ(ListFiles(u"photos", u"*.*", true, true), StringList{u"photos/day/a.jpg"});
  EXPECT_EQ(ListFiles(u"./photos", u"*.*", true, true), StringList{u"./photos/day/a.jpg"});
}

TEST_F(ListFilesTest, MaskAlsoDecidesWhichFoldersAreEntered) {
  dir_.Write("a.jpg", "x");
  dir_.Write("b.png", "x");
  dir_.Write("plain/c.jpg", "x");    // folder name does not match: never entered
  dir_.Write("set.jpg/d.jpg", "x");  // folder name matches: entered
  const std::u16string base = U(dir_.path());
  EXPECT_EQ(Sorted(ListFiles(U(dir_.path()), u"*.jpg", true, true)),
            Sorted(StringList{base + u"/a.jpg", base + u"/set.jpg/d.jpg"}));
}

TEST_F(ListFilesTest, NeitherListsNorEntersSymbolicLinks) {
  dir_.Write("real/a.jpg", "x");
  fs::create_symlink(dir_ / "real/a.jpg", dir_ / "link.jpg");
  fs::create_symlink(dir_.path(), dir_ / "real/loop");  // a cycle back to the top
  fs::create_symlink(dir_ / "missing", dir_ / "dangling");
  EXPECT_EQ(All(dir_.path()), StringList{U(dir_.path()) + u"/real/a.jpg"});
}

// The tool could block for ever on a FIFO or a device: only regular files
// are listed, as Windows has no other kind.
TEST_F(ListFilesTest, ListsOnlyRegularFiles) {
  const std::string photo = dir_.Write("special/photo.jpg", "x");
  ASSERT_EQ(mkfifo((dir_ / "special/fifo.jpg").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir_ / "special/socket.jpg";
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(sock);
  // A device node can only be made by root; the others show the fault too.
  mknod((dir_ / "special/null.jpg").c_str(), S_IFCHR | 0666, makedev(1, 3));
  EXPECT_EQ(All(dir_ / "special"), StringList{U(photo)});
}

TEST_F(ListFilesTest, FolderHoldingNulNamesNoFolder) {
  dir_.Write("a.jpg", "x");
  EXPECT_TRUE(All(dir_.path() + std::string(1, '\0') + "more").empty());
}

TEST_F(ListFilesTest, UnreadableSubFolderContributesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  dir_.Write("open/a.jpg", "x");
  dir_.Write("closed/b.jpg", "x");
  fs::permissions(dir_ / "closed", fs::perms::none);
  EXPECT_EQ(All(dir_.path()), StringList{U(dir_.path()) + u"/open/a.jpg"});
  fs::permissions(dir_ / "closed", fs::perms::owner_all);
}

// Lowers this process's limit of open descriptors for the object's lifetime.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = soft;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }

 private:
  rlimit previous_{};
};

// A tree deeper than the process may hold descriptors open is listed whole,
// in the same order as a shallow one.
TEST_F(ListFilesTest, DeepTreeIsListedWholeWhateverTheDescriptorLimit) {
  constexpr int kDepth = 1500;
  std::string chain;
  std::vector<std::string> photos;
  for (int level = 1; level <= kDepth; ++level) {
    chain += chain.empty() ? "d" : "/d";
    fs::create_directory(dir_ / chain);  // one level at a time: at once, the path is too long
    if (level % 100 == 10) photos.push_back(chain + "/photo" + std::to_string(level) + ".jpg");
  }
  for (const auto& photo : photos) dir_.Write(photo, "x");
  // Removed from the bottom up: a recursive removal holds a descriptor per
  // level, more than a default limit allows.
  struct RemoveChain {
    std::string bottom;
    ~RemoveChain() {
      for (std::string at = bottom; at.size() > 1; at = fs::path(at).parent_path().string()) {
        for (const auto& entry : std::vector<fs::directory_entry>(fs::directory_iterator(at), {})) {
          if (!entry.is_directory()) fs::remove(entry.path());
        }
        if (fs::path(at).filename() != "d") break;
        fs::remove(at);
      }
    }
  } remove_chain{dir_ / chain};
  const StringList expected = ExpectedPreOrder(dir_.path());
  ASSERT_EQ(expected.size(), photos.size());

  const ScopedDescriptorLimit limit(64);
  const StringList listed = All(dir_.path());
  EXPECT_EQ(listed.size(), expected.size());
  EXPECT_TRUE(listed == expected) << "the paths are too long to print";
}

// Searches below a named folder step from one folder to the next (up by
// "..", down by name); a folder moved away between two of them cannot
// mislead the next, which then starts again from the named folder.
TEST_F(ListFilesTest, SearchBelowANamedFolderIsNotMisledByAFolderMovedMeanwhile) {
  dir_.Write("a/b/x.jpg", "x");
  dir_.Write("a/c/y.jpg", "y");
  const os::NamedFolder root(U(dir_.path()));
  os::FindData entry;
  std::vector<std::u16string> names;
  const auto search = [&](std::u16string_view below) {
    names.clear();
    os::DirectorySearch folder;
    for (bool found = folder.First(root, below, u"*", entry); found; found = folder.Next(entry)) {
      if (entry.name != u"." && entry.name != u"..") names.push_back(entry.name);
    }
  };
  search(u"a/b");
  EXPECT_EQ(names, std::vector<std::u16string>{u"x.jpg"});
  fs::rename(dir_ / "a/b", dir_ / "b moved out");  // its ".." is the top now, not "a"
  search(u"a/c");
  EXPECT_EQ(names, std::vector<std::u16string>{u"y.jpg"});
  search(u"a/c");  // the same folder again, read from its start
  EXPECT_EQ(names, std::vector<std::u16string>{u"y.jpg"});
  {
    // One search at a time: the one open goes on as it was.
    os::DirectorySearch open;
    os::FindData first;
    ASSERT_TRUE(open.First(root, u"a", u"*", first));
    search(u"a/c");
    EXPECT_TRUE(names.empty());
    std::vector<std::u16string> rest;
    for (bool found = true; found; found = open.Next(first)) {
      if (first.name != u"." && first.name != u"..") rest.push_back(first.name);
    }
    EXPECT_EQ(rest, std::vector<std::u16string>{u"c"});
  }
  search(u"a/c");
  EXPECT_EQ(names, std::vector<std::u16string>{u"y.jpg"});
  search(u"a/b");
  EXPECT_TRUE(names.empty());
}

TEST_F(ListFilesTest, NamesThatAreNotUtf8RoundTripToTheSameFiles) {
  const std::string name = "caf\xE9 \xFF.jpg";  // Latin-1 bytes, not UTF-8
  dir_.Write(name, "12345");
  dir_.Write("\xE5\x86\x99\xE7\x9C\x9F/b.jpg", "x");
  const auto listed = Sorted(All(dir_.path()));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], U(dir_.path()) + u"/caf\xDCE9 \xDCFF.jpg");
  EXPECT_EQ(B(listed[0]), dir_ / name);
  EXPECT_EQ(listed[1], U(dir_.path()) + u"/\u5199\u771F/b.jpg");
}

}  // namespace
