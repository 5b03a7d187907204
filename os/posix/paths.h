// The POSIX backend's path forms, as its other files use them. For the
// POSIX backend only.
#pragma once

#include <string>

namespace os {

// A program's full path: the child may start in another folder, where a
// path relative to ours would name something else.
std::string Absolute(const std::string& program);

}  // namespace os
