/*
 * Prepares the words a program is started with, either quoted and joined into one text or with the
 * last word moved to an input line. Neither function keeps state, and `args` stays untouched when
 * LastArgumentOnInput returns false.
 */
#include "os/command_text.h"

#include "os/paths.h"
#include "os/utf8.h"

namespace os {

std::u16string CommandLineText(const std::vector<std::u16string>& args, bool file_last) {
  std::u16string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::u16string& word = args[i];
    if (i > 0) text += u' ';
    const bool quoted = (file_last && i + 1 == args.size()) || word.empty() ||
                        word.find_first_of(u" \t\"") != std::u16string::npos;
    if (!quoted) {
      text += word;
      continue;
    }
    text += u'"';
    // Backslashes are held back until what follows is known: one before a quote is written as
    // three, one before a letter as one, one at the word's end as two.
    std::size_t backslashes = 0;
    for (const char16_t c : word) {
      if (c == u'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are read in pairs; elsewhere as they are.
      text.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
      backslashes = 0;
      text += c;
    }
    text.append(2 * backslashes, u'\\');  // before the closing quote
    text += u'"';
  }
  return text;
}

bool LastArgumentOnInput(const CommandLine& command, std::u16string_view last,
                         std::vector<std::u16string>& args, std::string& line) {
  // Two arguments at least, so the program's name and the dropped last word are distinct and the
  // ranges below stay valid.
  if (!command.input_route || command.args.size() < 2 || last.empty() ||
      last.find_first_of(u"\r\n") != std::u16string_view::npos) {
    return false;
  }
  if (!EncodeUtf8(BehindCurrentFolder(last, u"-# \t\v\f"), line)) return false;
  line += '\n';
  const InputRoute& route = *command.input_route;
  // The program's name stays first, then come the leading words, the command's own without the
  // last, and the reader.
  args.assign(command.args.begin(), command.args.begin() + 1);
  args.insert(args.end(), route.leading.begin(), route.leading.end());
  args.insert(args.end(), command.args.begin() + 1, command.args.end() - 1);
  args.insert(args.end(), route.reader.begin(), route.reader.end());
  return true;
}

}  // namespace os
