// How a program is handed its arguments where a system takes one text:
// the same words back after its C runtime splits them, and the last one as
// a line of its input where the text cannot carry it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <shellapi.h>
#endif

#include "os/command_text.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::B;
using Words = std::vector<std::u16string>;

TEST(CommandLineText, IsSplitBackIntoTheSameWords) {
  const struct {
    Words args;
    std::u16string text;
    bool file_last = true;
  } cases[] = {
      {{u"exiftool.exe", u"-all=", u"a b.jpg"}, u"exiftool.exe -all= \"a b.jpg\""},
      {{u"t.exe", u"a.jpg"}, u"t.exe \"a.jpg\""},  // the file always quoted
      {{u"C:\\Program Files\\t.exe", u"x"}, u"\"C:\\Program Files\\t.exe\" \"x\""},
      {{u"t.exe", u"", u"f"}, u"t.exe \"\" \"f\""},
      {{u"t.exe", u"say \"hi\"", u"f"}, u"t.exe \"say \\\"hi\\\"\" \"f\""},
      {{u"t.exe", u"a\\\"b", u"f"}, u"t.exe \"a\\\\\\\"b\" \"f\""},  // a\"b
      {{u"t.exe", u"a\\b\tc", u"f"}, u"t.exe \"a\\b\tc\" \"f\""},    // lone backslashes stay
      {{u"t.exe", u"C:\\dir\\"}, u"t.exe \"C:\\dir\\\\\""},          // not the closing quote
      {{u"t.exe", u"caf\u00E9.jpg"}, u"t.exe \"caf\u00E9.jpg\""},
      {{u"t.exe", u"-@", u"-"}, u"t.exe -@ -", false},  // no file last: quoted as needed
      {{u"t.exe", u"a b"}, u"t.exe \"a b\"", false},
  };
  for (const auto& c : cases) {
    const std::u16string text = os::CommandLineText(c.args, c.file_last);
    EXPECT_EQ(text, c.text) << B(c.text);
#ifdef _WIN32
    // As the system splits it for a program.
    int count = 0;
    const std::wstring wide(text.begin(), text.end());
    LPWSTR* split = CommandLineToArgvW(wide.c_str(), &count);
    ASSERT_NE(split, nullptr);
    Words back;
    for (int i = 0; i < count; ++i) {
      back.emplace_back(split[i], split[i] + wcslen(split[i]));
    }
    LocalFree(split);
    EXPECT_EQ(back, c.args) << B(c.text);
#endif
  }
}

// The line a program reads from its input ("-@ -") for its last argument:
// the whole argument in UTF-8, as the tool reads a plain line, or nothing
// where no line can carry it.
TEST(LastArgumentOnInput, MovesTheArgumentWholeOrNotAtAll) {
  const std::u16string dot = std::u16string(u".") + os::kPathSeparator;
  const std::string guard(dot.begin(), dot.end());
  const struct {
    std::u16string last;
    std::string line;  // empty: not moved
  } cases[] = {
      {u"/photos/a b.jpg", "/photos/a b.jpg\n"},
      {u"caf\u00E9 \u5199\U0001F600.jpg", "caf\xC3\xA9 \xE5\x86\x99\xF0\x9F\x98\x80.jpg\n"},
      {u"$HOME @x \"q\" \\n.jpg", "$HOME @x \"q\" \\n.jpg\n"},  // no escapes read in a plain line
      {u"#1.jpg", guard + "#1.jpg\n"},                          // else a comment
      {u" a.jpg", guard + " a.jpg\n"},                          // else the blank is dropped
      {u"\ta.jpg", guard + "\ta.jpg\n"},
      {u"-all=.jpg", guard + "-all=.jpg\n"},  // else an option
      {u"a\nb.jpg", ""},                      // two lines: two arguments
      {u"a.jpg\r", ""},
      {u"\xD800.jpg", ""},  // no UTF-8 for a surrogate without its pair
      {u"", ""},
  };
  os::CommandLine command;
  command.args = {u"t.exe", u"-a", u"b", u"file"};
  command.input_route = os::InputRoute{{u"-charset", u"filename=utf8"}, {u"-@", u"-"}};
  for (const auto& c : cases) {
    Words args;
    std::string line;
    EXPECT_EQ(os::LastArgumentOnInput(command, c.last, args, line), !c.line.empty()) << B(c.last);
    if (c.line.empty()) continue;
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(args, (Words{u"t.exe", u"-charset", u"filename=utf8", u"-a", u"b", u"-@", u"-"}));
  }
  Words args;
  std::string line;
  command.input_route.reset();
  EXPECT_FALSE(os::LastArgumentOnInput(command, u"caf\u00E9.jpg", args, line));
  command.input_route = os::InputRoute{};
  command.args = {u"t.exe"};  // no argument to move
  EXPECT_FALSE(os::LastArgumentOnInput(command, u"t.exe", args, line));
}

}  // namespace
