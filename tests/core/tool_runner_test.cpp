#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "core/ToolRunner.h"
#include "core/ToolWords.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using core::FileSizeOf;
using core::RunAndWait;
using core::ToolCommandLine;
using core::ToolCommandPrefix;
using testing_support::B;
using testing_support::InstallFakeTool;
using testing_support::PhotoBytes;
using testing_support::ReadFile;
using testing_support::ReadToolLog;
using testing_support::ScopedCurrentDirectory;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::U;

namespace {

// The words in front of the path, as the tool receives them.
const std::vector<std::string> kToolWords = {
    "exiftool.exe", "-all=",        "--jfif:all",         "-tagsfromfile", "@",
    "-icc_profile", "-orientation", "-overwrite_original"};

TEST(ToolCommandPrefix, IsTheFixedNinetyThreeCharacters) {
  // Strip everything but JFIF, then copy the colour profile and the
  // orientation back from the original, in this order.
  EXPECT_EQ(ToolCommandPrefix,
            u"exiftool.exe -all= --jfif:all -tagsfromfile @ -icc_profile -orientation "
            u"-overwrite_original \"");
  EXPECT_EQ(ToolCommandPrefix.size(), 93u);
}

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

struct LiteralCase {
  const char* asked;
  std::uint64_t size;  // of the file named exactly so
  friend void PrintTo(const LiteralCase& c, std::ostream* out) { *out << c.asked; }
};

class FileSizeOfWildcardNames : public FileSizeTest,
                                public ::testing::WithParamInterface<LiteralCase> {};

// POSIX names may hold the wildcard characters: a file named exactly so is
// the one meant, even where the same text read as a mask matches others.
TEST_P(FileSizeOfWildcardNames, PrefersTheFileOfExactlyThatName) {
  for (const auto& [name, size] :
       {std::pair{"q5.jpg", 2336}, std::pair{"q?.jpg", 90}, std::pair{"*.jpg", 17},
        std::pair{"a?c", 5}, std::pair{"abc", 1234}}) {
    dir_.Write(name, PhotoBytes(size, 'x'));
  }
  EXPECT_EQ(FileSizeOf(U(dir_ / GetParam().asked)), static_cast<std::int64_t>(GetParam().size));
}

INSTANTIATE_TEST_SUITE_P(Names, FileSizeOfWildcardNames,
                         ::testing::Values(LiteralCase{"q?.jpg", 90}, LiteralCase{"*.jpg", 17},
                                           LiteralCase{"a?c", 5}, LiteralCase{"q5.jpg", 2336}));

TEST_F(FileSizeTest, PathHoldingNulNamesNoFile) {
  // Read up to the NUL the path would name the folder, or the file "a.jpg".
  dir_.Write("a.jpg", "12345");
  EXPECT_EQ(FileSizeOf(U(dir_ / "a.jpg") + std::u16string(1, u'\0') + u"x.jpg"), 0);
  EXPECT_EQ(FileSizeOf(U(dir_.path()) + std::u16string(1, u'\0')), 0);
}

TEST_F(FileSizeTest, ReadsALinkItselfNotItsTarget) {
  const std::string target = dir_.Write("big.jpg", PhotoBytes(5000, 'x'));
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
    dir_.Write(name, PhotoBytes(250, 'x'));
    RunAndWait(ToolCommandLine(U(dir_ / name)));
  }
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Started in the file's folder, the tool gets the name there.
    std::vector<std::string> expected = kToolWords;
    expected.push_back("./" + names[i]);
    EXPECT_EQ(calls[i].args, expected);
    EXPECT_EQ(calls[i].working_directory, dir_.path());
    EXPECT_EQ(calls[i].opened, dir_ / names[i]);
    // The tool found the file: it cut its 100 bytes.
    EXPECT_EQ(ReadFile(dir_ / names[i]).size(), 150u) << names[i];
  }
}

TEST_F(RunAndWaitTest, RelativeNameStartingWithDashIsNotReadAsAnOption) {
  dir_.Write("-all=.jpg", PhotoBytes(300, 'y'));
  RunAndWait(ToolCommandLine(u"-all=.jpg"));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.back(), "./-all=.jpg");
  EXPECT_EQ(calls[0].working_directory, fs::current_path().string());
  EXPECT_EQ(ReadFile(dir_ / "-all=.jpg").size(), 200u);
}

TEST_F(RunAndWaitTest, ReturnsOnlyOnceTheToolHasFinishedEvenWhenSignalsArrive) {
  const ScopedEnv delay("VELMORA_FAKE_DELAY_MS", "300");
  const std::string path = dir_.Write("slow.jpg", PhotoBytes(150, 'z'));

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
  const std::string file = dir_.Write("a.jpg", PhotoBytes(150, 'a'));
  EXPECT_EQ(os::RunAndWaitProcess(ToolCommandLine(U(file))).end, os::ProcessEnd::not_started);
  EXPECT_FALSE(RunAndWait(ToolCommandLine(U(file))).Succeeded());
  EXPECT_EQ(ReadFile(file).size(), 150u);
  EXPECT_FALSE(fs::exists(dir_ / "tool.log"));
}

TEST_F(RunAndWaitTest, FolderNamedLikeTheToolIsNotStarted) {
  fs::remove(dir_ / "exiftool.exe");
  fs::create_directory(dir_ / "exiftool.exe");
  const ScopedEnv path("PATH", dir_ / "empty-folder");
  const std::string file = dir_.Write("a.jpg", PhotoBytes(150, 'a'));
  EXPECT_EQ(os::RunAndWaitProcess(ToolCommandLine(U(file))).end, os::ProcessEnd::not_started);
}

TEST_F(RunAndWaitTest, CurrentDirectoryWinsOverPath) {
  const std::string elsewhere = dir_.MakeDir("on path");
  InstallFakeTool(elsewhere);
  const ScopedEnv path("PATH", elsewhere);
  const std::string file = dir_.Write("a.jpg", PhotoBytes(150, 'a'));
  RunAndWait(ToolCommandLine(U(file)));
  fs::remove(dir_ / "exiftool.exe");
  RunAndWait(ToolCommandLine(U(file)));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].executable, dir_ / "exiftool.exe");
  EXPECT_EQ(calls[1].executable, elsewhere + "/exiftool.exe");
}

enum class Where { kNowhere, kCurrentDirectory, kOwnFolder };

struct PresenceCase {
  const char* label;
  Where where;
  bool folder;      // a folder of that name instead of a file
  bool executable;  // the file's execute permission
  bool present;
  friend void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.label; }
};

class ProgramPresence : public RunAndWaitTest,
                        public ::testing::WithParamInterface<PresenceCase> {};

// The run's presence test: a program the user can start, in the current
// directory or beside our own executable (where an installed Velmora keeps
// it). A file that cannot be started would fail on every photo.
TEST_P(ProgramPresence, CountsOnlyAProgramThatCanBeStarted) {
  const PresenceCase& c = GetParam();
  const std::string name = "velmora-presence-" + std::to_string(getpid());
  const fs::path own = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path folder = c.where == Where::kOwnFolder ? own : fs::path(dir_.path());
  const fs::path program = folder / name;
  if (c.where != Where::kNowhere) {
    if (c.folder) {
      fs::create_directory(program);
    } else {
      fs::copy_file(testing_support::FakeToolPath(), program);
      fs::permissions(program, c.executable ? fs::perms::owner_all : fs::perms::owner_read);
    }
  }
  const bool present = os::IsProgramPresent(U(name));
  fs::remove(program);
  EXPECT_EQ(present, c.present);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramPresence,
    ::testing::Values(
        PresenceCase{"in_current_directory", Where::kCurrentDirectory, false, true, true},
        PresenceCase{"beside_our_executable", Where::kOwnFolder, false, true, true},
        PresenceCase{"nowhere", Where::kNowhere, false, true, false},
        PresenceCase{"not_executable", Where::kCurrentDirectory, false, false, false},
        PresenceCase{"not_executable_beside_us", Where::kOwnFolder, false, false, false},
        PresenceCase{"a_folder", Where::kCurrentDirectory, true, true, false}),
    [](const auto& info) { return info.param.label; });

TEST_F(RunAndWaitTest, OwnFolderWinsOverCurrentDirectory) {
  // A uniquely named copy beside the test program and another in the
  // working directory; the one beside the program must run.
  const std::string name = "velmora-probe-" + std::to_string(getpid());
  const fs::path own = fs::read_symlink("/proc/self/exe").parent_path() / name;
  fs::copy_file(testing_support::FakeToolPath(), own);
  fs::copy_file(testing_support::FakeToolPath(), dir_ / name);
  os::CommandLine command = ToolCommandLine(U(dir_.Write("a.jpg", PhotoBytes(150, 'a'))));
  command.args[0] = U(name);
  const os::ProcessEnd end = os::RunAndWaitProcess(command).end;
  fs::remove(own);
  EXPECT_EQ(end, os::ProcessEnd::exited);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].executable, own.string());
}

// Points one of our standard handles at a file for the object's lifetime.
class ScopedStandardHandle {
 public:
  ScopedStandardHandle(int fd, const std::string& path, int flags) : fd_(fd), saved_(dup(fd)) {
    const int file = open(path.c_str(), flags, 0644);
    dup2(file, fd_);
    close(file);
  }
  ~ScopedStandardHandle() {
    dup2(saved_, fd_);
    close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

TEST_F(RunAndWaitTest, ToolStandardHandlesGoNowhere) {
  // A talkative tool writes 256 KiB to each output, more than a pipe holds,
  // and appends whatever it reads from its input to the file.
  const ScopedEnv mode("VELMORA_FAKE_MODE", "talk");
  const std::string photo = dir_.Write("a.jpg", "photo");
  dir_.Write("stdin.txt", "typed at velmora's terminal");
  {
    const ScopedStandardHandle in(0, dir_ / "stdin.txt", O_RDONLY);
    const ScopedStandardHandle out(1, dir_ / "stdout.txt", O_CREAT | O_WRONLY | O_TRUNC);
    const ScopedStandardHandle err(2, dir_ / "stderr.txt", O_CREAT | O_WRONLY | O_TRUNC);
    RunAndWait(ToolCommandLine(U(photo)));
  }
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(ReadFile(dir_ / "stdout.txt"), "");
  EXPECT_EQ(ReadFile(dir_ / "stderr.txt"), "");
  EXPECT_EQ(ReadFile(photo), "photo");
}

TEST_F(RunAndWaitTest, CommandHoldingNulIsNotStarted) {
  const std::string photo = dir_.Write("a.jpg", PhotoBytes(150, 'a'));
  RunAndWait(ToolCommandLine(U(photo) + std::u16string(1, u'\0') + u"more.jpg"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ReadFile(photo).size(), 150u);
}

// The stand-in tool must not turn a sparse test file into real data, nor
// hang on a FIFO that it is handed.
TEST_F(RunAndWaitTest, StandInStreamsSparseFilesAndLeavesFifosAlone) {
  const std::string sparse = dir_ / "big.bin";
  fs::resize_file(dir_.Write("big.bin", ""), 5 * (std::uint64_t{1} << 30));
  RunAndWait(ToolCommandLine(U(sparse)));
  struct stat st {};
  ASSERT_EQ(stat(sparse.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), 5 * (std::uint64_t{1} << 30) - 100);
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{1} << 20);

  // Started for no file in particular, so nothing checks the FIFO first.
  const std::string fifo = dir_ / "pipe.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  os::CommandLine command = ToolCommandLine(U(fifo));
  command.file.reset();
  RunAndWait(command);  // returns: nobody ever writes to the FIFO
  EXPECT_EQ(Calls().size(), 2u);
}

}  // namespace
