#pragma once
// Binding a tool call's `arguments` to a parameter record.
//
// Members are visited in ascending byte order of their names (the order nlohmann::json keeps);
// a member that names no field is ignored; the first value that does not fit ends the binding with
// its message; afterwards the fields not given are settled in declaration order: a required one is
// reported missing, an optional one stays empty, one with a default keeps the default the record
// was built with. Nothing is converted: the JSON type of each value must fit the field's word.
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/record.hpp"
#include "vexa/json_text.hpp"
#include "vexa/mcp/types.hpp"

namespace suitebridge::tools {

// Reads `value` into a member of the given word. Returns the binding message when it does not fit;
// null is only accepted by the optional words and by a JSON value.
std::optional<std::string> read_field(field::String& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::OptString& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::U32& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::I64& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::OptI64& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::OptF64& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::Bool& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::StringList& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::OptStringTable& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::Json& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::OptJson& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::JsonList& out, const nlohmann::json& value);
std::optional<std::string> read_field(field::JsonTable& out, const nlohmann::json& value);

// The binding messages.
std::string missing_field_message(std::string_view field);
std::string duplicate_field_message(std::string_view field);
std::string invalid_type_message(const nlohmann::json& found, std::string_view expected);
// `arguments` that are neither an object nor null.
std::string not_an_object_message(const nlohmann::json& found, std::string_view title);
// How a binding message describes a JSON value: "null", "boolean `true`", "integer `-1`",
// "floating point `10.0`", "string \"a\"", "sequence", "map".
using vexa::json::describe_found;

// The -32602 answer of a call whose arguments do not bind.
vexa::mcp::RpcError binding_error(std::string message);

// Binds `arguments` (nullptr when the call has none) to `Record`; the error is the binding message.
template <class Record>
std::expected<Record, std::string> bind_record(const nlohmann::json* arguments) {
  Record record{};
  const RecordSpec& spec = Record::spec();
  std::array<bool, kMaxFields> given{};
  if (arguments != nullptr && !arguments->is_null()) {
    if (!arguments->is_object()) return std::unexpected(not_an_object_message(*arguments, spec.title));
    for (const auto& [name, value] : arguments->items()) {
      const int index = spec.find(name);
      if (index < 0) continue;
      if (given[index]) return std::unexpected(duplicate_field_message(name));
      given[index] = true;
      std::optional<std::string> failure;
      int position = 0;
      record.visit_fields([&](auto& member) {
        if (position++ == index) failure = read_field(member, value);
      });
      if (failure) return std::unexpected(std::move(*failure));
    }
  }
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (!given[i] && spec.fields[i].presence == Presence::Required) {
      return std::unexpected(missing_field_message(spec.fields[i].name));
    }
  }
  return record;
}

// As bind_record, with a failure already turned into the call's -32602 answer.
template <class Record>
std::expected<Record, vexa::mcp::RpcError> bind_arguments(const nlohmann::json* arguments) {
  auto bound = bind_record<Record>(arguments);
  if (!bound) return std::unexpected(binding_error(std::move(bound.error())));
  return std::move(*bound);
}

}  // namespace suitebridge::tools
