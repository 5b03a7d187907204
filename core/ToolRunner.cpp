#include "core/ToolRunner.h"

#include <algorithm>
#include <optional>

#include "core/Paths.h"
#include "os/paths.h"
#include "os/utf8.h"

namespace core {

os::CommandLine ToolCommandLine(std::u16string_view path) {
  const std::size_t separator = path.rfind(os::kPathSeparator);
  return ToolCommandLine(path, separator == std::u16string_view::npos ? 0 : separator);
}

os::CommandLine ToolCommandLine(std::u16string_view path, std::size_t named,
                                const os::NamedFolder* root) {
  const std::u16string safe_path = os::BehindCurrentFolder(path, u"-");  // an option otherwise

  os::CommandLine command;
  command.args.assign(std::begin(kToolWords), std::end(kToolWords));
  command.args.push_back(safe_path);
  command.input_route = os::InputRoute{{u"-charset", u"filename=utf8"}, {u"-@", u"-"}};
  command.file = os::FileArgument{std::u16string(path), named, root};
  return command;
}

namespace {

// A variable's value as Perl tests it: unset, empty and "0" count as none.
std::u16string PerlValue(std::u16string_view name) {
  std::optional<std::u16string> value = os::EnvironmentVariable(name);
  return value && *value != u"0" ? *value : std::u16string();
}

// exiftool runs .ExifTool_config, Perl code, from the first of
// $EXIFTOOL_HOME, $HOME and $HOMEDRIVE$HOMEPATH that is set, else from its
// working folder: the photo's folder, where it is started. Where that or a
// relative folder would be read, it is told the folder it would have read
// from in our working folder. False when that folder cannot be named.
bool SetToolHome(os::CommandLine& command) {
  std::u16string home = PerlValue(u"EXIFTOOL_HOME");
  if (home.empty()) home = PerlValue(u"HOME");
  if (home.empty()) home = PerlValue(u"HOMEDRIVE") + PerlValue(u"HOMEPATH");
  if (!home.empty() && os::IsAbsolutePath(home)) return true;
  const std::u16string absolute = os::AbsolutePath(home.empty() ? u"." : home);
  if (absolute.empty()) return false;
  command.environment.emplace_back(u"EXIFTOOL_HOME", absolute);
  return true;
}

}  // namespace

os::ProcessOutcome RunAndWait(const os::CommandLine& command,
                              const std::function<void()>& still_running,
                              os::LockWaits* lock_waits) {
  if (std::any_of(command.args.begin(), command.args.end(),
                  [](const std::u16string& arg) { return NamesNoFile(arg); })) {
    return {};
  }
  os::CommandLine started = command;
  if (!SetToolHome(started)) return {};
  return os::RunAndWaitProcess(started, still_running, lock_waits);
}

namespace {

constexpr std::string_view kNoEndMarker = "JPEG EOI marker not found";

// The tool's last error line, without "Error: " and the " - FILE" it ends
// in; empty when it wrote none (Perl's own warnings are not its words).
std::u16string ToolsWords(const std::string& error_output) {
  std::string_view last;
  std::size_t at = 0;
  while (at < error_output.size()) {
    std::size_t end = error_output.find('\n', at);
    if (end == std::string::npos) end = error_output.size();
    std::string_view line(error_output.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("Error: ")) last = line.substr(7);
    at = end + 1;
  }
  const std::size_t file = last.rfind(" - ");
  if (file != std::string_view::npos) last = last.substr(0, file);
  return os::DecodeFileName(last);
}

// The causes known by the tool's words.
struct KnownCause {
  std::u16string_view words;
  std::u16string_view one;
  std::u16string_view many;
};
constexpr std::u16string_view kDamagedOne = u"damaged or cut-off photo";
constexpr std::u16string_view kDamagedMany = u"damaged or cut-off photos";
constexpr std::u16string_view kCannotWriteOne = u"file exiftool cannot write";
constexpr std::u16string_view kCannotWriteMany = u"files exiftool cannot write";
constexpr KnownCause kKnownCauses[] = {
    {u"JPEG EOI marker not found", kDamagedOne, kDamagedMany},
    {u"Corrupted JPEG image", kDamagedOne, kDamagedMany},
    {u"File format error", kDamagedOne, kDamagedMany},
    {u"Not a valid JPG", kDamagedOne, kDamagedMany},
    {u"Error creating file", u"photo in a folder that cannot be written",
     u"photos in folders that cannot be written"},
    {u"Temporary file already exists", u"photo with a leftover temporary file beside it",
     u"photos with a leftover temporary file beside them"},
    {u"files is not yet supported", kCannotWriteOne, kCannotWriteMany},
    {u"Unknown file type", kCannotWriteOne, kCannotWriteMany},
};

}  // namespace

namespace {

enum class Jfxx { found, none, read_further };

// Looks through the header segments in `bytes` for a JFXX one.
Jfxx FindJfxx(const std::string& bytes) {
  const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return Jfxx::none;
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (byte(at) != 0xFF) return Jfxx::none;
    const unsigned marker = byte(at + 1);
    if (marker == 0xFF) {  // fill bytes before a marker
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return Jfxx::none;  // the image: no header left
    const std::size_t length = (std::size_t{byte(at + 2)} << 8) | byte(at + 3);
    if (length < 2) return Jfxx::none;
    if (marker == 0xE0 && at + 9 <= bytes.size() &&
        bytes.compare(at + 4, 5, std::string_view("JFXX\0", 5)) == 0) {
      return Jfxx::found;
    }
    at += 2 + length;
  }
  return Jfxx::read_further;
}

}  // namespace

bool HasJfxxSegment(const os::FileArgument& file) {
  // Header segments come first: the start of a file holds them but for a
  // photo with large ones (EXIF, XMP, a colour profile), for which more is
  // read, up to a megabyte.
  constexpr std::size_t kFirstRead = 64 * 1024;
  constexpr std::size_t kMostRead = 1 << 20;
  std::string bytes;
  if (NamesNoFile(file.path) || !os::ReadFileStart(file, kFirstRead, bytes)) return false;
  Jfxx found = FindJfxx(bytes);
  if (found == Jfxx::read_further && bytes.size() == kFirstRead &&
      os::ReadFileStart(file, kMostRead, bytes)) {
    found = FindJfxx(bytes);
  }
  return found == Jfxx::found;
}

os::CommandLine WithoutJfxx(os::CommandLine command) {
  const auto kept = std::find(command.args.begin(), command.args.end(), u"--jfif:all");
  if (kept != command.args.end()) {
    const auto from = command.args.erase(kept);
    if (from + 1 < command.args.end() && *from == u"-tagsfromfile" && *(from + 1) == u"@") {
      command.args.insert(from + 2,
                          {u"-jfif:resolutionunit", u"-jfif:xresolution", u"-jfif:yresolution"});
    }
  }
  return command;
}

bool RefusedAsCutShort(const os::ProcessOutcome& outcome) {
  return outcome.started && outcome.exited && outcome.exit_code != 0 &&
         outcome.error_output.find(kNoEndMarker) != std::string::npos;
}

os::CommandLine WithTrailerKept(os::CommandLine command) {
  const auto all = std::find(command.args.begin(), command.args.end(), u"-all=");
  if (all != command.args.end()) command.args.insert(all + 1, u"--trailer:all");
  return command;
}

LeftReason ReasonLeft(const os::ProcessOutcome& outcome) {
  if (!outcome.started) {
    if (outcome.locked_elsewhere) {
      return {u"file whose folder another program kept locked",
              u"files whose folders another program kept locked",
              {}};
    }
    if (outcome.gone) {
      return {u"file that is no longer there", u"files that are no longer there", {}};
    }
    if (outcome.not_a_file) {
      return {u"entry that is not a regular file (a folder, a link or a device)",
              u"entries that are not regular files (folders, links or devices)",
              {}};
    }
    if (outcome.unnameable) {
      return {u"file whose name or path Windows cannot hand over as it is",
              u"files whose names or paths Windows cannot hand over as they are",
              {}};
    }
    return {
        u"file the tool could not be started for", u"files the tool could not be started for", {}};
  }
  if (!outcome.exited) {
    return {u"file whose tool was stopped before it ended",
            u"files whose tool was stopped before it ended",
            {}};
  }
  const std::u16string words = ToolsWords(outcome.error_output);
  for (const KnownCause& cause : kKnownCauses) {
    if (words.find(cause.words) != std::u16string::npos) {
      return {std::u16string(cause.one), std::u16string(cause.many), words};
    }
  }
  if (!words.empty()) return {u"file: " + words, u"files: " + words, words, true};
  const std::string code = std::to_string(outcome.exit_code);
  const std::u16string status(code.begin(), code.end());
  return {u"file the tool did not clean (it ended with status " + status + u")",
          u"files the tool did not clean (it ended with status " + status + u")",
          {}};
}

std::u16string RowNote(const LeftReason& reason) {
  if (reason.in_tools_words)
    return u"Left as it was: exiftool said \u201C" + reason.words + u"\u201D";
  std::u16string note = u"Left as it was: " + reason.one;
  if (!reason.words.empty()) note += u" (exiftool: \u201C" + reason.words + u"\u201D)";
  return note;
}

namespace {
std::int64_t SizeOf(const os::FindData& entry) {
  return static_cast<std::int64_t>((std::uint64_t{entry.size_high} << 32) | entry.size_low);
}
}  // namespace

std::int64_t FileSizeOf(std::u16string_view path) {
  os::FindData entry;
  return !NamesNoFile(path) && os::LookupFirst(path, entry) ? SizeOf(entry) : 0;
}

std::int64_t FileSizeOf(const os::FileArgument& file) {
  os::FindData entry;
  return !NamesNoFile(file.path) && os::LookupFile(file, entry) ? SizeOf(entry) : 0;
}

}  // namespace core
