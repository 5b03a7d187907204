#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// "<decimal> <unit>": a minus sign when negative, no leading zeros, no digit
// grouping. For example SizeText(-2, u"Kb") == u"-2 Kb".
std::u16string SizeText(std::int64_t value, std::u16string_view unit);

}  // namespace core
