#pragma once
// ha_get_entity_exposure: which entities Home Assistant exposes to its voice assistants (Assist,
// Alexa and Google Assistant through the cloud).
#include <string_view>

#include <nlohmann/json.hpp>

namespace domobridge::tools::voice {

// The assistants, in the order every result names them.
inline constexpr std::string_view kAssistants[] = {"conversation", "cloud.alexa", "cloud.google_assistant"};

// Whether a setting value counts as "exposed": null and a missing value are false, a boolean is
// itself, a number is true unless zero, a text, list or object is true unless empty.
bool is_truthy(const nlohmann::ordered_json* value);

// {"success", "entity_id", "exposed_to", "is_exposed_anywhere", "has_custom_settings", "note"?} for
// one entity id, from the exposure map (entity id to that entity's settings). Home Assistant's map
// holds only entities exposed to some assistant: `hidden_by_own_settings` says that an entity absent
// from it has settings of its own all the same (hidden from every assistant on purpose).
nlohmann::ordered_json summarize_exposure(std::string_view entity_id, const nlohmann::ordered_json& exposure_map,
                                          bool hidden_by_own_settings = false);

// Whether an entity registry entry holds an exposure setting of its own (`should_expose` under
// `options.<assistant>`) for any of the assistants.
bool has_own_exposure_settings(const nlohmann::ordered_json& registry_entry);

}  // namespace domobridge::tools::voice
