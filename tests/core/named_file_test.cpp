// The tool works on the entry the listing saw or on nothing: not through a
// folder swapped for a link during the run, not on a FIFO, a device or
// anything else that is no regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "core/ProcessPath.h"
#include "tests/support/RunFixture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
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
    dir_.Write("share/sub/" + name, std::string(300, 's'));
    dir_.Write("victim/" + name, std::string(500, 'v'));
  }
  const ScopedEnv swap("VELMORA_FAKE_SWAP", dir_ / "share/sub");
  const ScopedEnv swap_for("VELMORA_FAKE_SWAP_FOR", dir_ / "victim");
  Run(U(dir_ / "share"));

  for (const auto& name : names)
    EXPECT_EQ(ReadFile(dir_ / ("victim/" + name)), std::string(500, 'v'));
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
                u"Work done!\n\n2 files were left as they were; they are still in the list."});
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
  dir_.Write("home/real pictures/a.jpg", std::string(300, 'a'));
  dir_.Write("home/real pictures/day/b.jpg", std::string(300, 'b'));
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
  // Each was left as it was, and the box says so: its entry stays.
  rtl::StringList left;
  for (const std::string& entry : c.left) left.push_back(U(dir_ / entry));
  EXPECT_EQ(window_.list, left);
  EXPECT_EQ(window_.messages,
            std::vector<std::u16string>{
                u"Work done!\n\n1 file was left as it was; it is still in the list."});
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
                                    d.Write("s/a.jpg", std::string(300, 'a'));
                                    d.Write("s/b.jpg", std::string(300, 'b'));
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
