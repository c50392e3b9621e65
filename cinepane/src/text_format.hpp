#pragma once
// Small text forms shared by the player's log lines and libmpv commands.
#include <chrono>
#include <string>
#include <string_view>

namespace cinepane {

// An elapsed time in the largest of s, ms, µs, ns in which it is at least 1, at nanosecond
// precision without trailing zeros: 2.5s, 340.25ms, 12µs, 0ns.
std::string format_elapsed(std::chrono::nanoseconds elapsed);

// The shortest decimal that reads back as the same double, positional (never an exponent),
// without a fraction when the value is whole: 5, -5, 12.25, 0, 100000000000000000000.
std::string format_plain_number(double value);

// Like format_plain_number, but a whole finite value keeps ".0" (1.0, 1.5).
std::string format_float_with_point(double value);

// The JSON reader's layout of a double in messages: shortest digits, positional with ".0" on whole
// numbers for 1e-5 <= |x| < 1e16, otherwise exponent form (1e20, 1.5e-7).
std::string format_json_float(double value);

}  // namespace cinepane
