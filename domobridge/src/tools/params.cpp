/*
 * Turns each record declared in params_records.hpp into a field table, then builds JSON Schema
 * input schemas from those tables. The macros expand each record block into a static `spec()`
 * whose `FieldSpec` entries keep declaration order and locate members through type-erased
 * accessors. `input_schema` wraps `record_schema`, which asks `property_schema` for each field;
 * `property_schema` starts from `base_schema` for the kind. A BulkOperations field becomes an
 * array of `$ref` items, so `input_schema` must add the matching `$defs` entry.
 */
#include "tools/params.hpp"

#include "tools/params_schema.hpp"

namespace domobridge::tools::params {

// Each call returns a fresh owning copy of the header constant, for callers that need a
// `std::string` default.
std::string default_label_operation() { return std::string(kDefaultLabelOperation); }
std::string default_device_detail_level() { return std::string(kDefaultDeviceDetailLevel); }

// The field table of every record, from the same declarations as the record structs.
#define DOMO_RECORD_BEGIN(Name)                \
  const RecordSpec& Name::spec() {             \
    using Rec [[maybe_unused]] = Name;         \
    static const std::vector<FieldSpec> fields{
// The accessor casts the erased pointer back to the enclosing record type `Rec`, so it may only be
// given a pointer to that exact record type.
#define DOMO_FIELD_AS(member_name, json_name, kind, def, alias, description)                              \
  FieldSpec{json_name, Kind::kind, def, alias, description,                                              \
            [](void* record) -> void* { return &static_cast<Rec*>(record)->member_name; }},
#define DOMO_FIELD(member_name, kind, def, alias, description) \
  DOMO_FIELD_AS(member_name, #member_name, kind, def, alias, description)
// The tables are function-local statics, built once on first call. The returned `RecordSpec` holds
// a span over that vector, which lives until program exit.
#define DOMO_RECORD_END(Name)                  \
  }                                            \
  ;                                            \
  static const RecordSpec record{#Name, fields}; \
  return record;                               \
  }
#include "tools/params_records.hpp"
#undef DOMO_RECORD_BEGIN
#undef DOMO_FIELD_AS
#undef DOMO_FIELD
#undef DOMO_RECORD_END

// ---- input schemas ------------------------------------------------------------------------------

namespace {

// Written as the `$schema` member of every input schema, but not of the nested BulkOperation
// definition.
constexpr std::string_view kSchemaDialect = "https://json-schema.org/draft/2020-12/schema";

// The members that a field's kind gives its property, before its description.
Json base_schema(Kind kind) {
  Json s = Json::object();
  switch (kind) {
    case Kind::String:
    case Kind::OptString:
      s["type"] = "string";
      break;
    case Kind::Bool:
    case Kind::OptBool:
      s["type"] = "boolean";
      break;
    // Usize and U64 get only a lower bound. OptU16 is the only kind given an upper bound, and
    // OptI32 gets no bounds at all.
    case Kind::Usize:
    case Kind::OptUsize:
      s["type"] = "integer";
      s["format"] = "uint";
      s["minimum"] = 0;
      break;
    case Kind::U64:
    case Kind::OptU64:
      s["type"] = "integer";
      s["format"] = "uint64";
      s["minimum"] = 0;
      break;
    case Kind::OptU16:
      s["type"] = "integer";
      s["format"] = "uint16";
      s["minimum"] = 0;
      s["maximum"] = 65535;
      break;
    case Kind::OptI32:
      s["type"] = "integer";
      s["format"] = "int32";
      break;
    case Kind::OptF64:
      s["type"] = "number";
      s["format"] = "double";
      break;
    case Kind::OptStringList:
      s["type"] = "array";
      s["items"] = Json{{"type", "string"}};
      break;
    case Kind::Json:
    case Kind::OptJson:
      // Any value: the property holds only its description and default.
      break;
    // Replaces the whole object with an array of references, so the caller's description and
    // default are added on top of it.
    case Kind::BulkOperations:
      s = bulk_operations_schema();
      break;
  }
  return s;
}

Json default_json(const DefaultSpec& d) {
  switch (d.tag) {
    case DefaultSpec::Tag::Null:
      return nullptr;
    case DefaultSpec::Tag::Text:
      return std::string(d.text);
    case DefaultSpec::Tag::Number:
      return d.number;
    case DefaultSpec::Tag::Flag:
      return d.flag;
    case DefaultSpec::Tag::None:
      break;
  }
  // Reached only for Tag::None, which `property_schema` never passes because it checks `present()`
  // first.
  return nullptr;
}

// "type", "properties" and "required" of a record, as both the input schemas and the BulkOperation
// definition have them.
Json record_schema(const RecordSpec& spec) {
  Json schema = Json::object();
  schema["type"] = "object";
  Json properties = Json::object();
  Json required = Json::array();
  for (const FieldSpec& field : spec.fields) {
    properties[std::string(field.name)] = property_schema(field);
    if (field.required()) required.push_back(std::string(field.name));
  }
  // Empty members are left out, so a record with no fields, such as CheckConfigParams, yields only
  // {"type":"object"}.
  if (!properties.empty()) schema["properties"] = std::move(properties);
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

bool refers_to_bulk_operation(const RecordSpec& spec) {
  for (const FieldSpec& field : spec.fields) {
    if (field.kind == Kind::BulkOperations) return true;
  }
  return false;
}

}  // namespace

Json property_schema(const FieldSpec& field) {
  Json p = base_schema(field.kind);
  p["description"] = std::string(field.description);
  if (field.default_value.present()) p["default"] = default_json(field.default_value);
  // Optional kinds that name a type admit null as well; a property that accepts every value says so
  // already.
  if (is_optional(field.kind) && p.contains("type")) p["nullable"] = true;
  return p;
}

Json input_schema(const RecordSpec& spec) {
  Json schema = record_schema(spec);
  schema["title"] = std::string(spec.name);
  schema["$schema"] = std::string(kSchemaDialect);
  // BulkOperation itself has no BulkOperations field, so building its definition cannot recurse.
  if (refers_to_bulk_operation(spec)) {
    schema["$defs"] = Json{{bulk_operation_schema_name(), bulk_operation_schema()}};
  }
  return schema;
}

std::string bulk_operation_schema_name() { return "BulkOperation"; }

Json bulk_operation_schema() { return record_schema(BulkOperation::spec()); }

Json bulk_operations_schema() {
  Json s = Json::object();
  s["type"] = "array";
  // The name must match the `$defs` key that `input_schema` writes, or the reference would not
  // resolve.
  s["items"] = Json{{"$ref", "#/$defs/" + bulk_operation_schema_name()}};
  return s;
}

}  // namespace domobridge::tools::params
