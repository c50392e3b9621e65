/*
 * Builds the JSON objects that tool bodies return and wraps them as MCP tool results. A static
 * table, indexed by the integer value of ToolErrorCode, gives each code its JSON name and its
 * default suggestions. error_object shapes every failure object, and each public builder only
 * decides which suggestion list it receives and which detail members follow. tool_outcome turns a
 * body's Result into either a text tool result or a JSON-RPC internal error.
 */
#include "error.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace domobridge {
namespace {

using json = nlohmann::ordered_json;

// One table row: the name written into JSON and the suggestions used when a caller supplies none.
struct CodeInfo {
  std::string_view name;
  std::vector<std::string> suggestions;
};

// Shared by SERVICE_NOT_FOUND and SERVICE_INVALID_DOMAIN, so both codes offer the same two
// defaults.
const std::vector<std::string> kUseListServices = {"Use ha_list_services to see available services",
                                                   "Verify the integration is loaded"};
// Shared by VALIDATION_FAILED and VALIDATION_INVALID_PARAMETER.
const std::vector<std::string> kCheckParameters = {"Check the parameter values and types",
                                                   "Refer to the tool documentation"};

const std::array<CodeInfo, kToolErrorCodeCount>& code_table() {
  // Rows must follow the enum's declaration order exactly, because lookups index by the enum's
  // integer value. More rows than kToolErrorCodeCount fails to compile, but fewer would leave
  // value-initialized rows with an empty name at the end. The table is built once, on first use.
  static const std::array<CodeInfo, kToolErrorCodeCount> table = {{
      {"AUTH_INVALID_TOKEN", {}},
      {"AUTH_INSUFFICIENT_PERMISSIONS", {}},
      {"ENTITY_NOT_FOUND",
       {"Use ha_search_entities to find the correct entity ID", "Verify the entity exists in Home Assistant",
        "Check for typos in the entity_id"}},
      {"ENTITY_UNAVAILABLE", {}},
      {"ENTITY_INVALID_STATE", {}},
      {"ENTITY_INVALID_ID", {}},
      {"ENTITY_DOMAIN_MISMATCH", {}},
      {"SERVICE_NOT_FOUND", kUseListServices},
      {"SERVICE_CALL_FAILED", {}},
      {"SERVICE_INVALID_DATA", {}},
      {"SERVICE_INVALID_DOMAIN", kUseListServices},
      {"SERVICE_INVALID_ACTION", {}},
      {"CONFIG_NOT_FOUND", {}},
      {"CONFIG_INVALID", {}},
      {"CONFIG_UPDATE_FAILED", {}},
      {"CONFIG_MISSING_REQUIRED_FIELDS", {}},
      {"CONFIG_VALIDATION_FAILED", {}},
      {"VALIDATION_FAILED", kCheckParameters},
      {"VALIDATION_MISSING_FIELD", {}},
      {"VALIDATION_INVALID_VALUE", {}},
      {"VALIDATION_INVALID_JSON", {}},
      {"VALIDATION_INVALID_PARAMETER", kCheckParameters},
      {"VALIDATION_MISSING_PARAMETER", {}},
      {"TIMEOUT_WAITING_FOR_STATE", {}},
      {"TIMEOUT_OPERATION",
       {"The operation may still complete — check the entity state", "Increase the timeout if needed"}},
      {"TIMEOUT_WEBSOCKET", {}},
      {"TIMEOUT_API_REQUEST", {}},
      {"INTERNAL_ERROR", {}},
      {"INTERNAL_PARSE_ERROR", {}},
      {"INTERNAL_UNEXPECTED", {}},
      {"RESOURCE_NOT_FOUND",
       {"Verify the resource ID is correct", "List available resources to find the right one"}},
      {"RESOURCE_ALREADY_EXISTS", {}},
      {"RESOURCE_PERMISSION_DENIED", {}},
      {"RESOURCE_LOCKED", {}},
      {"COMPONENT_NOT_INSTALLED",
       {"Install the required component or integration", "Check HACS for community integrations"}},
  }};
  return table;
}

// The error object for a given suggestion list L (already defaulted).
json error_object(ToolErrorCode code, std::string_view message, const std::vector<std::string>& list) {
  json inner = json::object();
  inner["code"] = std::string(error_code_name(code));
  inner["message"] = std::string(message);
  // A single suggestion is written only as `suggestion`. Two or more add the whole `suggestions`
  // array as well: ENTITY_NOT_FOUND's defaults give the first text as `suggestion` plus a
  // three-item list.
  if (!list.empty()) inner["suggestion"] = list.front();
  if (list.size() >= 2) inner["suggestions"] = list;
  json outer = json::object();
  outer["success"] = false;
  outer["error"] = std::move(inner);
  return outer;
}

}  // namespace

// at() throws std::out_of_range for a value outside the table instead of reading past it.
std::string_view error_code_name(ToolErrorCode code) { return code_table().at(std::size_t(code)).name; }

std::vector<std::string> default_suggestions(ToolErrorCode code) {
  return code_table().at(std::size_t(code)).suggestions;
}

json success_response(json data) {
  json out = json::object();
  out["success"] = true;
  // Members are moved out of the by-value copy and keep their order after `success`, since the
  // json type is ordered. A non-object `data` (array, string, null) is dropped entirely.
  if (data.is_object())
    for (auto& [key, value] : data.items())
      if (key != "success") out[key] = std::move(value);
  return out;
}

json error_response(ToolErrorCode code, std::string_view message, const std::vector<std::string>& suggestions) {
  // An empty list means "use the code's defaults", so a caller cannot suppress the defaults of a
  // code that has them.
  return error_object(code, message, suggestions.empty() ? default_suggestions(code) : suggestions);
}

json error_response(ToolErrorCode code, std::string_view message, const std::vector<std::string>& suggestions,
                    const json& details) {
  json out = error_response(code, message, suggestions);
  // Details are appended after `error`. `success` and `error` are the only keys already present,
  // so no other detail key overwrites anything.
  if (details.is_object())
    for (const auto& [key, value] : details.items())
      if (key != "success" && key != "error") out[key] = value;
  return out;
}

json error_with_suggestion(ToolErrorCode code, std::string_view message, std::optional<std::string> suggestion) {
  // Unlike error_response, any given suggestion, even an empty string, replaces the defaults.
  // Being a one-item list, it yields `suggestion` only.
  return error_object(code, message,
                      suggestion ? std::vector<std::string>{std::move(*suggestion)} : default_suggestions(code));
}

json invalid_parameter_error(std::string_view parameter, std::string_view message) {
  json details = json::object();
  details["parameter"] = std::string(parameter);
  // The single given suggestion replaces the code's two defaults, so only `suggestion` is written.
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        "Invalid parameter '" + std::string(parameter) + "': " + std::string(message),
                        {"Check the parameter value and type"}, details);
}

json resource_not_found_error(std::string_view resource_type, std::string_view resource_id) {
  json details = json::object();
  details["resource_type"] = std::string(resource_type);
  details["resource_id"] = std::string(resource_id);
  return error_response(ToolErrorCode::RESOURCE_NOT_FOUND,
                        std::string(resource_type) + " '" + std::string(resource_id) + "' not found",
                        {"Check the ID and try again"}, details);
}

vexa::mcp::Outcome tool_json_result(const json& value, bool is_error) {
  json item = json::object();
  item["type"] = "text";
  // The payload is pretty-printed text nested inside a result that is itself dumped compactly.
  item["text"] = vexa::json::dump(value, true);
  json result = json::object();
  result["content"] = json::array({std::move(item)});
  result["isError"] = is_error;
  return vexa::json::dump(result);
}

vexa::mcp::Outcome tool_outcome(vexa::Result<json>&& body) {
  // A body that succeeded but holds a failure object does not come here; it becomes an ordinary
  // result with isError false.
  if (!body) return std::unexpected(vexa::mcp::RpcError{-32603, body.error().message, {}});
  return tool_json_result(*body);
}

}  // namespace domobridge
