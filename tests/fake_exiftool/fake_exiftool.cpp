// A stand-in for exiftool.exe in tests. It takes the command line Velmora
// gives the real tool, appends what it received to a log, and rewrites the
// named file predictably, streaming it and writing only what changes (a
// sparse file stays sparse); it leaves alone anything that is no regular
// file, so a FIFO cannot block it. Environment:
//   VELMORA_FAKE_LOG       file to append the record of each call to
//   VELMORA_FAKE_MODE      strip (default): a JPEG loses its APP1..APP15 and
//                          COM segments, any other file its last 100 bytes;
//                          keep: file untouched; fail: untouched, exit 1;
//                          grow:N / shrink:N: N bytes appended / cut off;
//                          talk: writes 256 KiB to its standard output and
//                          error, then appends what it reads from its
//                          standard input to the file
//   VELMORA_FAKE_DELAY_MS  sleep this long before touching the file
// Log record, every field NUL-terminated: argc, own executable, working
// directory, the command-line text (Windows only; empty elsewhere), then
// each argument, all in UTF-8 on Windows and as raw bytes elsewhere.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

fs::path PathFromUtf8(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? size - 1 : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

std::string OwnExecutable() {
  wchar_t buffer[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
  return Utf8(buffer);
}

std::string CommandLineText() { return Utf8(GetCommandLineW()); }

std::string WorkingDirectory() { return Utf8(fs::current_path().c_str()); }
#else
fs::path PathFromUtf8(const std::string& bytes) { return bytes; }

std::string OwnExecutable() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).string();
}

std::string CommandLineText() { return {}; }

std::string WorkingDirectory() { return fs::current_path().string(); }
#endif

std::string Env(const char* name) {
#ifdef _WIN32
  const wchar_t* value = _wgetenv(fs::path(name).c_str());
  return value != nullptr ? Utf8(value) : "";
#else
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
#endif
}

void AppendRecord(const std::string& log, const std::vector<std::string>& args) {
  if (log.empty()) return;
  std::ofstream out(PathFromUtf8(log), std::ios::binary | std::ios::app);
  const std::string fields[] = {std::to_string(args.size()), OwnExecutable(), WorkingDirectory(),
                                CommandLineText()};
  for (const auto& field : fields) out << field << '\0';
  for (const auto& arg : args) out << arg << '\0';
}

// Copies `length` bytes (or up to the end) from `read_at` down to
// `write_at` in one open file, a chunk at a time; both move on.
void MoveDown(std::fstream& file, std::uint64_t& read_at, std::uint64_t& write_at,
              std::uint64_t length) {
  std::vector<char> buffer;
  while (length > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20));
    buffer.resize(chunk);
    file.clear();
    file.seekg(static_cast<std::streamoff>(read_at));
    file.read(buffer.data(), static_cast<std::streamsize>(chunk));
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) return;
    file.clear();
    file.seekp(static_cast<std::streamoff>(write_at));
    file.write(buffer.data(), static_cast<std::streamsize>(got));
    read_at += got;
    write_at += got;
    length -= got;
  }
}

// Drops APP1..APP15 and COM segments from the header of a JPEG in place:
// the segments it keeps and everything from the start of scan on move down
// over the dropped ones. A JPEG without such segments is not written at all.
int StripJpeg(const fs::path& path) {
  std::uint64_t read_at = 2, write_at = 2;
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return 1;
    while (true) {
      unsigned char head[4];
      file.clear();
      file.seekg(static_cast<std::streamoff>(read_at));
      file.read(reinterpret_cast<char*>(head), 4);
      if (file.gcount() < 4 || head[0] != 0xFF || head[1] == 0xDA) break;
      const std::uint64_t length = 2 + ((head[2] << 8) | head[3]);
      const bool metadata = (head[1] >= 0xE1 && head[1] <= 0xEF) || head[1] == 0xFE;
      if (metadata) {
        read_at += length;
      } else if (read_at == write_at) {
        read_at += length;
        write_at += length;
      } else {
        MoveDown(file, read_at, write_at, length);
      }
    }
    if (read_at == write_at) return 0;
    MoveDown(file, read_at, write_at, UINT64_MAX);
    if (!file.flush()) return 1;
  }
  std::error_code error;
  fs::resize_file(path, write_at, error);
  return error ? 1 : 0;
}

bool IsJpeg(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[2] = {};
  in.read(head, 2);
  return in.gcount() == 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
         static_cast<unsigned char>(head[1]) == 0xD8;
}

int Resize(const fs::path& path, std::uint64_t size) {
  std::error_code error;
  fs::resize_file(path, size, error);
  return error ? 1 : 0;
}

int Append(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << data;
  return out ? 0 : 1;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  AppendRecord(Env("VELMORA_FAKE_LOG"), args);
  const std::vector<std::string> expected = {
      "-all=",        "--jfif:all",   "-tagsfromfile",      "@",
      "-icc_profile", "-orientation", "-overwrite_original"};
  if (args.size() != expected.size() + 2 ||
      !std::equal(expected.begin(), expected.end(), args.begin() + 1)) {
    std::fprintf(stderr, "fake exiftool: unexpected command line\n");
    return 2;
  }
  if (const std::string delay = Env("VELMORA_FAKE_DELAY_MS"); !delay.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(delay)));
  }
  const std::string mode = Env("VELMORA_FAKE_MODE");
  if (mode == "keep") return 0;
  if (mode == "fail") return 1;

  const fs::path path = PathFromUtf8(args.back());
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return 1;  // never open a FIFO or a device
  const std::uint64_t size = fs::file_size(path, error);
  if (error) return 1;
  if (mode == "talk") {
    const std::string chatter(256 * 1024, 'c');
    std::cout << chatter << std::flush;
    std::cerr << chatter << std::flush;
    const std::string input(std::istreambuf_iterator<char>(std::cin), {});
    return Append(path, input);
  }
  if (mode.rfind("grow:", 0) == 0)
    return Append(path, std::string(std::stoul(mode.substr(5)), 'x'));
  if (mode.rfind("shrink:", 0) == 0) {
    return Resize(path, size - std::min<std::uint64_t>(size, std::stoull(mode.substr(7))));
  }
  if (IsJpeg(path)) return StripJpeg(path);
  return Resize(path, size - std::min<std::uint64_t>(size, 100));
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv, argv + argc)); }
#endif
