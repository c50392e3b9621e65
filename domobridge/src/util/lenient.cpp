/*
 * The readers funnel through coerce_numeric_string. A trimmed string is tried as a signed integer,
 * then an unsigned one, then a decimal float, and the first parser that accepts it decides the
 * JSON kind. The typed readers then check kind and range with read_integer or read_f64, and the
 * optional forms turn null into none. Failure messages come from invalid_type and invalid_value,
 * both built on describe_found.
 */
#include "util/lenient.hpp"

#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "vexa/json_text.hpp"
#include "vexa/text.hpp"

namespace domobridge::util {
namespace {

// ---- numeric strings ----------------------------------------------------------------------------

bool all_digits(std::string_view s) {
  // An empty digit run is refused here, which also refuses a lone sign once parse_signed has
  // stripped it.
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<Json> parse_signed(std::string_view t) {
  std::string_view digits = t;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!all_digits(digits)) return std::nullopt;
  // from_chars takes a leading minus but no plus, so read the digits and apply the sign here.
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  // Positive values above the signed maximum are left to parse_unsigned, which returns them as
  // unsigned: "9223372036854775808" fails here and succeeds there.
  if (!negative) {
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return Json(magnitude);
  }
  // "-0" gives unsigned 0, in line with the rule that non-negative integers are unsigned.
  if (magnitude == 0) return Json(std::uint64_t{0});
  // The negative range reaches one past the positive maximum. A minus with 9223372036854775808
  // maps to INT64_MIN, which cannot be formed by negating an int64.
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  if (magnitude > limit) return std::nullopt;
  const std::int64_t v = magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude);
  return Json(v);
}

std::optional<Json> parse_unsigned(std::string_view t) {
  // Only a plus sign is allowed here. A negative text fails all_digits and falls through to the
  // float parser, so "-99999999999999999999" becomes a float.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (!all_digits(t)) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return Json(v);
}

// Decimal floating point: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits], finite.
std::optional<Json> parse_decimal_float(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  const std::size_t mantissa_begin = i;
  std::size_t int_digits = 0;
  std::size_t frac_digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++int_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++frac_digits;
  }
  // The mantissa needs at least one digit, so "." and "e5" are refused while "5." and ".5" are
  // accepted.
  if (int_digits + frac_digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  long long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      exp_negative = t[i] == '-';
      ++i;
    }
    const std::size_t exp_begin = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      // Saturates: beyond this the value over- or underflows whatever the digits are.
      if (exponent < 100'000'000) exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    // An exponent marker must be followed by digits, so "1e" and "1e+" fail.
    if (i == exp_begin) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  // Any trailing character, as in "1.5x", refuses the whole text.
  if (i != t.size()) return std::nullopt;

  // The sign is stripped before from_chars and applied to the result, so from_chars never sees a
  // plus, and "-0.0" stays a negative zero.
  const std::string_view body = t.substr(mantissa_begin);
  double value = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc() && ptr == body.data() + body.size()) return Json(negative ? -value : value);
  // Only a range error is recovered; any other failure means the text is not a number.
  if (ec != std::errc::result_out_of_range) return std::nullopt;

  // Out of range: an overflow is no number, an underflow reads as zero. The decimal magnitude of the
  // value is the position of its first non-zero digit relative to the point, plus the exponent.
  long long first_nonzero = -1;
  long long position = 0;
  for (std::size_t k = mantissa_begin; k < mantissa_end; ++k) {
    if (t[k] == '.') continue;
    if (t[k] != '0') {
      first_nonzero = position;
      break;
    }
    ++position;
  }
  if (first_nonzero < 0) return Json(negative ? -0.0 : 0.0);
  // "0.00123e-400" has int_digits 1 and its first non-zero digit at position 3, giving 1-3-1-400 =
  // -403, an underflow read as zero. "12e400" gives 2-0-1+400 = 401 and is refused.
  const long long magnitude = static_cast<long long>(int_digits) - first_nonzero - 1 + exponent;
  if (magnitude < 0) return Json(negative ? -0.0 : 0.0);
  return std::nullopt;
}

// ---- number readers -----------------------------------------------------------------------------

std::string invalid_value(const Json& value, std::string_view what) {
  return fmt::format("invalid value: {}, expected {}", describe_found(value), what);
}

template <class T>
Read<T> read_integer(const Json& v, std::string_view word) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // std::in_range compares across signedness without conversion, so unsigned 3000000000 fails
    // for i32 as "invalid value", while a text or a float fails as "invalid type".
    if (std::in_range<T>(u)) return static_cast<T>(u);
    return std::unexpected(invalid_value(v, word));
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (std::in_range<T>(i)) return static_cast<T>(i);
    return std::unexpected(invalid_value(v, word));
  }
  // A float such as 2.5 is never truncated to an integer; it fails as a wrong type.
  return std::unexpected(invalid_type(v, word));
}

Read<double> read_f64(const Json& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  if (v.is_number_float()) return v.get<double>();
  return std::unexpected(invalid_type(v, "f64"));
}

template <class T>
Read<std::optional<T>> optional_integer(Json value, std::string_view word) {
  if (value.is_null()) return std::optional<T>{};
  // Null is tested before coercion, so only a JSON null means none; the text "null" fails as a
  // string.
  auto r = read_integer<T>(coerce_numeric_string(std::move(value)), word);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<T>(*r);
}

}  // namespace

// ---- booleans -----------------------------------------------------------------------------------

std::optional<bool> parse_flexible_bool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) {
    // Trimming comes before lower-casing, and an all-space text is none rather than false.
    const std::string_view trimmed = vexa::text::trim_white_space(value.get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    std::string lower(trimmed);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "true" || lower == "yes" || lower == "on" || lower == "1" || lower == "y") return true;
    if (lower == "false" || lower == "no" || lower == "off" || lower == "0" || lower == "n") return false;
    return std::nullopt;
  }
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // Unsigned values above the signed maximum are none, which keeps the accepted integer range
    // the signed 64-bit one.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return u != 0;
  }
  // Any non-zero integer, negative included, is true. Floats, lists and objects fall through to
  // none.
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  return std::nullopt;
}

std::string flexible_bool_error(const Json& value) {
  return "expected boolean or string \"true\"/\"false\", got " + vexa::json::dump(value);
}

std::string flexible_option_bool_error(const Json& value) {
  return "expected boolean, string \"true\"/\"false\", or null, got " + vexa::json::dump(value);
}

Read<std::optional<bool>> deserialize_optional_flexible_bool(Json value) {
  if (value.is_null()) return std::optional<bool>{};
  if (auto b = parse_flexible_bool(value)) return std::optional<bool>(*b);
  return std::unexpected(flexible_option_bool_error(value));
}

// ---- numbers ------------------------------------------------------------------------------------

Json coerce_numeric_string(Json value) {
  // Values that are not strings pass through unchanged, so a float stays a float and is never
  // reinterpreted.
  if (!value.is_string()) return value;
  const std::string_view t = vexa::text::trim_white_space(value.get_ref<const std::string&>());
  // A blank text is returned untrimmed, and the typed readers then fail it as a string type, not
  // as a number.
  if (t.empty()) return value;
  // The order decides the kind. parse_signed claims every integer in the int64 range,
  // parse_unsigned the larger non-negative ones up to uint64, and only then is the float parser
  // tried, so "10" is an integer but "10.0" a float.
  if (auto n = parse_signed(t)) return std::move(*n);
  if (auto n = parse_unsigned(t)) return std::move(*n);
  if (auto n = parse_decimal_float(t)) return std::move(*n);
  return value;
}

Read<std::optional<double>> deserialize_optional_flexible_f64(Json value) {
  if (value.is_null()) return std::optional<double>{};
  auto r = read_f64(coerce_numeric_string(std::move(value)));
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<double>(*r);
}

Read<std::optional<std::int32_t>> deserialize_optional_flexible_i32(Json value) {
  return optional_integer<std::int32_t>(std::move(value), "i32");
}

Read<std::optional<std::uint16_t>> deserialize_optional_flexible_u16(Json value) {
  return optional_integer<std::uint16_t>(std::move(value), "u16");
}

Read<std::optional<std::uint64_t>> deserialize_optional_flexible_u64(Json value) {
  return optional_integer<std::uint64_t>(std::move(value), "u64");
}

Read<std::optional<std::size_t>> deserialize_optional_flexible_usize(Json value) {
  return optional_integer<std::size_t>(std::move(value), "usize");
}

Read<std::uint64_t> deserialize_flexible_u64(Json value) {
  // With no null check, a null reaches read_integer and fails as "invalid type: null, expected
  // u64".
  return read_integer<std::uint64_t>(coerce_numeric_string(std::move(value)), "u64");
}

Read<std::size_t> deserialize_flexible_usize(Json value) {
  return read_integer<std::size_t>(coerce_numeric_string(std::move(value)), "usize");
}

// ---- messages -----------------------------------------------------------------------------------

std::string invalid_type(const Json& value, std::string_view what) {
  return fmt::format("invalid type: {}, expected {}", describe_found(value), what);
}

}  // namespace domobridge::util
