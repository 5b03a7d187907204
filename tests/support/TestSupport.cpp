#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "os/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace testing_support {

namespace {

#ifdef _WIN32
// Removes a tree through the extended-length form, so folders deeper than
// MAX_PATH go too. Links go first, as links, while what they lead to is
// still there: Wine cannot see a Unix link that leads nowhere.
void RemoveTree(const std::wstring& path, bool links_only) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // A link is removed itself and not entered, so what it leads to outside the tree stays.
  // RemoveDirectoryW takes links to folders; DeleteFileW takes the rest.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (!RemoveDirectoryW(path.c_str())) DeleteFileW(path.c_str());
    return;
  }
  if (links_only && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
  // Windows refuses to delete a read-only file, so the attribute is cleared first.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(path.c_str());
    return;
  }
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name, links_only);
    } while (FindNextFileW(search, &entry));
    // The search must be closed before the folder is removed, since an open handle on it would
    // hold it back.
    FindClose(search);
  }
  if (!links_only) RemoveDirectoryW(path.c_str());
}
#endif

}  // namespace

std::u16string U(std::string_view bytes) { return os::DecodeFileName(bytes); }
std::string B(std::u16string_view text) { return os::EncodeFileName(text); }

fs::path P(const std::string& path) {
#ifdef _WIN32
  return fs::path(U(path));  // UTF-8 in, as every test path on Windows is
#else
  return fs::path(path);
#endif
}

std::string FromPath(const fs::path& path) {
#ifdef _WIN32
  return B(path.u16string());
#else
  return path.string();
#endif
}

std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kSeparator;
  }
  return path;
}

std::string CurrentDirectory() { return FromPath(fs::current_path()); }

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& base) {
  std::random_device random;
  for (int attempt = 0; path_.empty(); ++attempt) {
    const fs::path candidate = base / ("velmora-test-" + std::to_string(random()));
    // create_directory returns false when the name already exists, so another number is tried and
    // two tests do not share a folder. Other errors throw.
    if (fs::create_directory(candidate)) path_ = FromPath(candidate);
    if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
  }
}

TempDir::~TempDir() {
  std::error_code error;
  // A test may have taken away its own rights to the folder, which would block the removal. The
  // error code keeps this destructor from throwing.
  fs::permissions(P(path_), fs::perms::owner_all, fs::perm_options::add, error);
#ifdef _WIN32
  const std::wstring extended = L"\\\\?\\" + fs::absolute(P(path_), error).wstring();
  RemoveTree(extended, true);
  RemoveTree(extended, false);
#else
  fs::remove_all(P(path_), error);
#endif
}

std::string TempDir::Write(std::string_view relative, std::string_view content) const {
  const std::string full = *this / relative;
  fs::create_directories(P(full).parent_path());
  std::ofstream out(P(full), std::ios::binary | std::ios::trunc);
  out << content;
  // A failed open also ends up here, since it leaves the stream in a failed state.
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string TempDir::MakeDir(std::string_view relative) const {
  const std::string full = *this / relative;
  fs::create_directories(P(full));
  return full;
}

std::string PhotoBytes(std::size_t size, char fill) {
  std::string bytes("\x89PNG\r\n\x1A\n");
  // Cuts or pads the 8-byte signature: size 3 keeps its first three bytes, size 3000 adds 2992 of
  // `fill`.
  bytes.resize(size, fill);
  return bytes;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, with no error.
  std::ifstream in(P(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint64_t SizeOnDisk(const std::string& path) { return fs::file_size(P(path)); }

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& path)
    : previous_(CurrentDirectory()) {
  fs::current_path(P(path));
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code error;
  fs::current_path(P(previous_), error);
}

namespace {
void SetEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value ? value->c_str() : "");  // empty removes it
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}
}  // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // Copied before the change, because setting the variable may invalidate the pointer getenv
  // returned. With no old value, previous_ stays nullopt and the destructor removes the variable.
  if (const char* old = std::getenv(name)) previous_ = old;
  SetEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { SetEnv(name_, previous_); }

std::vector<ToolCall> ReadToolLog(const std::string& log_path) {
  const std::string data = ReadFile(log_path);
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t end = data.find('\0', at);
    // Each field ends with a NUL, even an empty one, so leftover bytes without one mean an
    // incomplete record.
    if (end == std::string::npos) throw std::runtime_error("torn tool log");
    fields.push_back(data.substr(at, end - at));
    at = end + 1;
  }
  std::vector<ToolCall> calls;
  // argc, executable, directory, command line, input, opened file,
  // configuration file
  constexpr std::size_t kHeader = 7;
  for (std::size_t i = 0; i < fields.size();) {
    const std::size_t argc = std::stoul(fields[i]);
    // A record is seven fields plus its arguments: with argc 2 starting at field 0, the arguments
    // are fields 7 and 8 and the next record starts at 9.
    if (i + kHeader + argc > fields.size()) throw std::runtime_error("torn tool log");
    ToolCall call{fields[i + 1],
                  fields[i + 2],
                  fields[i + 3],
                  fields[i + 4],
                  fields[i + 5],
                  fields[i + 6],
                  {}};
    call.args.assign(fields.begin() + static_cast<long>(i + kHeader),
                     fields.begin() + static_cast<long>(i + kHeader + argc));
    calls.push_back(std::move(call));
    i += kHeader + argc;
  }
  return calls;
}

std::string FakeToolPath() { return VELMORA_FAKE_TOOL; }

void InstallFakeTool(const std::string& folder) {
  // A copy, not a link: the tool logs its own path, which tells copies apart.
  fs::copy_file(P(FakeToolPath()), P(folder) / "exiftool.exe");
}

// Members are built in declaration order, `dir` first, and destroyed in reverse. The working
// directory is thus restored before the folder is removed, which Windows would refuse for a
// current directory.
ToolFolder::ToolFolder() : cwd_(dir.path()), log_("VELMORA_FAKE_LOG", dir / "tool.log") {
  InstallFakeTool(dir.path());
}

std::vector<ToolCall> ToolFolder::Calls() const {
  return fs::exists(P(dir / "tool.log")) ? ReadToolLog(dir / "tool.log") : std::vector<ToolCall>{};
}

}  // namespace testing_support
