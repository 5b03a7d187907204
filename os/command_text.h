// What a program is handed where a system starts it from one text rather
// than an argument vector (Windows): the text, and, where a word of it
// cannot travel there, that word as a line on the program's input. Plain
// C++, so the rules are the same and tested on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/process.h"

namespace os {

// `args` as one command line that a program's C runtime splits back into
// the same words: a word holding no blank, tab or quote goes as it is, any
// other (and an empty one) in double quotes, with a quote in it and the
// backslashes before a quote escaped. With `file_last`, the last word, a
// file's name or path, goes in double quotes whatever it holds, as the
// tool's file always has.
std::u16string CommandLineText(const std::vector<std::u16string>& args, bool file_last);

// `command` with its last argument, `last`, moved to its standard input as
// `command.input_route` says: `args` becomes the words the program is then
// started with, and `line` the line it reads there, `last` in UTF-8 with a
// line end. The program reads the line whole, but for a start that it
// would take for more than a name ("-", "#", white space): such a line
// starts with "." and the separator. False when the command has no route,
// or no line can carry `last` (a line end in it; a lone surrogate, which
// UTF-8 has no form for).
bool LastArgumentOnInput(const CommandLine& command, std::u16string_view last,
                         std::vector<std::u16string>& args, std::string& line);

}  // namespace os
