#pragma once
// Zone entities beside the stored zones: a stored zone named by its entity id, and the zones Home
// Assistant shows without storing them (the home zone from the core configuration, zones from YAML),
// which its zone commands do not know.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/command.hpp"
#include "tools/handles.hpp"
#include "vexa/error.hpp"

namespace domobridge::tools::zones {

// What Home Assistant's data says of the zone a caller names.
struct ZoneEntity {
  const nlohmann::ordered_json* stored = nullptr;  // the stored zone it names
  std::optional<nlohmann::ordered_json> state;     // else its state, when Home Assistant shows it
};

// The zone `given` names among the stored `zones`: the stored zone with that id; for an entity id
// ("zone.office"), the stored zone whose id is its registry entry's unique_id (Home Assistant
// registers a stored zone's entity so), else the entity's state when Home Assistant shows it without
// storing it. Neither when `given` names no zone, or a lookup fails for another reason than "not
// found".
ZoneEntity look_up_zone(const ToolHandles& h, const nlohmann::ordered_json& zones, const std::string& given);

// A zone outside storage as its state shows it: name, latitude, longitude, radius, passive, icon
// (each only when the state has it).
nlohmann::ordered_json zone_from_state(const nlohmann::ordered_json& state);

// The zones Home Assistant shows without storing them, each as {"entity_id", then what
// zone_from_state gives}: the zone entities whose registry entry names none of the stored `zones`.
// None when the states cannot be read.
std::optional<nlohmann::ordered_json> zones_outside_storage(const ToolHandles& h, const nlohmann::ordered_json& zones);

// "Zone <entity_id> is defined in the core configuration or YAML and cannot be <verb> through the zone API".
std::string outside_storage_text(const std::string& entity_id, std::string_view verb);

// A zone change or removal: Home Assistant's answer to the command, or the RESOURCE_LOCKED answer
// given in its place for a zone outside storage.
struct ZoneChange {
  std::optional<nlohmann::ordered_json> locked;
  vexa::Result<nlohmann::ordered_json> answer;
};

// Sends the command that `command` builds for a storage id, for the zone `given` names. An entity id
// ("zone.office") is resolved first with look_up_zone: a stored zone's id is sent, a zone outside
// storage is answered locked without sending. Another id is sent as given (storage ids hold no dot);
// when Home Assistant does not find it and "zone.<id>" is a zone outside storage, it is answered
// locked. Anything else is sent as given, for Home Assistant to refuse. `verb` says what cannot be
// done ("changed", "removed").
ZoneChange change_zone(const ToolHandles& h, const std::string& given, std::string_view verb,
                       const std::function<ha::Command(const std::string& zone_id)>& command);

}  // namespace domobridge::tools::zones
