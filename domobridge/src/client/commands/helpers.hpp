#pragma once
// Commands of Home Assistant's stored helpers (input_*, counter, timer, schedule, zone, person, tag):
// each helper type is a collection with "<type>/list|create|update|delete", whose update and delete
// address an item by its storage id under the member "<type>_id" (tags under "tag_id").
// "<type>/list" itself is commands::helper_list (config_lists.hpp).
#include <optional>
#include <string>
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

using Json = nlohmann::ordered_json;

// The member that names a stored item in "<type>/update" and "<type>/delete": input_number_id, ...
inline std::string helper_id_member(std::string_view helper_type) { return std::string(helper_type) + "_id"; }

// "<type>/create" with the settings, in their order.
inline Command helper_create(std::string_view helper_type, const Json& settings) {
  Command c = bare(std::string(helper_type) + "/create");
  if (settings.is_object())
    for (const auto& [key, value] : settings.items()) c.params[key] = value;
  return c;
}

// "<type>/update" with the settings in their order, then "<type>_id" holding the storage id.
inline Command helper_update(std::string_view helper_type, const Json& settings, std::string_view storage_id) {
  Command c = helper_create(helper_type, settings);
  c.type = std::string(helper_type) + "/update";
  c.params[helper_id_member(helper_type)] = storage_id;
  return c;
}

// "<type>/delete" of the item with this storage id.
inline Command helper_delete(std::string_view helper_type, std::string_view storage_id) {
  return {std::string(helper_type) + "/delete", Json{{helper_id_member(helper_type), storage_id}}};
}

// "tag/update": tag_id, name, then description when given.
inline Command tag_update(std::string_view tag_id, std::string_view name, const std::optional<Json>& description) {
  Command c{"tag/update", Json{{"tag_id", tag_id}, {"name", name}}};
  if (description) c.params["description"] = *description;
  return c;
}

inline Command tag_delete(std::string_view tag_id) { return {"tag/delete", Json{{"tag_id", tag_id}}}; }

// Answers {"storage": [...], "config": [...]}: the persons kept by Home Assistant and those of YAML.
inline Command person_list() { return bare("person/list"); }

// "person/update": person_id, then the settings in their order (name, user_id, device_trackers, picture).
inline Command person_update(std::string_view person_id, const Json& settings) {
  Command c{"person/update", Json{{"person_id", person_id}}};
  if (settings.is_object())
    for (const auto& [key, value] : settings.items()) c.params[key] = value;
  return c;
}

}  // namespace domobridge::ha::commands
