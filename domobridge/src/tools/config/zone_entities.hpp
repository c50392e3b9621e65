#pragma once
// Zone entities beside the stored zones: a stored zone named by its entity id, and the zones Home
// Assistant shows without storing them (the home zone from the core configuration, zones from YAML),
// which its zone commands do not know.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"

namespace domobridge::tools::zones {

// What Home Assistant's data says of a zone entity that no stored zone holds under the caller's id.
struct ZoneEntity {
  const nlohmann::ordered_json* stored = nullptr;  // the stored zone its registry entry's unique_id names
  std::optional<nlohmann::ordered_json> state;     // else its state, when Home Assistant shows it
};

// Looks the entity up in the registry (its unique_id is a stored zone's id), then in the states.
// Gives neither when the entity is unknown or a lookup fails for another reason than "not found".
ZoneEntity look_up_zone_entity(const ToolHandles& h, const nlohmann::ordered_json& zones, const std::string& entity_id);

// A zone outside storage as its state shows it: name, latitude, longitude, radius, passive, icon
// (each only when the state has it).
nlohmann::ordered_json zone_from_state(const nlohmann::ordered_json& state);

// "Zone <entity_id> is defined in the core configuration or YAML and cannot be <verb> through the zone API".
std::string outside_storage_text(const std::string& entity_id, std::string_view verb);

// For a zone command Home Assistant refused with "not found": the RESOURCE_LOCKED answer when the
// zone the caller names is outside storage (no stored zone under the given id or the entity's
// unique_id, and a state), else none. `given` is a zone id or a "zone." entity id; `verb` says what
// cannot be done ("changed", "removed").
std::optional<nlohmann::ordered_json> locked_outside_storage(const ToolHandles& h, const std::string& given,
                                                             std::string_view verb);

}  // namespace domobridge::tools::zones
