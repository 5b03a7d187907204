#include "os/utf8.h"

#include <cstdint>

namespace os {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // lone surrogate + byte value

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the start of `in` and its code
// point, or 0 when the first byte does not start one (overlong forms,
// encoded surrogates and values past U+10FFFF are not well formed).
std::size_t DecodeOne(std::string_view in, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(in[0]);
  std::size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (in.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(in[i]);
    if (!IsContinuation(byte)) return 0;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

std::u16string DecodeFileName(std::string_view bytes) {
  std::u16string out;
  DecodeFileName(bytes, out);
  return out;
}

void DecodeFileName(std::string_view bytes, std::u16string& out) {
  out.clear();
  // Most names are plain ASCII: widen them without decoding.
  std::size_t ascii = 0;
  while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  out.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ascii));
  bytes.remove_prefix(ascii);
  while (!bytes.empty()) {
    char32_t code_point = 0;
    const std::size_t length = DecodeOne(bytes, code_point);
    if (length == 0) {
      out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    if (code_point >= 0x10000) {
      code_point -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code_point >> 10));
      out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    } else {
      out += static_cast<char16_t>(code_point);
    }
    bytes.remove_prefix(length);
  }
}

namespace {

// UTF-16 to UTF-8. A lone surrogate fails the conversion when `strict`;
// otherwise it is an escaped byte (U+DC80..U+DCFF) or, as no decoded name
// holds any other, written in the generalised three-byte form rather than
// dropped.
bool Encode(std::u16string_view text, bool strict, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit < 0xD800 || unit > 0xDFFF) {
      AppendUtf8(out, unit);
    } else if (strict) {
      return false;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      out += static_cast<char>(unit - kEscapeBase);  // an escaped raw byte
    } else {
      AppendUtf8(out, unit);
    }
  }
  return true;
}

}  // namespace

std::string EncodeFileName(std::u16string_view text) {
  std::string out;
  Encode(text, /*strict=*/false, out);
  return out;
}

bool EncodeUtf8(std::u16string_view text, std::string& out) {
  return Encode(text, /*strict=*/true, out);
}

}  // namespace os
