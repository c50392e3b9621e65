/*
 * Formats numbers as text. format_elapsed picks a unit by magnitude and writes it through
 * decimal_with_fraction. The double formatters take shortest round-trip digits and a decimal
 * exponent from shortest_digits and place the point themselves, always positionally in
 * format_plain_number and with an exponent outside a range in format_json_float.
 */
#include "text_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace cinepane {

namespace {

// `whole` followed by the fraction `frac` (of `frac_digits` digits), trailing zeros removed.
std::string decimal_with_fraction(std::uint64_t whole, std::uint64_t frac, int frac_digits) {
  std::string out = std::to_string(whole);
  if (frac == 0) return out;
  std::string digits = std::to_string(frac);
  // to_string drops the fraction's leading zeros, so they are restored first: frac 5000 of 6
  // digits becomes 005000, then 005, giving 3.005 for whole 3.
  digits.insert(0, static_cast<std::size_t>(frac_digits) - digits.size(), '0');
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  out += '.';
  out += digits;
  return out;
}

// Shortest round-trip digits of |value| (no trailing zeros) and the decimal exponent of the first.
void shortest_digits(double value, std::string& digits, int& exponent) {
  char buf[64];
  // Without a precision, scientific to_chars gives the shortest round-trip form: 12.25 becomes
  // 1.225e+01, so digits 1225 and exponent 1.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const auto e_pos = sci.find('e');
  digits.clear();
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  // Negative durations print as 0ns. 2,500,000,000 ns gives whole 2 and fraction 500000000, hence
  // 2.5s.
  const auto total = static_cast<std::uint64_t>(elapsed.count() < 0 ? 0 : elapsed.count());
  if (total >= 1'000'000'000) return decimal_with_fraction(total / 1'000'000'000, total % 1'000'000'000, 9) + "s";
  if (total >= 1'000'000) return decimal_with_fraction(total / 1'000'000, total % 1'000'000, 6) + "ms";
  if (total >= 1'000) return decimal_with_fraction(total / 1'000, total % 1'000, 3) + "\u00b5s";
  return std::to_string(total) + "ns";
}

std::string format_plain_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string digits;
  int exponent = 0;
  shortest_digits(value, digits, exponent);
  // -0.0 prints as 0 here, while format_json_float keeps its sign.
  const bool negative = std::signbit(value) && value != 0;
  std::string out;
  if (digits == "0") {
    out = "0";
  } else if (exponent < 0) {
    // 0.05 has digits 5 and exponent -2: one zero after the point, giving 0.05.
    out = "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
    // Whole values pad with zeros: 1e20 has digits 1 and exponent 20, giving 1 followed by 20
    // zeros.
    out = digits;
    out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
          digits.substr(static_cast<std::size_t>(exponent) + 1);
  }
  return negative ? "-" + out : out;
}

std::string format_json_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";
  std::string digits;
  int exponent = 0;
  shortest_digits(value, digits, exponent);
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // position of the decimal point counted from the first digit
  // Up to 16 integer digits stay positional: 100 has digits 1 and kk 3, giving 100.0.
  if (kk >= length && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk)) + "." + digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Reaches down to kk = -4: 0.00001 has digits 1 and kk -4, giving 0.00001.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    // Exponent form has no plus sign or padding: 1e20, and 1.5e-7 from digits 15 with kk -6.
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

std::string format_float_with_point(double value) {
  std::string out = format_plain_number(value);
  if (std::isfinite(value) && out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace cinepane
