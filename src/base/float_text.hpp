#pragma once
// Floats as log texts show them: the shortest decimal form that reads back to
// the same value, never in exponent form, whole values without a fraction
// (340, not 340.0 or 3.4e2).

#include <charconv>
#include <cmath>
#include <string>

namespace trelvo {

inline std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The longest fixed form of a double is about 330 characters.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{}) return std::to_string(value);
    return std::string(buffer, end);
}

}  // namespace trelvo
