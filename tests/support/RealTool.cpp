/*
 * Runs real command-line programs for the tests and builds on them to write a photo full of
 * metadata and to read tags back. RunProgram does the work: standard input and output go through
 * files in a scratch folder, and the output comes back as a string. RunRealExiftool puts the
 * exiftool found on PATH in front of the arguments; WritePhotoWithMetadata and ReadTags both go
 * through it.
 */
#include "tests/support/RealTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/Jpeg.h"

extern char** environ;

namespace testing_support {

// Tries the entries of PATH in order and returns the first executable match, or an empty string
// when there is none.
std::string RealExiftool() {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string candidate = rest.substr(0, colon) + "/exiftool";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return {};
}

// When exiftool is not found the first word is empty, the start fails and RunProgram throws.
std::string RunRealExiftool(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> words = {RealExiftool()};
  words.insert(words.end(), args.begin(), args.end());
  return RunProgram(words, input);
}

// Takes the words by value because argv needs writable strings that outlive the spawn. Files
// rather than pipes mean neither side can block on a full pipe. The exit status is not passed on,
// so callers judge by the output or the files made.
std::string RunProgram(std::vector<std::string> words, const std::string& input) {
  const TempDir scratch;
  const std::string out_path = scratch / "stdout";
  const std::string in_path = scratch.Write("stdin", input);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (started != 0) throw std::runtime_error(words[0] + " did not start");
  int status = 0;
  // A signal may interrupt the wait; it is then repeated, so the output is read only after the
  // program has ended.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ReadFile(out_path);
}

std::string WritePhotoWithMetadata(const std::string& path, int width, int height, PhotoLook look) {
  const TempDir scratch;
  std::ofstream(path, std::ios::binary) << MakeJpeg(width, height);
  std::ofstream(scratch / "thumb.jpg", std::ios::binary) << MakeJpeg(32, 24);
  std::ofstream(scratch / "profile.icc", std::ios::binary) << SmallIccProfile();
  std::vector<std::string> args = {"-q",
                                   "-overwrite_original",
                                   "-EXIF:Artist=Test Author",
                                   "-EXIF:Copyright=Velmora tests",
                                   "-EXIF:Make=TestCam",
                                   "-GPSLatitude=48.8584",
                                   "-GPSLatitudeRef=N",
                                   "-GPSLongitude=2.2945",
                                   "-GPSLongitudeRef=E",
                                   "-XMP:Title=A test photo",
                                   "-XMP:Description=" + std::string(2000, 'd'),
                                   "-IPTC:Keywords=velmora",
                                   "-IPTC:City=Testtown",
                                   "-Comment=made by the tests",
                                   "-ThumbnailImage<=" + scratch / "thumb.jpg"};
  // The "#" makes exiftool take the value as a raw number; orientation 0 leaves the tag out.
  if (look.orientation != 0) args.push_back("-Orientation#=" + std::to_string(look.orientation));
  if (look.icc_profile) args.push_back("-ICC_Profile<=" + scratch / "profile.icc");
  args.push_back(path);
  RunRealExiftool(args);
  return ReadFile(path);
}

// Keys keep their group, so a title in XMP and one elsewhere stay apart; for a repeated key the
// last line wins. The excluded groups describe the file or are derived, not stored metadata.
std::map<std::string, std::string> ReadTags(const std::string& path) {
  std::map<std::string, std::string> tags;
  std::istringstream lines(
      RunRealExiftool({"-args", "-a", "-G1", "-n", "--System:all", "--ExifTool:all", "--File:all",
                       "--Composite:all", path}));
  // Each line reads "-Group:Tag=value".
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign, so a value may hold more of them: "-IFD0:Artist=Test
    // Author" gives the key "IFD0:Artist" and the value "Test Author".
    const std::size_t equals = line.find('=');
    if (line.size() < 2 || line[0] != '-' || equals == std::string::npos) continue;
    tags[line.substr(1, equals - 1)] = line.substr(equals + 1);
  }
  return tags;
}

}  // namespace testing_support
