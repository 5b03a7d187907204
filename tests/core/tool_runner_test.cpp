#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "core/ToolRunner.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using core::FileSizeOf;
using core::RunAndWait;
using core::ToolCommandLine;
using core::ToolCommandPrefix;
using testing_support::B;
using testing_support::InstallFakeTool;
using testing_support::ReadFile;
using testing_support::ReadToolLog;
using testing_support::ScopedCurrentDirectory;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::U;

namespace {

TEST(ToolCommandPrefix, IsTheFixedFiftyOneCharacters) {
  EXPECT_EQ(ToolCommandPrefix, u"exiftool.exe -all= --jfif:all -overwrite_original \"");
  // The vector and the text must say the same thing.
  const os::CommandLine command = ToolCommandLine(u"x");
  std::u16string joined;
  for (std::size_t i = 0; i + 1 < command.args.size(); ++i) joined += command.args[i] + u" ";
  EXPECT_EQ(joined + u"\"", ToolCommandPrefix);
}

struct CommandCase {
  std::u16string path;
  std::u16string handed_over;  // what the tool receives as the file
  friend void PrintTo(const CommandCase& c, std::ostream* out) { *out << B(c.path); }
};

class ToolCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ToolCommand, HandsThePathOverWholeAndSafe) {
  const CommandCase& c = GetParam();
  const os::CommandLine command = ToolCommandLine(c.path);
  ASSERT_EQ(command.args.size(), 5u);
  EXPECT_EQ(command.args.back(), c.handed_over);
  EXPECT_EQ(command.command_line, std::u16string(ToolCommandPrefix) + c.handed_over + u"\"");
}

INSTANTIATE_TEST_SUITE_P(Paths, ToolCommand,
                         ::testing::Values(CommandCase{u"/photos/a b.jpg", u"/photos/a b.jpg"},
                                           CommandCase{u"a.jpg", u"a.jpg"},
                                           CommandCase{u"-n.jpg", u"./-n.jpg"},
                                           CommandCase{u"-all=", u"./-all="},
                                           CommandCase{u"dir/-x.jpg", u"dir/-x.jpg"},
                                           CommandCase{u"/-x.jpg", u"/-x.jpg"}));

class FileSizeTest : public ::testing::Test {
 protected:
  std::string Sparse(const char* name, std::uint64_t size) {
    const std::string path = dir_ / name;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
    return path;
  }
  TempDir dir_;
};

TEST_F(FileSizeTest, ReadsSizesFromTheLookup) {
  EXPECT_EQ(FileSizeOf(U(dir_.Write("five", "12345"))), 5);
  EXPECT_EQ(FileSizeOf(U(dir_.Write("empty", ""))), 0);
  EXPECT_EQ(FileSizeOf(U(dir_ / "missing.jpg")), 0);
  EXPECT_EQ(FileSizeOf(U(dir_ / "missing/deeper.jpg")), 0);
  EXPECT_EQ(FileSizeOf(u""), 0);
}

TEST_F(FileSizeTest, ComposesBothHalvesOfLargeSizes) {
  EXPECT_EQ(FileSizeOf(U(Sparse("four-gib", std::uint64_t{1} << 32))), std::int64_t{1} << 32);
  EXPECT_EQ(FileSizeOf(U(Sparse("five-gib", 5 * (std::uint64_t{1} << 30)))),
            5 * (std::int64_t{1} << 30));
}

TEST_F(FileSizeTest, WildcardGivesTheFirstMatchInSearchOrder) {
  dir_.Write("a.txt", "1");
  dir_.Write("b.jpg", "22");
  dir_.Write("c.jpg", "333");
  std::int64_t first_jpg = -1;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path().extension() == ".jpg") {
      first_jpg = static_cast<std::int64_t>(entry.file_size());
      break;
    }
  }
  EXPECT_EQ(FileSizeOf(U(dir_ / "*.jpg")), first_jpg);
  EXPECT_EQ(FileSizeOf(U(dir_ / "?.txt")), 1);
  EXPECT_EQ(FileSizeOf(U(dir_ / "*.png")), 0);
}

TEST_F(FileSizeTest, ReadsALinkItselfNotItsTarget) {
  const std::string target = dir_.Write("big.jpg", std::string(5000, 'x'));
  fs::create_symlink(target, dir_ / "link.jpg");
  EXPECT_EQ(FileSizeOf(U(dir_ / "link.jpg")), static_cast<std::int64_t>(target.size()));
}

TEST_F(FileSizeTest, ReadsNamesThatAreNotUtf8) {
  const std::string path = dir_.Write("\xFF\xFE.jpg", "abc");
  EXPECT_EQ(FileSizeOf(U(path)), 3);
}

// Runs of the stand-in tool, each in a fresh folder that is the working
// directory and holds a copy of the tool.
class RunAndWaitTest : public ::testing::Test {
 protected:
  std::vector<testing_support::ToolCall> Calls() { return tool_.Calls(); }

  testing_support::ToolFolder tool_;
  TempDir& dir_ = tool_.dir;
};

TEST_F(RunAndWaitTest, EveryByteOfThePathReachesTheTool) {
  const std::vector<std::string> names = {"with space.jpg",
                                          "quote\"inside.jpg",
                                          "dollar $HOME `x`.jpg",
                                          "new\nline.jpg",
                                          "\xE5\x86\x99\xE7\x9C\x9F.jpg",
                                          "latin1 \xE9\xFF.jpg",
                                          "semi;colon&amp|pipe.jpg",
                                          "back\\slash.jpg"};
  for (const auto& name : names) {
    dir_.Write(name, std::string(250, 'x'));
    RunAndWait(ToolCommandLine(U(dir_ / name)));
  }
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(calls[i].args, (std::vector<std::string>{"exiftool.exe", "-all=", "--jfif:all",
                                                       "-overwrite_original", dir_ / names[i]}));
    // The tool found the file: it cut its 100 bytes.
    EXPECT_EQ(ReadFile(dir_ / names[i]).size(), 150u) << names[i];
  }
}

TEST_F(RunAndWaitTest, RelativeNameStartingWithDashIsNotReadAsAnOption) {
  dir_.Write("-all=.jpg", std::string(300, 'y'));
  RunAndWait(ToolCommandLine(u"-all=.jpg"));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.back(), "./-all=.jpg");
  EXPECT_EQ(calls[0].working_directory, fs::current_path().string());
  EXPECT_EQ(ReadFile(dir_ / "-all=.jpg").size(), 200u);
}

TEST_F(RunAndWaitTest, ReturnsOnlyOnceTheToolHasFinishedEvenWhenSignalsArrive) {
  const ScopedEnv delay("VELMORA_FAKE_DELAY_MS", "300");
  const std::string path = dir_.Write("slow.jpg", std::string(150, 'z'));

  // A timer signal without SA_RESTART every 10 ms interrupts the wait.
  struct sigaction action {};
  action.sa_handler = [](int) {};
  struct sigaction previous {};
  sigaction(SIGALRM, &action, &previous);
  itimerval every_10ms{{0, 10000}, {0, 10000}};
  setitimer(ITIMER_REAL, &every_10ms, nullptr);

  RunAndWait(ToolCommandLine(U(path)));

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_EQ(ReadFile(path).size(), 50u);
}

TEST_F(RunAndWaitTest, ProgramThatCannotBeFoundReturnsWithoutStartingAnything) {
  fs::remove(dir_ / "exiftool.exe");
  const ScopedEnv path("PATH", dir_ / "empty-folder");
  const std::string file = dir_.Write("a.jpg", std::string(150, 'a'));
  EXPECT_FALSE(os::RunAndWaitProcess(ToolCommandLine(U(file))));
  RunAndWait(ToolCommandLine(U(file)));
  EXPECT_EQ(ReadFile(file).size(), 150u);
  EXPECT_FALSE(fs::exists(dir_ / "tool.log"));
}

TEST_F(RunAndWaitTest, FolderNamedLikeTheToolIsNotStarted) {
  fs::remove(dir_ / "exiftool.exe");
  fs::create_directory(dir_ / "exiftool.exe");
  const ScopedEnv path("PATH", dir_ / "empty-folder");
  EXPECT_FALSE(os::RunAndWaitProcess(ToolCommandLine(u"a.jpg")));
}

TEST_F(RunAndWaitTest, CurrentDirectoryWinsOverPath) {
  const std::string elsewhere = dir_.MakeDir("on path");
  InstallFakeTool(elsewhere);
  const ScopedEnv path("PATH", elsewhere);
  const std::string file = dir_.Write("a.jpg", std::string(150, 'a'));
  RunAndWait(ToolCommandLine(U(file)));
  fs::remove(dir_ / "exiftool.exe");
  RunAndWait(ToolCommandLine(U(file)));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].executable, dir_ / "exiftool.exe");
  EXPECT_EQ(calls[1].executable, elsewhere + "/exiftool.exe");
}

TEST_F(RunAndWaitTest, OwnFolderWinsOverCurrentDirectory) {
  // A uniquely named copy beside the test program and another in the
  // working directory; the one beside the program must run.
  const std::string name = "velmora-probe-" + std::to_string(getpid());
  const fs::path own = fs::read_symlink("/proc/self/exe").parent_path() / name;
  fs::copy_file(testing_support::FakeToolPath(), own);
  fs::copy_file(testing_support::FakeToolPath(), dir_ / name);
  os::CommandLine command = ToolCommandLine(U(dir_.Write("a.jpg", std::string(150, 'a'))));
  command.args[0] = U(name);
  const bool started = os::RunAndWaitProcess(command);
  fs::remove(own);
  EXPECT_TRUE(started);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].executable, own.string());
}

TEST_F(RunAndWaitTest, ToolWritesToTheInheritedStandardHandles) {
  // The stand-in complains on standard error about a command line it does
  // not know; the complaint must land where our own standard error points.
  const std::string capture = dir_ / "stderr.txt";
  const int saved = dup(2);
  const int fd = open(capture.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  dup2(fd, 2);
  close(fd);
  const bool started = os::RunAndWaitProcess({{u"exiftool.exe", u"--unknown"}, u""});
  dup2(saved, 2);
  close(saved);
  EXPECT_TRUE(started);
  EXPECT_NE(ReadFile(capture).find("unexpected command line"), std::string::npos);
}

}  // namespace
