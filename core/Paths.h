#pragma once

#include <string_view>

namespace core {

// A path holding U+0000 names no file: the system would read it cut short
// there, so such a path is never handed to the system at all.
inline bool NamesNoFile(std::u16string_view path) {
  return path.find(u'\0') != std::u16string_view::npos;
}

}  // namespace core
