#pragma once
// Input schemas (JSON Schema draft 2020-12) of the parameter records. A schema is rendered from the
// record's field table and the values of a default-built record, keys sorted at every depth.
#include <memory>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/record.hpp"

namespace suitebridge::tools {

using SchemaPtr = std::shared_ptr<const nlohmann::json>;

inline constexpr const char* kSchemaDialect = "https://json-schema.org/draft/2020-12/schema";

// How a default-built member advertises itself under "default".
nlohmann::json default_json(const field::String& v);
nlohmann::json default_json(const field::OptString& v);
nlohmann::json default_json(const field::U32& v);
nlohmann::json default_json(const field::I64& v);
nlohmann::json default_json(const field::OptI64& v);
nlohmann::json default_json(const field::OptF64& v);
nlohmann::json default_json(const field::Bool& v);
nlohmann::json default_json(const field::StringList& v);
nlohmann::json default_json(const field::OptStringTable& v);
nlohmann::json default_json(const field::Json& v);
nlohmann::json default_json(const field::OptJson& v);
nlohmann::json default_json(const field::JsonList& v);
nlohmann::json default_json(const field::JsonTable& v);

// A new schema document for `spec`; `defaults` holds one rendered value per field, in declaration order.
nlohmann::json build_input_schema(const RecordSpec& spec, std::span<const nlohmann::json> defaults);

// The calling thread's stored schema of `spec`, built by `build` on the first request.
SchemaPtr cached_schema(const RecordSpec& spec, nlohmann::json (*build)());

template <class Record>
nlohmann::json build_input_schema() {
  const Record defaults{};
  std::vector<nlohmann::json> values;
  defaults.visit_fields([&](const auto& member) { values.push_back(default_json(member)); });
  return build_input_schema(Record::spec(), values);
}

// The schema of `Record`, built once per thread and shared by every tool that uses the record.
template <class Record>
SchemaPtr cached_input_schema() {
  return cached_schema(Record::spec(), &build_input_schema<Record>);
}

}  // namespace suitebridge::tools
