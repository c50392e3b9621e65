#pragma once
// The batch translator of docs_batch_update: one high-level operation ({"type": "insert_text",
// "text": "Hi", "index": 5}) becomes zero or more Docs API requests ([{"insertText": {...}}]). It is a
// pure function: it reads no document, sends nothing, and never shifts one operation's indices for
// the edits of another.
//
//   auto requests = docs::map_batch_operation(operation);
//   if (!requests) return vexa::fail(...requests.error().message...);
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vexa/error.hpp"

namespace suitebridge::docs {

// The operation's requests in the order they are to be applied (none is not an error: a style
// operation that sets nothing, a named range operation that names no range). Fails with "Unknown batch
// operation type: '{type}'" for a type that is not in the table (the empty type for an operation that
// has none), and with the checks of a few types ("delete_text: start_index is required", ...).
[[nodiscard]] vexa::Result<std::vector<nlohmann::json>> map_batch_operation(const nlohmann::json& operation);

// The thirty operation types, in the order of the translator's table.
[[nodiscard]] std::vector<std::string_view> batch_operation_types();

}  // namespace suitebridge::docs
