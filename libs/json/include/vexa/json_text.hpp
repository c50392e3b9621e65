#pragma once
// JSON text for output that peers and tests see, and bounded parsing of outside input.
//
// The writer puts strings out as raw UTF-8 (only quote, backslash and control characters are
// escaped), writes floating-point numbers with the shortest digits that read back to the same value,
// and walks the value with an explicit stack, so a deeply nested value cannot overflow the call stack.
// The parser refuses nesting deeper than a limit before it builds anything.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vexa::json {

// Deepest nesting of arrays and objects that the parsers accept by default.
inline constexpr std::size_t kDefaultMaxDepth = 128;

// JSON text of a value: compact (no white space at all) or pretty (two spaces of indentation per
// level, one member or element per line, `"key": value`, empty containers as {} and []).
std::string dump(const nlohmann::ordered_json& value, bool pretty = false);
std::string dump(const nlohmann::json& value, bool pretty = false);

// A floating-point number as JSON text: shortest round-trip digits; positional for
// 1e-5 <= |x| < 1e16 with ".0" on whole numbers (10.0, 0.00001), otherwise exponent form without
// "+" or zero padding (1e16, 1.5e-7, 1.2345e20). NaN and infinities, which JSON lacks, give "null".
std::string number_text(double value);

// How a message about an unexpected argument names the value it found: "null", "boolean `true`",
// "integer `-5`", "floating point `2.5`" (digits as number_text writes them), "string " and the
// text as vexa::text::debug_quoted shows it, "sequence" or "map".
std::string describe_found(const nlohmann::ordered_json& value);
std::string describe_found(const nlohmann::json& value);

// Appends `text` as a JSON string literal (with its quotes). Bytes that are not valid UTF-8 are
// written as U+FFFD so that the output is always valid JSON.
void append_quoted(std::string& out, std::string_view text);

// Parses one JSON text. Gives nothing when the text is not JSON or nests arrays and objects deeper
// than `max_depth`; `error` (when given) then receives the reason. Integers and floating-point numbers
// stay distinct: "1" parses to an integer, "1.0" to a floating-point number.
std::optional<nlohmann::ordered_json> parse_ordered(std::string_view text, std::string* error = nullptr,
                                                    std::size_t max_depth = kDefaultMaxDepth);
std::optional<nlohmann::json> parse_sorted(std::string_view text, std::string* error = nullptr,
                                           std::size_t max_depth = kDefaultMaxDepth);

// Removes member `key` from an object by moving its last member into the removed member's place
// (the order that callers of this system expect). Gives false when `value` is no object or has no
// such member.
bool erase_member(nlohmann::ordered_json& value, std::string_view key);

}  // namespace vexa::json
