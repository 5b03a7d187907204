#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The value in decimal digits, a minus sign when negative.
std::u16string Decimal(std::int64_t value);

// "<decimal> <unit>": a minus sign when negative, no leading zeros, no digit
// grouping. For example SizeText(-2, u"Kb") == u"-2 Kb".
std::u16string SizeText(std::int64_t value, std::u16string_view unit);

}  // namespace core
