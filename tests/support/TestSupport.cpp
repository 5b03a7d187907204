#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "os/utf8.h"

namespace fs = std::filesystem;

namespace testing_support {

std::u16string U(std::string_view bytes) {
  return os::DecodeFileName(bytes);
}
std::string B(std::u16string_view text) {
  return os::EncodeFileName(text);
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

std::string TempDir::Write(std::string_view relative, std::string_view content) const {
  const std::string full = *this / relative;
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string TempDir::MakeDir(std::string_view relative) const {
  const std::string full = *this / relative;
  fs::create_directories(full);
  return full;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint64_t SizeOnDisk(const std::string& path) {
  return fs::file_size(path);
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& path)
    : previous_(fs::current_path().string()) {
  fs::current_path(path);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code error;
  fs::current_path(previous_, error);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = std::getenv(name)) previous_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::vector<ToolCall> ReadToolLog(const std::string& log_path) {
  const std::string data = ReadFile(log_path);
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t end = data.find('\0', at);
    if (end == std::string::npos) throw std::runtime_error("torn tool log");
    fields.push_back(data.substr(at, end - at));
    at = end + 1;
  }
  std::vector<ToolCall> calls;
  constexpr std::size_t kHeader = 4;  // argc, executable, directory, command line
  for (std::size_t i = 0; i < fields.size();) {
    const std::size_t argc = std::stoul(fields[i]);
    if (i + kHeader + argc > fields.size()) throw std::runtime_error("torn tool log");
    ToolCall call{fields[i + 1], fields[i + 2], fields[i + 3], {}};
    call.args.assign(fields.begin() + static_cast<long>(i + kHeader),
                     fields.begin() + static_cast<long>(i + kHeader + argc));
    calls.push_back(std::move(call));
    i += kHeader + argc;
  }
  return calls;
}

std::string FakeToolPath() {
  return VELMORA_FAKE_TOOL;
}

void InstallFakeTool(const std::string& folder) {
  // A copy, not a link: the tool logs its own path, which tells copies apart.
  fs::copy_file(FakeToolPath(), fs::path(folder) / "exiftool.exe");
}

}  // namespace testing_support
