#include "core/ToolRunner.h"

#include <algorithm>

#include "core/Paths.h"

namespace core {

namespace {

// The path in UTF-8; empty when a surrogate stands without its pair.
std::string StrictUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return {};
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::string ToolArgumentLine(std::u16string_view path) {
  if (path.empty() || path.find_first_of(u"\r\n") != std::u16string_view::npos) return {};
  std::u16string line;
  // The tool takes such a first character for an option or a comment, or
  // drops it; no absolute path starts with one.
  if (std::u16string_view(u"-# \t\v\f").find(path.front()) != std::u16string_view::npos) {
    line = u".";
    line += os::kPathSeparator;
  }
  line += path;
  std::string bytes = StrictUtf8(line);
  if (bytes.empty()) return {};
  return bytes + "\n";
}

os::CommandLine ToolCommandLine(std::u16string_view path) {
  const std::size_t separator = path.rfind(os::kPathSeparator);
  return ToolCommandLine(path, separator == std::u16string_view::npos ? 0 : separator);
}

os::CommandLine ToolCommandLine(std::u16string_view path, std::size_t named) {
  std::u16string safe_path;
  if (!path.empty() && path.front() == u'-') {
    safe_path = u".";
    safe_path += os::kPathSeparator;
  }
  safe_path += path;

  os::CommandLine command;
  command.args = {u"exiftool.exe", u"-all=",        u"--jfif:all",          u"-tagsfromfile", u"@",
                  u"-icc_profile", u"-orientation", u"-overwrite_original", safe_path};
  command.command_line = std::u16string(ToolCommandPrefix) + safe_path + u"\"";
  command.input = ToolArgumentLine(path);
  if (!command.input.empty()) command.command_line_via_input = ToolCommandViaInput;
  command.file = os::FileArgument{std::u16string(path), named};
  return command;
}

void RunAndWait(const os::CommandLine& command, const std::function<void()>& still_running) {
  if (NamesNoFile(command.command_line) ||
      std::any_of(command.args.begin(), command.args.end(),
                  [](const std::u16string& arg) { return NamesNoFile(arg); })) {
    return;
  }
  os::RunAndWaitProcess(command, still_running);
}

std::int64_t FileSizeOf(std::u16string_view path) {
  if (NamesNoFile(path)) return 0;
  os::FindData entry;
  if (!os::LookupFirst(path, entry)) return 0;
  return static_cast<std::int64_t>((std::uint64_t{entry.size_high} << 32) | entry.size_low);
}

}  // namespace core
