// The label registry: read all labels or one, create or update one, delete one. Every failure of
// Home Assistant is answered as an error object; nothing fails the call.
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

// The full label list is fetched once and used for both modes, listing all labels and finding one;
// no per-label command is sent. A failure becomes an error object that echoes label_id, or null
// when no id was given.
BodyResult run_ha_config_get_label(const ToolHandles& h, params::GetLabelParams&& p) {
  auto answer = h.ws.command(ha::commands::label_list());
  if (!answer) {
    Json details = Json::object();
    details["label_id"] = p.label_id ? Json(*p.label_id) : Json(nullptr);
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to get labels: " + answer.error().message,
                          {"Check Home Assistant connection", "Verify WebSocket connection is active"}, details);
  }
  if (!p.label_id) {
    // An answer that is not an array is still returned as labels, but its count is 0.
    const std::size_t count = answer->is_array() ? answer->size() : 0;
    Json data = Json::object();
    data["labels"] = std::move(*answer);
    data["count"] = count;
    data["message"] = "Found " + std::to_string(count) + " label(s)";
    return success_response(std::move(data));
  }
  const std::string& id = *p.label_id;
  // The label is matched on "label_id", and the message falls back to the id when the label has no
  // text name.
  if (const Json* label = util::find_by_id(*answer, "label_id", id)) {
    Json data = Json::object();
    data["label_id"] = id;
    data["label"] = *label;
    data["message"] = "Found label: " + util::text_member_or(*label, "name", id);
    return success_response(std::move(data));
  }
  Json details = Json::object();
  details["label_id"] = id;
  // On a miss, the details list ids taken from the same answer, so that the caller can pick a
  // valid one.
  details["available_label_ids"] = util::first_ids(*answer, "label_id");
  return error_response(ToolErrorCode::ENTITY_NOT_FOUND, "Label not found: " + id,
                        {"Use ha_config_get_label() without label_id to see all labels"}, details);
}

BodyResult run_ha_config_set_label(const ToolHandles& h, params::SetLabelParams&& p) {
  // The presence of label_id alone chooses update over create; both go through the same label_set
  // command.
  const std::string action = p.label_id ? "update" : "create";
  auto answer =
      h.ws.command(ha::commands::label_set(p.name, p.label_id, {p.color, p.icon, p.description}));
  if (!answer) {
    Json details = Json::object();
    details["name"] = p.name;
    details["label_id"] = p.label_id ? Json(*p.label_id) : Json(nullptr);
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to " + action + " label: " + answer.error().message,
                          {"Check Home Assistant connection", "Verify the label name is valid",
                           "For updates, verify the label_id exists using ha_config_get_label()"},
                          details);
  }
  Json data = Json::object();
  // label_id is copied before the answer is moved into label_data, so this order matters; it is
  // null when the answer lacks it.
  data["label_id"] = util::copy_member(*answer, "label_id");
  data["label_data"] = std::move(*answer);
  // "create" + "d" gives "created" and "update" + "d" gives "updated".
  data["message"] = "Successfully " + action + "d label: " + p.name;
  return success_response(std::move(data));
}

BodyResult run_ha_config_remove_label(const ToolHandles& h, params::RemoveLabelParams&& p) {
  auto answer = h.ws.command(ha::commands::label_delete(p.label_id));
  // The details are built before the branch, so that on success the same object gains a message
  // and becomes the data.
  Json details = Json::object();
  details["label_id"] = p.label_id;
  if (!answer)
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to delete label: " + answer.error().message,
                          {"Check Home Assistant connection", "Verify the label_id exists using ha_config_get_label()"},
                          details);
  // Success is reported from the command's success alone; the answer's content is not used.
  details["message"] = "Successfully deleted label: " + p.label_id;
  return success_response(std::move(details));
}

}  // namespace domobridge::tools
