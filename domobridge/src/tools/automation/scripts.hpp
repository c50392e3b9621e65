#pragma once
// Script configuration tools: ha_config_get_script, ha_config_set_script and ha_config_remove_script,
// over Home Assistant's store of UI-editable scripts (/api/config/script/config/<script id>).
//
// A script is named by its entity id ("script.<object id>") or its bare id; the entity registry tells
// which stored script an entity id stands for.
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::scripts {

using Json = nlohmann::ordered_json;

// How long a save waits for the entity to be queryable, and a delete for it to vanish.
inline constexpr std::chrono::milliseconds kEntityWait{5000};

// The identifier without a leading "script.".
std::string_view bare_id(std::string_view identifier);

// The script id behind an identifier: the registry's non-empty unique_id of "script.<bare id>", or
// the bare id when the registry does not know the entity or keeps no unique_id for it. Any other
// failure of the lookup is returned: falling back then could name another script.
vexa::Result<std::string> resolve_script_id(WsPool& ws, std::string_view identifier);

// One row per script entity of a state list: entity_id, state, friendly_name, last_triggered.
Json summarize_script_states(const Json& states);

// The bodies of the three tools.
vexa::Result<Json> get_script(const ToolHandles& h, const params::GetScriptParams& p);
vexa::Result<Json> set_script(const ToolHandles& h, const params::SetScriptParams& p);
vexa::Result<Json> remove_script(const ToolHandles& h, const params::RemoveScriptParams& p);

}  // namespace domobridge::tools::scripts
