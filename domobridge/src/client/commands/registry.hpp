#pragma once
// Commands of Home Assistant's entity, device and area registries.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/command.hpp"

namespace domobridge::ha::commands {

using Json = nlohmann::ordered_json;

inline Command entity_registry_list() { return bare("config/entity_registry/list"); }

inline Command entity_registry_get(std::string_view entity_id) {
  return {"config/entity_registry/get", Json{{"entity_id", entity_id}}};
}

// `changes`: the members to change, in order (name, icon, area_id, labels, categories, new_entity_id ...).
inline Command entity_registry_update(std::string_view entity_id, const Json& changes = Json::object()) {
  Command c{"config/entity_registry/update", Json{{"entity_id", entity_id}}};
  if (changes.is_object())
    for (const auto& [key, value] : changes.items()) c.params[key] = value;
  return c;
}

inline Command entity_registry_remove(std::string_view entity_id) {
  return {"config/entity_registry/remove", Json{{"entity_id", entity_id}}};
}

inline Command device_registry_list() { return bare("config/device_registry/list"); }

// `changes`: the members to change, in order (name_by_user, area_id, disabled_by, labels).
inline Command device_registry_update(std::string_view device_id, const Json& changes = Json::object()) {
  Command c{"config/device_registry/update", Json{{"device_id", device_id}}};
  if (changes.is_object())
    for (const auto& [key, value] : changes.items()) c.params[key] = value;
  return c;
}

inline Command device_registry_remove_config_entry(std::string_view device_id, std::string_view config_entry_id) {
  return {"config/device_registry/remove_config_entry",
          Json{{"device_id", device_id}, {"config_entry_id", config_entry_id}}};
}

inline Command area_registry_list() { return bare("config/area_registry/list"); }

// Exposes the entities to the assistants (or hides them from them).
inline Command expose_entity(const std::vector<std::string>& assistants, const std::vector<std::string>& entity_ids,
                             bool should_expose) {
  return {"homeassistant/expose_entity",
          Json{{"assistants", assistants}, {"entity_ids", entity_ids}, {"should_expose", should_expose}}};
}

}  // namespace domobridge::ha::commands
