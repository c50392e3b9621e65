#pragma once
// Numbers written into messages meant for people and the assistant.
#include <string>

namespace domobridge::util {

// A number in plain decimal notation: never an exponent, the fewest digits that read back as the
// same value, and no fraction part when the value is whole (10, 2.5, 0.0001, 100000000000000000000).
// NaN and the infinities give "nan", "inf" and "-inf".
std::string plain_decimal(double value);

}  // namespace domobridge::util
