#pragma once
// Binding of a tools/call `arguments` object to a tool's parameter record.
//
// Members are taken in object order and matched exactly against each field's name and second key name;
// members that name no field are skipped; a field given twice (under its name and its second name) fails;
// each value is read by its field's kind (lenient booleans and numbers, null only for optional kinds);
// the first failure ends the binding; after the walk, the first required field that no member bound is
// reported as missing. The failure is the reader's text, without position.
#include <expected>
#include <optional>
#include <string>

#include "tools/params.hpp"

namespace domobridge::tools {

// Binds a JSON object into `record`, a record of `spec`'s type holding its defaults.
std::optional<std::string> bind_object(const params::RecordSpec& spec, void* record, const params::Json& object);

// Binds a JSON array into `record` by position (the sequence form of a nested record).
std::optional<std::string> bind_sequence(const params::RecordSpec& spec, void* record, const params::Json& array);

// Binds a call's arguments (absent and null count as an empty object) to the record type P.
template <class P>
std::expected<P, std::string> bind_arguments(const params::Json* arguments) {
  P record;
  static const params::Json empty = params::Json::object();
  const params::Json& object = (arguments == nullptr || arguments->is_null()) ? empty : *arguments;
  if (auto failure = bind_object(P::spec(), &record, object)) return std::unexpected(std::move(*failure));
  return record;
}

// A bound record as a JSON object: one member per field in declaration order, fields holding none left
// out. For logs and tests.
params::Json record_to_json(const params::RecordSpec& spec, const void* record);

template <class P>
params::Json record_to_json(const P& record) {
  return record_to_json(P::spec(), &record);
}

}  // namespace domobridge::tools
