#pragma once
// Published JSON Schemas (draft 2020-12) of the parameter records.
//
// An input schema has the members "type", "properties" (when the record has fields), "required" (when a
// field is required), "title" (the record's name) and "$schema", in this order, and "$defs" last when a
// field holds BulkOperation records. A property holds its kind's members, then "description", then
// "default" where declared, then "nullable": true for optional kinds that name a type.
#include <string>

#include "tools/params.hpp"

namespace domobridge::tools::params {

Json property_schema(const FieldSpec& field);
Json input_schema(const RecordSpec& spec);

// The definition of BulkOperation as "$defs" holds it, the name it is held under, and the schema of a
// list of BulkOperation records that refers to it.
Json bulk_operation_schema();
std::string bulk_operation_schema_name();
Json bulk_operations_schema();

}  // namespace domobridge::tools::params
