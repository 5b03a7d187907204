// A stand-in for exiftool.exe in tests. It takes the command line Velmora
// gives the real tool, reads its arguments as the real one does, appends
// what it received and which file it opened to a log, and rewrites that
// file predictably, streaming it and writing only what changes (a sparse
// file stays sparse); it leaves alone anything that is no regular file, so
// a FIFO cannot block it. As the real tool, it sums up on its standard
// output what it did ("    1 image files updated", "    1 image files
// unchanged", or "    1 files weren't updated due to errors"), and says
// why it refused a file on its standard error.
//
// As the real tool, it is a narrow program: on Windows its arguments arrive
// in the system code page (characters the code page lacks are lost on the
// way, or replaced by look-alikes), and file names are read in that code
// page unless "-charset filename=utf8" comes before "-@". "-@ -" reads
// further arguments from standard input, one per line, by exiftool's
// documented argument-file rules: a line starting with "#" is a comment
// unless it starts with "#[CSTR]" (the rest is then a C string), white
// space at the start of any other line is dropped, and so is the line end.
//
// Environment:
//   VELMORA_FAKE_LOG       file to append the record of each call to
//   VELMORA_FAKE_MODE      strip (default): a JPEG loses its APP1..APP15 and
//                          COM segments (and its JFXX segment when the JFIF
//                          group is not kept), any other file its last
//                          100 bytes;
//                          keep: file untouched, said unchanged; fail:
//                          untouched, exit 1; exit:N: untouched, exit N, no
//                          summary; kill: untouched, killed (SIGKILL; on
//                          Windows terminated with status 1); quiet: as
//                          strip, but no summary (a tool ended from
//                          outside reads so under Wine: status 0, no word);
//                          warn:MESSAGE: as strip, with "Warning: MESSAGE -
//                          FILE" on its error output;
//                          hog: takes memory until it is refused, then
//                          says "Out of memory!" and ends with status 1, as
//                          Perl does; where its job's limit is not reported
//                          (Wine), a job is taken for a bound reached at once;
//                          rename: writes as exiftool writes, into
//                          NAME_exiftool_tmp (refused with status 1 should
//                          that exist), waits the delay, and renames it over
//                          the file; should that fail, it erases the file
//                          and tries once more (the file is then lost)
//                          grow:N / shrink:N: N bytes appended / cut off;
//                          talk: writes 256 KiB to its standard output and
//                          error, then appends what it reads from its
//                          standard input to the file;
//                          read: reads whatever it is handed to its end
//                          first, as the real tool does (a FIFO blocks it,
//                          /dev/zero never ends), then strips it
//   VELMORA_FAKE_REFUSE    comma-separated file names (the last component)
//                          it refuses, as exiftool refuses a damaged photo:
//                          untouched, exit 1
//   VELMORA_FAKE_ERROR     what it says on its standard error for a file it
//                          refuses, as exiftool says it ("Error: MESSAGE -
//                          FILE"): one message for every such file, or
//                          "name=message" pairs split by "|"; a file
//                          refused with "JPEG EOI marker not found" is
//                          cleaned when "--trailer:all" follows "-all=", as
//                          exiftool then cleans a photo cut short
//   VELMORA_FAKE_DELAY_MS  sleep this long before touching the file (with
//                          "rename", between writing and renaming); a
//                          comma-separated list gives each call its own
//                          (the last for every call after)
//   VELMORA_FAKE_SWAP      on the first call only (while PATH.moved does
//   VELMORA_FAKE_SWAP_FOR  not exist), before anything else: renames PATH
//                          (the first variable) to PATH.moved and puts in
//                          its place a symbolic link to the second
//                          variable, or a FIFO when that says "fifo"; what
//                          another program can do while the tool starts
//                          (under Wine, through a helper on the Unix side)
// Like the real tool, it loads .ExifTool_config, Perl code, from the first
// of $EXIFTOOL_HOME, $HOME and $HOMEDRIVE$HOMEPATH that is set and neither
// empty nor "0", else from its working folder; here loading is logging.
// Log record, every field NUL-terminated: argc, own executable, working
// directory, the command-line text (Windows only; empty elsewhere), the
// bytes read from standard input for "-@ -", the full path of the file it
// opened (empty when none), the full path of the configuration file it
// loaded (empty when none), then each argument as received; all in UTF-8
// on Windows and as raw bytes elsewhere.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tests/support/UnixSide.h"
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text, UINT code_page) {
  const int size =
      MultiByteToWideChar(code_page, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(code_page, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

fs::path PathFromUtf8(const std::string& text) { return Wide(text, CP_UTF8); }

std::string OwnExecutable() {
  std::wstring buffer(MAX_PATH * 4, L'\0');
  buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), MAX_PATH * 4));
  return Utf8(buffer);
}

std::string CommandLineText() { return Utf8(GetCommandLineW()); }

std::string WorkingDirectory() { return Utf8(fs::current_path().wstring()); }

// An argument as the tool received it, for the log.
std::string Logged(const std::string& arg) { return Utf8(Wide(arg, CP_ACP)); }

// A file name argument: UTF-8 when the tool was told so, the system code
// page otherwise.
fs::path FileName(const std::string& arg, bool utf8) { return Wide(arg, utf8 ? CP_UTF8 : CP_ACP); }

// The full path of what `path` opens, as the system names it.
std::string Opened(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(
      file, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
  CloseHandle(file);
  buffer.resize(length < buffer.size() ? length : 0);
  if (buffer.rfind(L"\\\\?\\", 0) == 0) buffer.erase(0, 4);
  return Utf8(buffer);
}

std::string ReadStandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return std::string(std::istreambuf_iterator<char>(std::cin), {});
}
#else
fs::path PathFromUtf8(const std::string& bytes) { return bytes; }

std::string OwnExecutable() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).string();
}

std::string CommandLineText() { return {}; }

// Empty where the folder's path is longer than the system returns. By the
// system call itself: where that gives up, the C library climbs the tree
// reading every folder on the way, seconds at a depth of 40,000.
std::string WorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (syscall(SYS_getcwd, buffer.data(), buffer.size()) < 0) return {};
  buffer.resize(buffer.find('\0'));
  return buffer;
}

std::string Logged(const std::string& arg) { return arg; }

fs::path FileName(const std::string& arg, bool) { return arg; }

std::string Opened(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::error_code error;
  const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fileno(file)), error);
  std::fclose(file);
  return error ? std::string() : opened.string();
}

std::string ReadStandardInput() {
  return std::string(std::istreambuf_iterator<char>(std::cin), {});
}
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

// One line of an argument file as exiftool reads it; nullopt for a line it
// skips.
std::optional<std::string> ArgumentFileLine(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (!line.empty() && line[0] == '#') {
    constexpr std::string_view kCString = "#[CSTR]";
    if (line.compare(0, kCString.size(), kCString) != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = kCString.size(); i < line.size(); ++i) {
      if (line[i] != '\\' || i + 1 == line.size()) {
        out += line[i];
        continue;
      }
      const char escaped = line[++i];
      const std::string_view from = "abfnrt\"\\", to = "\a\b\f\n\r\t\"\\";
      const std::size_t at = from.find(escaped);
      if (at == std::string_view::npos) out += '\\';
      out += at == std::string_view::npos ? escaped : to[at];
    }
    return out;
  }
  line.erase(0, line.find_first_not_of(" \t\f\v\r\n"));
  if (line.empty()) return std::nullopt;
  return line;
}

std::vector<std::string> ArgumentFile(const std::string& bytes) {
  std::vector<std::string> args;
  std::size_t at = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // a byte-order mark
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    end = end == std::string::npos ? bytes.size() : end + 1;
    if (auto arg = ArgumentFileLine(bytes.substr(at, end - at))) args.push_back(*arg);
    at = end;
  }
  return args;
}

// The configuration file the real tool would load, full path; empty when
// there is none to load.
std::string ConfigurationFile() {
  const auto value = [](const char* name) {
    const std::string text = Env(name);
    return text == "0" ? std::string() : text;
  };
  std::string home = value("EXIFTOOL_HOME");
  if (home.empty()) home = value("HOME");
  if (home.empty()) home = value("HOMEDRIVE") + value("HOMEPATH");
  if (home.empty()) home = ".";
  std::error_code error;
  const fs::path file = fs::absolute(PathFromUtf8(home) / ".ExifTool_config", error);
  if (error || !fs::is_regular_file(file, error)) return {};
#ifdef _WIN32
  return Utf8(file.lexically_normal().wstring());
#else
  return file.lexically_normal().string();
#endif
}

void AppendRecord(const std::string& log, const std::vector<std::string>& argv,
                  const std::string& input, const std::string& opened) {
  if (log.empty()) return;
  std::ofstream out(PathFromUtf8(log), std::ios::binary | std::ios::app);
  const std::string fields[] = {std::to_string(argv.size()), OwnExecutable(), WorkingDirectory(),
                                CommandLineText(),           input,           opened,
                                ConfigurationFile()};
  for (const auto& field : fields) out << field << '\0';
  for (const auto& arg : argv) out << Logged(arg) << '\0';
}

// How many calls the log holds.
std::size_t LoggedCalls(const std::string& log) {
  std::ifstream in(PathFromUtf8(log), std::ios::binary);
  std::size_t calls = 0;
  std::string field;
  while (std::getline(in, field, '\0')) {
    ++calls;
    const std::size_t skip = 6 + std::stoul(field);  // the other header fields and the arguments
    for (std::size_t i = 0; i < skip && std::getline(in, field, '\0'); ++i) {
    }
  }
  return calls;
}

// This call's delay, in milliseconds.
int Delay(const std::string& delays, std::size_t call) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < call && delays.find(',', at) != std::string::npos; ++i) {
    at = delays.find(',', at) + 1;
  }
  return std::stoi(delays.substr(at));
}

// What another program does while the tool starts up, once.
void SwapOnFirstCall() {
  const std::string path = Env("VELMORA_FAKE_SWAP");
  if (path.empty()) return;
  const fs::path original = PathFromUtf8(path);
  fs::path moved = original;
  moved += ".moved";
  std::error_code error;
  if (fs::exists(fs::symlink_status(moved, error))) return;
  const std::string replacement = Env("VELMORA_FAKE_SWAP_FOR");
#ifdef _WIN32
  if (testing_support::SwapFromTheUnixSide(original, PathFromUtf8(replacement))) return;
#else
  if (replacement == "fifo") {
    fs::rename(original, moved, error);
    mkfifo(original.c_str(), 0644);
    return;
  }
#endif
  fs::rename(original, moved, error);
  fs::create_symlink(PathFromUtf8(replacement), original, error);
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
    if (got == 0) {
      file.clear();  // the end, read up to: no failure of the write
      return;
    }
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
int StripJpeg(const fs::path& path, bool jfxx_too) {
  std::uint64_t read_at = 2, write_at = 2;
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return 1;
    while (true) {
      unsigned char head[9] = {};
      file.clear();
      file.seekg(static_cast<std::streamoff>(read_at));
      file.read(reinterpret_cast<char*>(head), 9);
      if (file.gcount() < 4 || head[0] != 0xFF || head[1] == 0xDA) break;
      const std::uint64_t length = 2 + ((head[2] << 8) | head[3]);
      const bool jfxx =
          head[1] == 0xE0 && file.gcount() == 9 && std::memcmp(head + 4, "JFXX", 5) == 0;
      const bool metadata =
          (head[1] >= 0xE1 && head[1] <= 0xEF) || head[1] == 0xFE || (jfxx_too && jfxx);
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

// What exiftool does with -overwrite_original: the new file is written
// beside the old one and renamed over it. Two at once on one file write the
// same temporary file; when the second rename finds it gone, the fallback
// erases the photo and the rename fails again.
int RewriteByRenaming(const fs::path& path, int delay_ms) {
  fs::path temporary = path;
  temporary += "_exiftool_tmp";
  std::error_code error;
  if (fs::exists(temporary, error)) {
    std::fprintf(stderr, "Error: Temporary file already exists\n");
    return 1;
  }
  {
    std::ifstream in(path, std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    content.resize(content.size() - std::min<std::size_t>(content.size(), 100));
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  fs::rename(temporary, path, error);
  if (!error) return 0;
  if (!fs::remove(path, error)) {
    fs::remove(temporary, error);
    return 1;
  }
  fs::rename(temporary, path, error);
  return error ? 1 : 0;
}

int Rewrite(const fs::path& path, const std::string& mode, bool jfxx_too) {
  const std::uint64_t size = fs::file_size(path);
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
  if (IsJpeg(path)) return StripJpeg(path, jfxx_too);  // also for "read"
  return Resize(path, size - std::min<std::uint64_t>(size, 100));
}

// The name of the file, as the lists of names here give it.
std::string NameOf(const fs::path& path) {
#ifdef _WIN32
  return Utf8(path.filename().wstring());
#else
  return path.filename().string();
#endif
}

// What it says when it refuses `name` (see VELMORA_FAKE_ERROR).
std::string RefusalMessage(const std::string& name) {
  const std::string given = Env("VELMORA_FAKE_ERROR");
  if (given.find('=') == std::string::npos) return given;
  std::size_t at = 0;
  while (at <= given.size()) {
    std::size_t end = given.find('|', at);
    if (end == std::string::npos) end = given.size();
    const std::string pair = given.substr(at, end - at);
    const std::size_t equals = pair.find('=');
    if (equals != std::string::npos && pair.substr(0, equals) == name) {
      return pair.substr(equals + 1);
    }
    at = end + 1;
  }
  return {};
}

// Whether the file is one of those named to be refused.
bool Refused(const fs::path& path) {
  const std::string names = "," + Env("VELMORA_FAKE_REFUSE") + ",";
  return names.find("," + NameOf(path) + ",") != std::string::npos;
}

// The summary exiftool ends with on its standard output.
int SummedUp(int status, bool changed = true) {
  if (status == 0) {
    std::printf("    1 image files %s\n", changed ? "updated" : "unchanged");
  } else {
    std::printf("    0 image files updated\n    1 files weren't updated due to errors\n");
  }
  return status;
}

// The memory the system allows this process, in bytes; none where it sets
// no bound.
std::optional<std::uint64_t> MemoryBound() {
#ifdef _WIN32
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof(limits),
                                nullptr) &&
      (limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
    return limits.ProcessMemoryLimit;
  }
  // Wine keeps a job's limits without reporting or enforcing them: a
  // process in a job there is taken as bounded at once.
  BOOL in_job = FALSE;
  if (IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) && in_job) return 0;
#else
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return limit.rlim_cur;
#endif
  return std::nullopt;
}

// Takes memory a block at a time (the blocks never touched, so they cost
// the machine nothing) until it is refused.
int Hog() {
  constexpr std::size_t kBlock = std::size_t{64} << 20;
  const std::optional<std::uint64_t> bound = MemoryBound();
  // Without a bound it stops, unrefused, far beyond any the program sets.
  const std::uint64_t most = bound ? *bound + kBlock : std::uint64_t{64} << 30;
  std::vector<void*> taken;
  bool refused = false;
  for (std::uint64_t total = 0; total < most && !refused; total += kBlock) {
    void* block = std::malloc(kBlock);
    refused = block == nullptr;
    if (block != nullptr) taken.push_back(block);
  }
  for (void* block : taken) std::free(block);
  if (!refused && !bound) return SummedUp(0);
  std::fprintf(stderr, "Out of memory!\n");
  return 1;
}

}  // namespace

// Narrow, as the real tool: on Windows the arguments arrive in the system
// code page.
int main(int argc, char** argv) {
  const std::vector<std::string> received(argv, argv + argc);
  SwapOnFirstCall();

  // The arguments as the tool works with them: "-@ -" replaced by what the
  // standard input holds, and the file-name character set taken out. Each
  // keeps whether it is read as UTF-8, should it name a file: one from the
  // input only if the character set came before "-@".
  std::string input;
  bool utf8_names = false;
  std::vector<std::string> args;
  std::vector<std::optional<bool>> utf8;  // none: on the command line, settled below
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (received[i] == "-charset" && i + 1 < received.size() &&
        received[i + 1] == "filename=utf8") {
      utf8_names = true;
      ++i;
    } else if (received[i] == "-@" && i + 1 < received.size() && received[i + 1] == "-") {
      input = ReadStandardInput();
      for (auto& arg : ArgumentFile(input)) {
        args.push_back(std::move(arg));
        utf8.push_back(utf8_names);
      }
      ++i;
    } else {
      args.push_back(received[i]);
      utf8.emplace_back();
    }
  }

  // Kept, a photo's trailer spares one cut short the check for its end.
  const bool keeps_trailer = args.size() > 2 && args[1] == "-all=" && args[2] == "--trailer:all";
  if (keeps_trailer) {
    args.erase(args.begin() + 2);
    utf8.erase(utf8.begin() + 2);
  }
  const std::vector<std::string> expected = {
      "-all=",        "--jfif:all",   "-tagsfromfile",      "@",
      "-icc_profile", "-orientation", "-overwrite_original"};
  // For a photo with a JFXX thumbnail: the JFIF group goes, its values
  // copied back, so the thumbnail goes with it.
  const std::vector<std::string> without_jfxx = {"-all=",
                                                 "-tagsfromfile",
                                                 "@",
                                                 "-jfif:resolutionunit",
                                                 "-jfif:xresolution",
                                                 "-jfif:yresolution",
                                                 "-icc_profile",
                                                 "-orientation",
                                                 "-overwrite_original"};
  const auto given = [&args](const std::vector<std::string>& words) {
    return args.size() == words.size() + 2 &&
           std::equal(words.begin(), words.end(), args.begin() + 1);
  };
  const bool jfxx_too = given(without_jfxx);
  if (!given(expected) && !jfxx_too) {
    AppendRecord(Env("VELMORA_FAKE_LOG"), received, input, "");
    std::fprintf(stderr, "fake exiftool: unexpected command line\n");
    return 2;
  }
  const fs::path path = FileName(args.back(), utf8.back().value_or(utf8_names));
  const std::string mode = Env("VELMORA_FAKE_MODE");
  std::error_code error;
  // Never open a FIFO or a device, but in "read" mode.
  const bool regular = fs::is_regular_file(path, error);
  const std::size_t call = LoggedCalls(Env("VELMORA_FAKE_LOG"));
  AppendRecord(Env("VELMORA_FAKE_LOG"), received, input, regular ? Opened(path) : "");
  if (mode == "read") {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
  const std::string delays = Env("VELMORA_FAKE_DELAY_MS");
  const int delay = delays.empty() ? 0 : Delay(delays, call);
  if (mode != "rename") std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (mode == "keep") return SummedUp(0, false);
  if (mode == "hog") return Hog();
  if (mode == "fail" || !regular) return SummedUp(1);
  if (Refused(path)) {
    const std::string message = RefusalMessage(NameOf(path));
    if (!keeps_trailer || message != "JPEG EOI marker not found") {
      if (!message.empty()) {
        std::fprintf(stderr, "Error: %s - %s\n", message.c_str(), args.back().c_str());
      }
      return SummedUp(1);
    }
  }
  if (mode.rfind("exit:", 0) == 0) return std::stoi(mode.substr(5));
  if (mode == "rename") return SummedUp(RewriteByRenaming(path, delay));
  if (mode == "kill") {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 1);
#else
    kill(getpid(), SIGKILL);
#endif
  }
  const std::uint64_t before = fs::file_size(path, error);
  const std::string rewrite_mode = mode.rfind("warn:", 0) == 0 || mode == "quiet" ? "" : mode;
  const int status = Rewrite(path, rewrite_mode, jfxx_too);
  if (mode.rfind("warn:", 0) == 0) {
    std::fprintf(stderr, "Warning: %s - %s\n", mode.substr(5).c_str(), args.back().c_str());
  }
  if (mode == "quiet") return status;
  return SummedUp(status, status != 0 || fs::file_size(path, error) != before);
}
