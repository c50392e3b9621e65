#pragma once
// Tool results: the error-code table, the success and error objects that tool bodies return, and
// the MCP tool result that carries them. A failure a tool reports is an ordinary tool result whose
// JSON has `success` false; it never becomes an MCP error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vexa/error.hpp"
#include "vexa/mcp/types.hpp"

namespace domobridge {

// Written into JSON only by name (upper case with underscores), never as a number.
enum class ToolErrorCode {
  AUTH_INVALID_TOKEN,
  AUTH_INSUFFICIENT_PERMISSIONS,
  ENTITY_NOT_FOUND,
  ENTITY_UNAVAILABLE,
  ENTITY_INVALID_STATE,
  ENTITY_INVALID_ID,
  ENTITY_DOMAIN_MISMATCH,
  SERVICE_NOT_FOUND,
  SERVICE_CALL_FAILED,
  SERVICE_INVALID_DATA,
  SERVICE_INVALID_DOMAIN,
  SERVICE_INVALID_ACTION,
  CONFIG_NOT_FOUND,
  CONFIG_INVALID,
  CONFIG_UPDATE_FAILED,
  CONFIG_MISSING_REQUIRED_FIELDS,
  CONFIG_VALIDATION_FAILED,
  VALIDATION_FAILED,
  VALIDATION_MISSING_FIELD,
  VALIDATION_INVALID_VALUE,
  VALIDATION_INVALID_JSON,
  VALIDATION_INVALID_PARAMETER,
  VALIDATION_MISSING_PARAMETER,
  TIMEOUT_WAITING_FOR_STATE,
  TIMEOUT_OPERATION,
  TIMEOUT_WEBSOCKET,
  TIMEOUT_API_REQUEST,
  INTERNAL_ERROR,
  INTERNAL_PARSE_ERROR,
  INTERNAL_UNEXPECTED,
  RESOURCE_NOT_FOUND,
  RESOURCE_ALREADY_EXISTS,
  RESOURCE_PERMISSION_DENIED,
  RESOURCE_LOCKED,
  COMPONENT_NOT_INSTALLED,
};

inline constexpr int kToolErrorCodeCount = 35;

// The code's name, as written into JSON.
std::string_view error_code_name(ToolErrorCode code);

// The suggestions that apply when a caller gives none; empty for most codes.
std::vector<std::string> default_suggestions(ToolErrorCode code);

// {"success": true} followed by the members of `data` when it is an object. A member of `data`
// named `success` is left out: a success object always says true.
nlohmann::ordered_json success_response(nlohmann::ordered_json data);

// {"success": false, "error": {"code", "message", "suggestion"?, "suggestions"?}} followed by the
// members of `details` when it is an object. `suggestion` is the first suggestion (the code's
// defaults when none are given); `suggestions` lists all of them when there are two or more.
// Members of `details` named `success` or `error` are left out, so they cannot hide the failure.
nlohmann::ordered_json error_response(ToolErrorCode code, std::string_view message,
                                      const std::vector<std::string>& suggestions = {});
nlohmann::ordered_json error_response(ToolErrorCode code, std::string_view message,
                                      const std::vector<std::string>& suggestions,
                                      const nlohmann::ordered_json& details);

// As error_response without details; a given suggestion is written as `suggestion` only.
nlohmann::ordered_json error_with_suggestion(ToolErrorCode code, std::string_view message,
                                             std::optional<std::string> suggestion = std::nullopt);

// VALIDATION_INVALID_PARAMETER: "Invalid parameter '<parameter>': <message>", with `parameter`.
nlohmann::ordered_json invalid_parameter_error(std::string_view parameter, std::string_view message);

// RESOURCE_NOT_FOUND: "<type> '<id>' not found", with `resource_type` and `resource_id`.
nlohmann::ordered_json resource_not_found_error(std::string_view resource_type, std::string_view resource_id);

// The MCP tool result: one text item holding `value` as two-space indented JSON, with the error flag
// (false unless the tool refused the call).
vexa::mcp::Outcome tool_json_result(const nlohmann::ordered_json& value, bool is_error = false);

// The answer of a tool body: its JSON value as the tool result, or, when the body ended with an
// error, JSON-RPC error -32603 with the error's own message (its causes left out).
vexa::mcp::Outcome tool_outcome(vexa::Result<nlohmann::ordered_json>&& body);

}  // namespace domobridge
