/*
 * Builds one file's command from kToolWords and derives variants of it for photos that need other
 * words. Each variant finds its place by the word itself and returns the command unchanged where
 * that word is absent, keeping path and input route.
 */
#include "core/ToolWords.h"

#include <algorithm>
#include <iterator>

#include "os/paths.h"

namespace core {

os::CommandLine ToolCommandLine(std::u16string_view path) {
  const std::size_t separator = path.rfind(os::kPathSeparator);
  // With "/" as separator, "a/b.jpg" gives 1, the folder "a"; "b.jpg" gives 0, the current
  // directory.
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

os::CommandLine WithoutJfxx(os::CommandLine command) {
  const auto kept = std::find(command.args.begin(), command.args.end(), u"--jfif:all");
  if (kept != command.args.end()) {
    // The erase hands back the word that followed; the copies must go in behind "@", as they
    // belong to the -tagsfromfile source.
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

}  // namespace core
