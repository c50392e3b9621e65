/*
 * Renders a record's field table into a JSON Schema object. Each field's kind becomes its type
 * members, an optional field carries its default-built value under "default", and a required field
 * is listed under "required". The default values arrive as a span aligned with the field table.
 * cached_schema keeps one finished schema per record table per thread and hands out shared
 * pointers to it.
 */
#include "tools/schema.hpp"

#include <unordered_map>

namespace suitebridge::tools {
namespace {

using nlohmann::json;

// The property schema members that a type word renders to, before "description" and "default".
json word_schema(Kind kind) {
  // Shared item schema of the string list and of each row of the optional string table.
  const json string_items = {{"type", "string"}};
  switch (kind) {
    case Kind::String: return {{"type", "string"}};
    // Optional kinds add "nullable" so that null is advertised alongside the base type.
    case Kind::OptString: return {{"type", "string"}, {"nullable", true}};
    case Kind::U32: return {{"type", "integer"}, {"format", "uint32"}, {"minimum", 0}};
    case Kind::I64: return {{"type", "integer"}, {"format", "int64"}};
    case Kind::OptI64: return {{"type", "integer"}, {"format", "int64"}, {"nullable", true}};
    case Kind::OptF64: return {{"type", "number"}, {"format", "double"}, {"nullable", true}};
    case Kind::Bool: return {{"type", "boolean"}};
    case Kind::StringList: return {{"type", "array"}, {"items", string_items}};
    case Kind::OptStringTable:
      return {{"type", "array"}, {"items", {{"type", "array"}, {"items", string_items}}}, {"nullable", true}};
    case Kind::Json:
    // Both JSON kinds render as an empty schema, which admits any value including null, so the
    // optional form needs no "nullable".
    case Kind::OptJson: return json::object();
    case Kind::JsonList: return {{"type", "array"}, {"items", true}};
    case Kind::JsonTable: return {{"type", "array"}, {"items", {{"type", "array"}, {"items", true}}}};
  }
  // Reached only for a value outside the enumerators; it falls back to the any-value schema.
  return json::object();
}

}  // namespace

json default_json(const field::String& v) { return v; }
// An empty optional renders as JSON null, so such a field advertises "default": null.
json default_json(const field::OptString& v) { return v ? json(*v) : json(); }
json default_json(const field::U32& v) { return v; }
json default_json(const field::I64& v) { return v; }
json default_json(const field::OptI64& v) { return v ? json(*v) : json(); }
json default_json(const field::OptF64& v) { return v ? json(*v) : json(); }
json default_json(const field::Bool& v) { return v; }
json default_json(const field::StringList& v) { return v; }
json default_json(const field::OptStringTable& v) { return v ? json(*v) : json(); }
json default_json(const field::Json& v) { return v; }
json default_json(const field::OptJson& v) { return v ? *v : json(); }
json default_json(const field::JsonList& v) { return json(v); }
json default_json(const field::JsonTable& v) { return json(v); }

json build_input_schema(const RecordSpec& spec, std::span<const json> defaults) {
  json schema = json::object();
  schema["$schema"] = kSchemaDialect;
  schema["title"] = std::string(spec.title);
  schema["type"] = "object";
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const FieldSpec& f = spec.fields[i];
    json property = word_schema(f.kind);
    if (f.description != nullptr) property["description"] = f.description;
    if (f.presence == Presence::Required) {
      // The first push creates "required", so a record with no required field gets no "required"
      // member at all.
      schema["required"].push_back(json(std::string(f.name)));
    } else {
      // defaults is indexed by field position, so it must hold at least one value per field, in
      // declaration order. The values for required fields are never used.
      property["default"] = defaults[i];
    }
    schema["properties"][std::string(f.name)] = std::move(property);
  }
  return schema;
}

SchemaPtr cached_schema(const RecordSpec& spec, json (*build)()) {
  // One cache per thread, keyed by the record's field table (one static table per record type).
  // Only the owning thread touches it, so it needs no lock.
  thread_local std::unordered_map<const RecordSpec*, SchemaPtr> cache;
  if (auto hit = cache.find(&spec); hit != cache.end()) return hit->second;
  // build runs once per record table per thread; two threads each build and keep their own copy.
  auto schema = std::make_shared<const json>(build());
  cache[&spec] = schema;
  return schema;
}

}  // namespace suitebridge::tools
