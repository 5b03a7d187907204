#include "core/ToolRunner.h"

#include <algorithm>
#include <optional>

#include "core/Paths.h"
#include "os/paths.h"

namespace core {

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
