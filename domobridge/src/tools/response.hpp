#pragma once
// Compact shapes of what Home Assistant returns about an entity, for the search and entity tools.
// Pure functions: they never fail and copy every member unchanged, whatever its JSON type.
#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace domobridge::tools {

// {"entity_id", "friendly_name", "domain", "state", "score", "match_type"} followed by
// "attributes" (all of them) when include_attributes is set, else "essential_attributes" (those of
// unit_of_measurement, device_class, icon and area_id that are present, in that order).
nlohmann::ordered_json entity_summary(const nlohmann::ordered_json& state, std::uint32_t score,
                                      std::string_view match_type, bool include_attributes);

// {"entity_id", "name", "original_name", "icon", "area_id", "disabled_by", "hidden_by", "aliases",
// "labels", "categories"}, each copied from the registry entry; missing ones are null, [] for
// aliases and labels, {} for categories.
nlohmann::ordered_json entity_registry_summary(const nlohmann::ordered_json& entry);

}  // namespace domobridge::tools
