#include "core/ToolRunner.h"

#include <algorithm>

#include "core/Paths.h"

namespace core {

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
