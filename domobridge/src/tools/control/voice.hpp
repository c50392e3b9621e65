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
// one entity id, from the exposure map (entity id to that entity's settings).
nlohmann::ordered_json summarize_exposure(std::string_view entity_id, const nlohmann::ordered_json& exposure_map);

}  // namespace domobridge::tools::voice
