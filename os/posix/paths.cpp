// The POSIX backend's path forms, on getcwd.
#include "os/posix/paths.h"

#include <unistd.h>

#include <cerrno>

#include "os/paths.h"
#include "os/utf8.h"

namespace os {

std::string Absolute(const std::string& program) {
  if (program.front() == '/') return program;
  std::string folder(4096, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it doubles (4096, then 8192); any other failure
    // gives the relative path back.
    if (errno != ERANGE) return program;
    folder.resize(folder.size() * 2);
  }
  // Drops the unused NULs, which would otherwise end up before the slash.
  folder.resize(folder.find('\0'));
  return folder + "/" + program;
}

bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && path.front() == u'/'; }

std::u16string AbsolutePath(std::u16string_view path) {
  if (IsAbsolutePath(path)) return std::u16string(path);
  // Absolute calls front(), so it must not get an empty string.
  const std::string absolute = Absolute(path.empty() ? std::string(".") : EncodeFileName(path));
  // Still relative means getcwd failed, reported as an empty result.
  return absolute.front() == '/' ? DecodeFileName(absolute) : std::u16string();
}

}  // namespace os
