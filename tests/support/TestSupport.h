// Helpers shared by the tests: temporary folders, the working directory and
// environment for one test, and the stand-in tool's log.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/paths.h"

namespace testing_support {

// UTF-16 from the bytes of a name, and back, as the os layer maps them.
std::u16string U(std::string_view bytes);
std::string B(std::u16string_view text);

// The strings of a list, sorted: for listings whose order is the file
// system's.
template <typename List>
std::vector<std::u16string> Sorted(const List& list) {
  std::vector<std::u16string> strings(list.begin(), list.end());
  std::sort(strings.begin(), strings.end());
  return strings;
}

// Test paths are byte strings: raw bytes on POSIX, UTF-8 on Windows.
inline constexpr char kSeparator = static_cast<char>(os::kPathSeparator);
std::filesystem::path P(const std::string& path);
std::string FromPath(const std::filesystem::path& path);
// The path with "/" written as the system's separator.
std::string Native(std::string path);
std::string CurrentDirectory();

// A fresh folder under the system's temporary folder (or under `base`),
// removed with its contents at the end of the test. Paths are byte strings.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const {
    return path_ + kSeparator + Native(std::string(relative));
  }

  // Creates the file (and its folders) with the given content.
  std::string Write(std::string_view relative, std::string_view content) const;
  std::string MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

// `size` bytes a run hands to the tool: a PNG by its first bytes, the rest
// `fill` (fewer than the signature: the signature's first bytes). The
// stand-in cuts 100 bytes off any such file, as off any that is no JPEG.
std::string PhotoBytes(std::size_t size, char fill);

std::string ReadFile(const std::string& path);
std::uint64_t SizeOnDisk(const std::string& path);

// Changes the working directory for the lifetime of the object.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& path);
  ~ScopedCurrentDirectory();

 private:
  std::string previous_;
};

// Sets (or, with nullopt, removes) an environment variable for the lifetime
// of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// One call of the stand-in tool, as it logged it.
struct ToolCall {
  std::string executable;
  std::string working_directory;
  std::string command_line;       // the text the tool was started with (Windows)
  std::string input;              // what it read from its standard input for "-@ -"
  std::string opened;             // the full path of the file it opened; empty when none
  std::string configuration;      // the .ExifTool_config it loaded; empty when none
  std::vector<std::string> args;  // as received, before "-@ -" is read
};

std::vector<ToolCall> ReadToolLog(const std::string& log_path);

// The stand-in tool built with the tests ("exiftool.exe", in a folder whose
// name has a space).
std::string FakeToolPath();

// Copies the stand-in tool into `folder` as "exiftool.exe".
void InstallFakeTool(const std::string& folder);

// A fresh folder that is the working directory for the object's lifetime,
// with the stand-in tool in it, logging there.
class ToolFolder {
 public:
  ToolFolder();
  TempDir dir;
  // Every call of the tool so far; none when it never ran.
  std::vector<ToolCall> Calls() const;

 private:
  ScopedCurrentDirectory cwd_;
  ScopedEnv log_;
};

}  // namespace testing_support
