#pragma once
// Lenient readers of tool argument values. Assistants often send booleans and numbers as strings, or a
// null for a member they mean to leave out; the argument binder reads such members with these readers.
// Each reader yields the typed value or the failure message that the binder reports unchanged.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace domobridge::util {

using Json = nlohmann::ordered_json;

template <class T>
using Read = std::expected<T, std::string>;

// true/false, the strings "true" "yes" "on" "1" "y" / "false" "no" "off" "0" "n" (trimmed of Unicode
// white space, ASCII case ignored), and integers in the signed 64-bit range (0 is false). None otherwise.
std::optional<bool> parse_flexible_bool(const Json& value);
// "expected boolean or string \"true\"/\"false\", got " + the value as compact JSON.
std::string flexible_bool_error(const Json& value);
// "expected boolean, string \"true\"/\"false\", or null, got " + the value as compact JSON.
std::string flexible_option_bool_error(const Json& value);
// Null is none; otherwise parse_flexible_bool, failing with flexible_option_bool_error.
Read<std::optional<bool>> deserialize_optional_flexible_bool(Json value);

// A string holding a decimal integer or a finite decimal floating-point number becomes that number
// (non-negative integers unsigned, negative ones signed, other forms floating point); every other value
// is returned unchanged.
Json coerce_numeric_string(Json value);

// Optional number readers: null is none; otherwise the value after coerce_numeric_string must be a number
// of the reader's type. Failures: "invalid type: <found>, expected <word>" or "invalid value: <found>,
// expected <word>", the words being f64, i32, u16, u64 and usize.
Read<std::optional<double>> deserialize_optional_flexible_f64(Json value);
Read<std::optional<std::int32_t>> deserialize_optional_flexible_i32(Json value);
Read<std::optional<std::uint16_t>> deserialize_optional_flexible_u16(Json value);
Read<std::optional<std::uint64_t>> deserialize_optional_flexible_u64(Json value);
Read<std::optional<std::size_t>> deserialize_optional_flexible_usize(Json value);

// The same readers for a number that is not optional: null fails as "invalid type: null, expected ...".
Read<std::uint64_t> deserialize_flexible_u64(Json value);
Read<std::size_t> deserialize_flexible_usize(Json value);

// How failure messages describe an offending value: "null", "boolean `true`", "integer `-5`",
// "floating point `2.5`", "string \"abc\"" (escaped), "sequence" or "map".
using vexa::json::describe_found;

// "invalid type: <found>, expected <what>".
std::string invalid_type(const Json& value, std::string_view what);

}  // namespace domobridge::util
