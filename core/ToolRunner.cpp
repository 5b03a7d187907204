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

os::ProcessOutcome RunAndWait(const os::CommandLine& command, const os::WhileWaiting& while_running,
                              os::LockWaits* lock_waits) {
  if (std::any_of(command.args.begin(), command.args.end(),
                  [](const std::u16string& arg) { return NamesNoFile(arg); })) {
    return {};
  }
  os::CommandLine started = command;
  if (!SetToolHome(started)) return {};
  return os::RunAndWaitProcess(started, while_running, lock_waits);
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

os::CommandLine WithTrailerKept(os::CommandLine command) {
  const auto all = std::find(command.args.begin(), command.args.end(), u"-all=");
  if (all != command.args.end()) command.args.insert(all + 1, u"--trailer:all");
  return command;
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
