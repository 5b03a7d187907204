// File names between UTF-16, the program's text, and the byte strings that
// POSIX systems use. Bytes that are not valid UTF-8 travel as the lone
// surrogates U+DC80..U+DCFF, so every name the system gives back reaches the
// system again byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace os {

std::u16string DecodeFileName(std::string_view bytes);
// The same into `out`, reusing its storage: a search decodes every name.
void DecodeFileName(std::string_view bytes, std::u16string& out);
std::string EncodeFileName(std::u16string_view text);

// Text as UTF-8 proper, for a program that reads it so; false when the text
// holds a surrogate without its pair, which UTF-8 has no form for.
bool EncodeUtf8(std::u16string_view text, std::string& out);

}  // namespace os
