/*
 * Shared helpers for the automation and script tools over Home Assistant's stored configurations.
 * take_category and summarize_states shape data before saving or listing, and delete_blocked_text
 * feeds refused_delete, which turns a failed DELETE into the tool's answer.
 */
#include "tools/automation/stored_config.hpp"

#include "error.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::stored_config {

std::optional<std::string> take_category(Json& config, const std::optional<std::string>& given) {
  // An explicit category wins: the stored member is read only when none was given, and a
  // non-string member is dropped without being used, e.g. {"category": "lights"} with no given
  // value yields "lights".
  std::optional<std::string> category = given;
  if (const Json* member = util::member(config, "category")) {
    if (!category && member->is_string()) category = member->get<std::string>();
    vexa::json::erase_member(config, "category");
  }
  return category;
}

Json summarize_states(const Json& states, std::string_view prefix, bool with_unique_id) {
  Json rows = Json::array();
  for (const Json& state : util::as_list(states)) {
    const Json* entity = util::member(state, "entity_id");
    // States without a string entity_id, or whose id lacks the prefix, give no row.
    if (!entity || !entity->is_string() || !entity->get_ref<const std::string&>().starts_with(prefix)) continue;
    const Json* attributes = util::member(state, "attributes");
    const Json none = nullptr;
    // A missing or non-object attributes member is read as null, so the attribute columns come out
    // null; `none` lives for the whole iteration the reference is used.
    const Json& attrs = attributes && attributes->is_object() ? *attributes : none;
    Json row = Json::object();
    row["entity_id"] = *entity;
    row["state"] = util::copy_member(state, "state");
    row["friendly_name"] = util::copy_member(attrs, "friendly_name");
    row["last_triggered"] = util::copy_member(attrs, "last_triggered");
    if (with_unique_id) row["unique_id"] = util::copy_member(attrs, "id");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string delete_blocked_text(std::string_view kind, std::string_view id, std::string_view fallback) {
  return "Cannot delete " + std::string(kind) + " '" + std::string(id) +
         "': The HTTP DELETE method is blocked. This typically occurs when running domobridge as a Home Assistant "
         "add-on, because the Supervisor ingress proxy only allows GET and POST requests. WORKAROUNDS: (1) Run "
         "domobridge as an external MCP server instead of the add-on. (2) Use a long-lived access token to connect "
         "directly to Home Assistant's API. (3) As a fallback, " +
         std::string(fallback);
}

vexa::Result<Json> refused_delete(const vexa::Error& error, Json not_found, std::string_view blocked_text) {
  // The not-found check comes before the status check, so a not-found error never reaches the 405
  // branch.
  if (util::is_not_found(error)) return not_found;
  if (error.http_status == 405) {
    return error_with_suggestion(
        ToolErrorCode::SERVICE_CALL_FAILED, blocked_text,
        "Run domobridge as an external MCP server instead of the add-on, or rename with 'DELETE_' prefix");
  }
  return vexa::fail(error);
}

}  // namespace domobridge::tools::stored_config
