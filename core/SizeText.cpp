/*
 * Writes integers as UTF-16 text by widening each char of std::to_string, which works because
 * digits and the minus sign are ASCII.
 */
#include "core/SizeText.h"

#include <string>

namespace core {

std::u16string Decimal(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string SizeText(std::int64_t value, std::u16string_view unit) {
  std::u16string text = Decimal(value);
  text += u' ';
  text += unit;
  return text;
}

}  // namespace core
