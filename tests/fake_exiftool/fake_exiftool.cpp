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
// directory, then each argument.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string OwnExecutable() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

void AppendRecord(const std::string& log, int argc, char** argv) {
  if (log.empty()) return;
  std::ofstream out(log, std::ios::binary | std::ios::app);
  std::error_code error;
  const std::string fields[] = {std::to_string(argc), OwnExecutable(),
                                std::filesystem::current_path(error).string()};
  for (const auto& field : fields)
    out << field << '\0';
  for (int i = 0; i < argc; ++i)
    out << argv[i] << '\0';
}

std::string ReadAll(const std::string& path, bool& ok) {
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

int main(int argc, char** argv) {
  AppendRecord(Env("VELMORA_FAKE_LOG"), argc, argv);
  if (argc != 5 || std::strcmp(argv[1], "-all=") != 0 || std::strcmp(argv[2], "--jfif:all") != 0 ||
      std::strcmp(argv[3], "-overwrite_original") != 0) {
    std::fprintf(stderr, "fake exiftool: unexpected command line\n");
    return 2;
  }
  if (const std::string delay = Env("VELMORA_FAKE_DELAY_MS"); !delay.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(delay)));
  }
  const std::string mode = Env("VELMORA_FAKE_MODE");
  if (mode == "keep") return 0;
  if (mode == "fail") return 1;

  const std::string path = argv[4];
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
