// The category registry, whose categories each belong to a scope (automation, script, helpers ...):
// read all of a scope or one, create or update one, delete one. The scope is sent as given; Home
// Assistant decides whether it knows it. Every failure is answered as an error object.
#include <string>

#include <nlohmann/json.hpp>

#include "client/commands/registries.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/id_lists.hpp"
#include "util/json_members.hpp"

namespace domobridge::tools {

using Json = nlohmann::ordered_json;

// Always fetches the whole scope's list. It then returns the whole list or, when a category_id is
// given, picks that one category out of it here.
BodyResult run_ha_config_get_category(const ToolHandles& h, params::GetCategoryParams&& p) {
  auto answer = h.ws.command(ha::commands::category_list(p.scope));
  if (!answer) {
    Json details = Json::object();
    details["scope"] = p.scope;
    // A missing category_id is reported as null, so the details always have the same members.
    details["category_id"] = p.category_id ? Json(*p.category_id) : Json(nullptr);
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to get categories: " + answer.error().message,
                          {"Check Home Assistant connection", "Verify WebSocket connection is active",
                           "Ensure scope is valid (e.g., 'automation', 'script', 'scene', 'helpers')"},
                          details);
  }
  if (!p.category_id) {
    // Counted before the move; a non-array answer counts as 0.
    const std::size_t count = answer->is_array() ? answer->size() : 0;
    Json data = Json::object();
    data["categories"] = std::move(*answer);
    data["scope"] = p.scope;
    data["count"] = count;
    data["message"] = "Found " + std::to_string(count) + " category(ies) for scope '" + p.scope + "'";
    return success_response(std::move(data));
  }
  const std::string& id = *p.category_id;
  // Matches on the category_id member of each listed item. No match becomes ENTITY_NOT_FOUND
  // rather than a service failure.
  if (const Json* category = util::find_by_id(*answer, "category_id", id)) {
    Json data = Json::object();
    data["category_id"] = id;
    data["category"] = *category;
    data["scope"] = p.scope;
    // Falls back to the id when the category has no text name.
    data["message"] = "Found category: " + util::text_member_or(*category, "name", id);
    return success_response(std::move(data));
  }
  Json details = Json::object();
  details["category_id"] = id;
  details["scope"] = p.scope;
  // Lists ids that first_ids takes from the fetched categories, so the caller can pick an existing
  // one.
  details["available_category_ids"] = util::first_ids(*answer, "category_id");
  return error_response(ToolErrorCode::ENTITY_NOT_FOUND, "Category not found: " + id,
                        {"Use ha_config_get_category('" + p.scope + "') without category_id to see all categories"},
                        details);
}

BodyResult run_ha_config_set_category(const ToolHandles& h, params::SetCategoryParams&& p) {
  // Whether a category_id is present decides create or update; the name is sent in both cases.
  const std::string action = p.category_id ? "update" : "create";
  auto answer = h.ws.command(ha::commands::category_set(p.scope, p.name, p.category_id, p.icon));
  if (!answer) {
    Json details = Json::object();
    details["name"] = p.name;
    details["scope"] = p.scope;
    details["category_id"] = p.category_id ? Json(*p.category_id) : Json(nullptr);
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Failed to " + action + " category: " + answer.error().message,
                          {"Check Home Assistant connection", "Verify the category name is valid",
                           "For updates, verify the category_id exists using ha_config_get_category()"},
                          details);
  }
  Json data = Json::object();
  // Copied before the answer is moved into category_data, because the move leaves nothing to read.
  data["category_id"] = util::copy_member(*answer, "category_id");
  data["category_data"] = std::move(*answer);
  data["scope"] = p.scope;
  data["message"] = "Successfully " + action + "d category: " + p.name;
  return success_response(std::move(data));
}

BodyResult run_ha_config_remove_category(const ToolHandles& h, params::RemoveCategoryParams&& p) {
  auto answer = h.ws.command(ha::commands::category_delete(p.scope, p.category_id));
  // Built before the outcome is known, so both the failure and the success answer carry the id and
  // scope; success only adds the message.
  Json details = Json::object();
  details["category_id"] = p.category_id;
  details["scope"] = p.scope;
  if (!answer)
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to delete category: " + answer.error().message,
                          {"Check Home Assistant connection",
                           "Verify the category_id exists using ha_config_get_category()"},
                          details);
  details["message"] = "Successfully deleted category: " + p.category_id;
  return success_response(std::move(details));
}

}  // namespace domobridge::tools
