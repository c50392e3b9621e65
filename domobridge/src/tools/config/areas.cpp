// The area and floor registries: list, create or update, delete. Every failure of Home Assistant is
// answered as an error object; nothing fails the call.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/commands/registries.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"

namespace domobridge::tools::areas {
namespace {

using Json = nlohmann::ordered_json;
namespace commands = ha::commands;

// What differs between the two registries in answers and messages.
struct Registry {
  // The singular word used in every message and in the create_ operation name; set_entry also uses
  // it as the member that holds Home Assistant's answer.
  const char* noun;         // "area"
  // The member that carries the entry's id in error details and in the set and delete answers.
  const char* id_member;    // "area_id"
  // The member that holds the answered list; it also forms the list operation name, e.g.
  // list_areas.
  const char* list_member;  // "areas"
  // Suggestions for a failed create or update; delete_suggestions serves a failed delete.
  std::vector<std::string> set_suggestions;
  std::vector<std::string> delete_suggestions;
};

// kFloors below has the same shape, so the three shared functions serve both registries and differ
// only in these words.
const Registry kAreas{"area", "area_id", "areas",
                      {"Check Home Assistant connection", "For create: Verify the name is unique",
                       "For update: Verify the area_id exists using ha_config_list_areas()",
                       "If assigning to a floor, verify floor_id exists"},
                      {"Check Home Assistant connection", "Verify the area_id exists using ha_config_list_areas()"}};

const Registry kFloors{"floor", "floor_id", "floors",
                       {"Check Home Assistant connection", "For create: Verify the name is unique",
                        "For update: Verify the floor_id exists using ha_config_list_floors()"},
                       {"Check Home Assistant connection", "Verify the floor_id exists using ha_config_list_floors()"}};

// Sends the list command and stores the answer unchanged under list_member. Example: an array of
// three areas gives count 3 and the message 'Found 3 area(s)'.
Json list_registry(WsPool& ws, const Registry& r, ha::Command command) {
  auto answer = ws.command(std::move(command));
  if (!answer) {
    Json details = Json::object();
    details["operation"] = std::string("list_") + r.list_member;
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          std::string("Failed to list ") + r.list_member + ": " + answer.error().message,
                          {"Check Home Assistant connection", "Verify WebSocket connection is active"}, details);
  }
  // Counted before the answer is moved into data, which would leave it empty. A non-array answer,
  // such as an object or null, counts as 0.
  const std::size_t count = answer->is_array() ? answer->size() : 0;
  Json data = Json::object();
  data[r.list_member] = std::move(*answer);
  data["count"] = count;
  data["message"] = "Found " + std::to_string(count) + " " + r.noun + "(s)";
  return success_response(std::move(data));
}

// Create (no id given) or update; create needs a name.
Json set_entry(WsPool& ws, const Registry& r, const std::optional<std::string>& id,
               const std::optional<std::string>& name, ha::Command command) {
  // Only the id decides the action: with an id this is an update, even when a name is also given.
  const std::string action = id ? "update" : "create";
  // Checked before any command is sent, so a create without a name never reaches Home Assistant.
  // An update may leave the name out.
  if (!id && !name) {
    Json details = Json::object();
    details["operation"] = std::string("create_") + r.noun;
    return error_response(ToolErrorCode::VALIDATION_MISSING_PARAMETER,
                          std::string("name is required when creating a new ") + r.noun,
                          {std::string("Provide a name for the new ") + r.noun}, details);
  }
  auto answer = ws.command(std::move(command));
  if (!answer) {
    Json details = Json::object();
    details["operation"] = action;
    // Only the parameters that were given appear in the details.
    if (name) details["name"] = *name;
    if (id) details[r.id_member] = *id;
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Failed to " + action + " " + r.noun + ": " + answer.error().message, r.set_suggestions,
                          details);
  }
  // Prefers the id that Home Assistant answered, then the id that was given, then 'unknown'. So a
  // create whose answer lacks the id member reports 'unknown'.
  const std::string id_value = util::text_member_or(*answer, r.id_member, id.value_or("unknown"));
  const Json* answered_name = util::member(*answer, "name");
  // The subject is the given name first, else a text name from the answer, else id_value. Example:
  // updating 'kitchen' with no name, and an answer naming 'Kitchen', gives 'Successfully updated
  // area: Kitchen'.
  const std::string subject = name                                            ? *name
                              : answered_name && answered_name->is_string() ? answered_name->get<std::string>()
                                                                              : id_value;
  Json data = Json::object();
  data[r.noun] = std::move(*answer);
  data[r.id_member] = id_value;
  // True exactly when no id was given, which matches the create branch.
  data["created"] = !id;
  // The verb is formed by appending 'd' to the action, giving 'created' or 'updated'.
  data["message"] = "Successfully " + action + "d " + r.noun + ": " + subject;
  return success_response(std::move(data));
}

Json delete_entry(WsPool& ws, const Registry& r, const std::string& id, ha::Command command) {
  auto answer = ws.command(std::move(command));
  // The details are built before the outcome is known, so both the error and the success answer
  // carry the id. On success the message is added to this same object.
  Json details = Json::object();
  details[r.id_member] = id;
  if (!answer)
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          std::string("Failed to delete ") + r.noun + ": " + answer.error().message,
                          r.delete_suggestions, details);
  details["message"] = std::string("Successfully deleted ") + r.noun + ": " + id;
  return success_response(std::move(details));
}

}  // namespace
}  // namespace domobridge::tools::areas

namespace domobridge::tools {

using areas::Json;

// Each run_ function pairs one registry with its command. The list tools take no parameters.
BodyResult run_ha_config_list_areas(const ToolHandles& h, params::ListAreasParams&&) {
  return areas::list_registry(h.ws, areas::kAreas, ha::commands::area_list());
}

BodyResult run_ha_config_set_area(const ToolHandles& h, params::SetAreaParams&& p) {
  // Brace order must follow the members of AreaFields. The name is passed again to set_entry, for
  // the create check and for the message.
  ha::commands::AreaFields fields{p.name, p.aliases, p.labels, p.floor_id, p.icon, p.picture};
  return areas::set_entry(h.ws, areas::kAreas, p.area_id, p.name, ha::commands::area_set(p.area_id, fields));
}

BodyResult run_ha_config_remove_area(const ToolHandles& h, params::RemoveAreaParams&& p) {
  return areas::delete_entry(h.ws, areas::kAreas, p.area_id, ha::commands::area_delete(p.area_id));
}

BodyResult run_ha_config_list_floors(const ToolHandles& h, params::ListFloorsParams&&) {
  return areas::list_registry(h.ws, areas::kFloors, ha::commands::floor_list());
}

BodyResult run_ha_config_set_floor(const ToolHandles& h, params::SetFloorParams&& p) {
  // Unlike AreaFields, the floor fields carry a level.
  ha::commands::FloorFields fields{p.name, p.level, p.aliases, p.icon};
  return areas::set_entry(h.ws, areas::kFloors, p.floor_id, p.name, ha::commands::floor_set(p.floor_id, fields));
}

BodyResult run_ha_config_remove_floor(const ToolHandles& h, params::RemoveFloorParams&& p) {
  return areas::delete_entry(h.ws, areas::kFloors, p.floor_id, ha::commands::floor_delete(p.floor_id));
}

}  // namespace domobridge::tools
