/*
 * Formats a number by widening the ASCII characters of std::to_string one for one.
 */
#include "core/SizeText.h"

#include <string>

namespace core {

std::u16string SizeText(std::int64_t value, std::u16string_view unit) {
  const std::string digits = std::to_string(value);
  std::u16string text(digits.begin(), digits.end());
  text += u' ';
  text += unit;
  return text;
}

}  // namespace core
