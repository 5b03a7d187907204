// A stand-in for exiftool.exe in tests. It takes the command line Velmora
// gives the real tool, appends what it received to a log, and rewrites the
// named file predictably. Environment:
//   VELMORA_FAKE_LOG       file to append the record of each call to
//   VELMORA_FAKE_MODE      strip (default): a JPEG loses its APP1..APP15 and
//                          COM segments, any other file its last 100 bytes;
//                          keep: file untouched; fail: untouched, exit 1;
//                          grow:N / shrink:N: N bytes appended / cut off
//   VELMORA_FAKE_DELAY_MS  sleep this long before touching the file
// Log record, every field NUL-terminated: argc, own executable, working
// directory, the command-line text (Windows only; empty elsewhere), then
// each argument, all in UTF-8 on Windows and as raw bytes elsewhere.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

std::string ReadAll(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drops APP1..APP15 and COM segments from the header of a JPEG; everything
// from the start of scan on is copied as it is.
std::string StripJpeg(const std::string& data) {
  std::string out = data.substr(0, 2);
  std::size_t at = 2;
  while (at + 4 <= data.size() && static_cast<unsigned char>(data[at]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(data[at + 1]);
    if (marker == 0xDA) break;
    const std::size_t length =
        (static_cast<unsigned char>(data[at + 2]) << 8) | static_cast<unsigned char>(data[at + 3]);
    const bool metadata = (marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE;
    if (!metadata) out += data.substr(at, 2 + length);
    at += 2 + length;
  }
  return out + data.substr(std::min(at, data.size()));
}

bool IsJpeg(const std::string& data) {
  return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
         static_cast<unsigned char>(data[1]) == 0xD8;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  AppendRecord(Env("VELMORA_FAKE_LOG"), args);
  if (args.size() != 5 || args[1] != "-all=" || args[2] != "--jfif:all" ||
      args[3] != "-overwrite_original") {
    std::fprintf(stderr, "fake exiftool: unexpected command line\n");
    return 2;
  }
  if (const std::string delay = Env("VELMORA_FAKE_DELAY_MS"); !delay.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(delay)));
  }
  const std::string mode = Env("VELMORA_FAKE_MODE");
  if (mode == "keep") return 0;
  if (mode == "fail") return 1;

  const fs::path path = PathFromUtf8(args[4]);
  bool ok = false;
  std::string data = ReadAll(path, ok);
  if (!ok) return 1;
  if (mode.rfind("grow:", 0) == 0) {
    data.append(std::stoul(mode.substr(5)), 'x');
  } else if (mode.rfind("shrink:", 0) == 0) {
    data.resize(data.size() - std::min<std::size_t>(data.size(), std::stoul(mode.substr(7))));
  } else if (IsJpeg(data)) {
    data = StripJpeg(data);
  } else {
    data.resize(data.size() - std::min<std::size_t>(data.size(), 100));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  return out ? 0 : 1;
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
