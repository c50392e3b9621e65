#include "util/numbers.hpp"

#include <charconv>
#include <cmath>

namespace domobridge::util {

std::string plain_decimal(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double needs 309 digits before the point; the smallest about 330 after it.
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  return std::string(buffer, end);
}

}  // namespace domobridge::util
