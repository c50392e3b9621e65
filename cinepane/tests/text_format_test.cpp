/*
 * Checks two formatters against tables of input and expected text: format_elapsed writes a
 * duration in s, ms, µs or ns without trailing zeros, and format_plain_number writes doubles as
 * positional digits, never in exponent form.
 */
#include "text_format.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace cinepane {
namespace {

using namespace std::chrono_literals;

TEST(FormatElapsed, LargestUnitWithoutTrailingZeros) {
  // Seconds stay the top unit, so 61s gives "61s", and 1000000001ns keeps all nine fractional
  // digits.
  const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
      {2500ms, "2.5s"},         {340250us, "340.25ms"}, {12us, "12\u00b5s"}, {0ns, "0ns"},
      {999ns, "999ns"},         {1000ns, "1\u00b5s"},   {1s, "1s"},          {1000000001ns, "1.000000001s"},
      {1001ns, "1.001\u00b5s"}, {61s, "61s"},
  };
  // The streamed count names a failing case in nanoseconds.
  for (const auto& [in, out] : cases) EXPECT_EQ(format_elapsed(in), out) << in.count();
}

TEST(FormatPlainNumber, ShortestPositionalDigits) {
  const std::pair<double, const char*> cases[] = {
      {5, "5"},
      {-5, "-5"},
      {12.25, "12.25"},
      {0, "0"},
      {150, "150"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123.456, "123.456"},
      {-0.5, "-0.5"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(format_plain_number(in), out);
  // Unlike format_plain_number, an integral value keeps ".0", so 1 gives "1.0".
  EXPECT_EQ(format_float_with_point(1), "1.0");
  EXPECT_EQ(format_float_with_point(1.5), "1.5");
}

}  // namespace
}  // namespace cinepane
