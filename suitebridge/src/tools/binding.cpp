/*
 * Implements the readers and messages that bind_record in tools/binding.hpp uses for each member
 * it recognises. Each read_field checks the JSON kind of one value against the field's word and
 * writes the field only once the whole value fits; otherwise it returns the message text, which
 * bind_record passes on unchanged. The private helpers hold the checks shared by the required and
 * optional forms of a word. binding_error wraps any such message into the call's -32602 answer.
 */
#include "tools/binding.hpp"

#include <limits>

#include <fmt/format.h>

#include "vexa/json_text.hpp"

namespace suitebridge::tools {
namespace {

// The words that follow "expected" in the messages: kU32, kI64 and kF64 name a numeric kind, the
// others a JSON kind. So a string given for a count reads "invalid type: string \"5\", expected
// u32".
constexpr std::string_view kString = "a string";
constexpr std::string_view kU32 = "u32";
constexpr std::string_view kI64 = "i64";
constexpr std::string_view kF64 = "f64";
constexpr std::string_view kBoolean = "a boolean";
constexpr std::string_view kSequence = "a sequence";

// For a value of the right JSON kind that is out of range. invalid_type_message is the one for a
// value of the wrong kind.
std::string invalid_value_message(const nlohmann::json& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_found(found), expected);
}

std::optional<std::string> read_string(std::string& out, const nlohmann::json& value) {
  if (!value.is_string()) return invalid_type_message(value, kString);
  out = value.get_ref<const std::string&>();
  return std::nullopt;
}

// Items go into a local vector first, so `out` keeps its old content when any item fails. The
// message names the first item that is not a string: ["a", 1] gives "invalid type: integer `1`,
// expected a string".
std::optional<std::string> read_string_list(std::vector<std::string>& out, const nlohmann::json& value) {
  if (!value.is_array()) return invalid_type_message(value, kSequence);
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return invalid_type_message(item, kString);
    items.push_back(item.get_ref<const std::string&>());
  }
  out = std::move(items);
  return std::nullopt;
}

// Any JSON number is taken and converted to double, so an integer such as 3 reads as 3.0; only
// non-numbers fail.
std::optional<std::string> read_f64(double& out, const nlohmann::json& value) {
  if (!value.is_number()) return invalid_type_message(value, kF64);
  out = value.get<double>();
  return std::nullopt;
}

std::optional<std::string> read_i64(std::int64_t& out, const nlohmann::json& value) {
  // Only numbers written without fraction or exponent are integers; 10.0 and 1e1 are not.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // Unsigned values above the signed limit, such as 9223372036854775808, are integers but out of
    // range. They give "invalid value" rather than "invalid type".
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return invalid_value_message(value, kI64);
    }
    out = static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return std::nullopt;
  }
  // Reached by floating point numbers such as 10.0, and by strings, booleans, null, sequences and
  // maps.
  return invalid_type_message(value, kI64);
}

}  // namespace

std::string missing_field_message(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string duplicate_field_message(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

std::string invalid_type_message(const nlohmann::json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_found(found), expected);
}

std::string not_an_object_message(const nlohmann::json& found, std::string_view title) {
  return fmt::format("invalid type: {}, expected struct {}", describe_found(found), title);
}

// Every binding failure becomes one JSON-RPC -32602 error: the binding message behind a fixed
// prefix, with empty data.
vexa::mcp::RpcError binding_error(std::string message) {
  return vexa::mcp::RpcError{-32602, "failed to deserialize parameters: " + message, {}};
}

std::optional<std::string> read_field(field::String& out, const nlohmann::json& value) { return read_string(out, value); }

// Null empties the optional. The member still counts as given, so a second null or string for it
// is reported as a duplicate by bind_record.
std::optional<std::string> read_field(field::OptString& out, const nlohmann::json& value) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  std::string text;
  if (auto failure = read_string(text, value)) return failure;
  out = std::move(text);
  return std::nullopt;
}

std::optional<std::string> read_field(field::U32& out, const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // 4294967296 is one past the u32 limit and gives "invalid value: integer `4294967296`,
    // expected u32".
    if (u > std::numeric_limits<std::uint32_t>::max()) return invalid_value_message(value, kU32);
    out = static_cast<std::uint32_t>(u);
    return std::nullopt;
  }
  // nlohmann keeps non-negative integers unsigned, so a signed one here is negative.
  if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    // A negative integer such as -1 is the right kind and the wrong range, so it gets "invalid
    // value", not "invalid type".
    if (i < 0) return invalid_value_message(value, kU32);
    if (i > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
      return invalid_value_message(value, kU32);
    }
    out = static_cast<std::uint32_t>(i);
    return std::nullopt;
  }
  return invalid_type_message(value, kU32);
}

std::optional<std::string> read_field(field::I64& out, const nlohmann::json& value) { return read_i64(out, value); }

std::optional<std::string> read_field(field::OptI64& out, const nlohmann::json& value) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  std::int64_t n = 0;
  if (auto failure = read_i64(n, value)) return failure;
  out = n;
  return std::nullopt;
}

// Same null rule as OptString. Any number, integer or not, is stored as a double through read_f64.
std::optional<std::string> read_field(field::OptF64& out, const nlohmann::json& value) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  double x = 0;
  if (auto failure = read_f64(x, value)) return failure;
  out = x;
  return std::nullopt;
}

// Only JSON true and false fit; 0, 1 and "true" give invalid type, because nothing is converted.
std::optional<std::string> read_field(field::Bool& out, const nlohmann::json& value) {
  if (!value.is_boolean()) return invalid_type_message(value, kBoolean);
  out = value.get<bool>();
  return std::nullopt;
}

std::optional<std::string> read_field(field::StringList& out, const nlohmann::json& value) {
  return read_string_list(out, value);
}

// Each row must itself be a sequence of strings. The first bad row or cell ends the reading with
// its message, and `out` is set only after every row has been read.
std::optional<std::string> read_field(field::OptStringTable& out, const nlohmann::json& value) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (!value.is_array()) return invalid_type_message(value, kSequence);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(value.size());
  for (const auto& row : value) {
    std::vector<std::string> cells;
    if (auto failure = read_string_list(cells, row)) return failure;
    rows.push_back(std::move(cells));
  }
  out = std::move(rows);
  return std::nullopt;
}

// Takes any JSON value, null included, so this word never produces a binding message.
std::optional<std::string> read_field(field::Json& out, const nlohmann::json& value) {
  out = value;
  return std::nullopt;
}

// Null is kept as an empty optional, not as a stored null JSON value.
std::optional<std::string> read_field(field::OptJson& out, const nlohmann::json& value) {
  if (value.is_null()) {
    out.reset();
  } else {
    out = value;
  }
  return std::nullopt;
}

// Elements are copied as they are, of any kind; only the outer value must be a sequence.
std::optional<std::string> read_field(field::JsonList& out, const nlohmann::json& value) {
  if (!value.is_array()) return invalid_type_message(value, kSequence);
  out.assign(value.begin(), value.end());
  return std::nullopt;
}

// Only the two sequence levels are checked; cells may be any JSON value. `out` is replaced only
// when every row is a sequence.
std::optional<std::string> read_field(field::JsonTable& out, const nlohmann::json& value) {
  if (!value.is_array()) return invalid_type_message(value, kSequence);
  field::JsonTable rows;
  rows.reserve(value.size());
  for (const auto& row : value) {
    if (!row.is_array()) return invalid_type_message(row, kSequence);
    rows.emplace_back(row.begin(), row.end());
  }
  out = std::move(rows);
  return std::nullopt;
}

}  // namespace suitebridge::tools
