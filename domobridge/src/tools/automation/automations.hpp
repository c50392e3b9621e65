#pragma once
// Automation configuration tools: ha_config_get_automation, ha_config_set_automation and
// ha_config_remove_automation, over Home Assistant's store of UI-editable automations
// (/api/config/automation/config/<unique id>).
//
// An automation is named by its entity id ("automation.<object id>") or by its unique id, the key of
// its stored configuration, which Home Assistant shows as the entity's attribute "id".
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
}

namespace domobridge::tools::automations {

using Json = nlohmann::ordered_json;

// How long a save waits for the entity to be queryable, and a delete for it to vanish.
inline constexpr std::chrono::milliseconds kEntityWait{10000};
// The pauses before each look for the entity of a newly created automation.
inline constexpr std::array<std::chrono::milliseconds, 3> kCreatedSearchPauses{
    std::chrono::milliseconds(1000), std::chrono::milliseconds(2000), std::chrono::milliseconds(3000)};

// "automation." followed by anything (the prefix alone included).
bool is_entity_id(std::string_view identifier);

// The unique id of an automation: the identifier itself, or, for an entity id, the entity's
// attribute "id". Fails with the state read's error, or "Could not resolve unique_id for <id>" when
// the entity has no text attribute "id".
vexa::Result<std::string> resolve_automation_id(const RestClient& rest, std::string_view identifier);

// The entity id of an automation: the identifier itself when it is one, else the entity whose
// attribute "id" equals it in the state list. None when there is no such entity or the list fails.
std::optional<std::string> find_automation_entity(const RestClient& rest, std::string_view identifier);

// The first automation entity of a state list whose attribute "id" is `unique_id`.
std::optional<std::string> entity_with_unique_id(const Json& states, std::string_view unique_id);

// One row per automation entity of a state list: entity_id, state, friendly_name, last_triggered,
// unique_id (null where the state lacks the value).
Json summarize_automation_states(const Json& states);

// A unique id for a new automation: the wall clock in whole milliseconds since the epoch, moved on
// past the last id this process made, so that two creates never share an id.
std::string new_unique_id(const util::Clock& clock);

// The bodies of the three tools.
vexa::Result<Json> get_automation(const ToolHandles& h, const params::GetAutomationParams& p);
vexa::Result<Json> config_set_automation(const ToolHandles& h, const params::SetAutomationParams& p);
vexa::Result<Json> remove_automation(const ToolHandles& h, const params::RemoveAutomationParams& p);

}  // namespace domobridge::tools::automations
