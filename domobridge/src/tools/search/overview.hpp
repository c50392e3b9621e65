#pragma once
// ha_get_overview: a summary of the whole installation (system, domains with sample entities, areas,
// notifications, repairs), built from eight sources fetched at once.
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "tools/search/registry_lists.hpp"
#include "util/state_list.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class WsPool;
struct HaConfig;
}  // namespace domobridge

namespace domobridge::tools::search {

using Json = nlohmann::ordered_json;

// What the overview is built from; each member holds the source's fallback when its request failed.
// `states` is read by the first build_overview only, the three registries by the first two.
struct OverviewSources {
  Json states;
  Json config;
  Json services;
  Json entity_registry;
  Json device_registry;
  Json area_registry;
  Json notifications;
  Json repairs;
};

// Fetches the sources and builds the overview; fails when the entity states cannot be read (an
// overview without them would claim an empty installation).
vexa::Result<Json> get_overview(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                const params::GetOverviewParams& params);

// The overview's success object from fetched sources.
Json build_overview(const OverviewSources& sources, const params::GetOverviewParams& params, std::string_view base_url);

// The same with the states read as compact records (`sources.states` is not read).
Json build_overview(const util::StateList& states, const OverviewSources& sources, const params::GetOverviewParams& params,
                    std::string_view base_url);

// The same with the registries read as compact records (the registries of `sources` are not read).
Json build_overview(const util::StateList& states, const RegistryLists& registries, const OverviewSources& sources,
                    const params::GetOverviewParams& params, std::string_view base_url);

// friendly_name, then entity_id and state when asked for; missing members as null.
Json overview_entity(const Json& state, bool include_entity_id, bool include_state);

}  // namespace domobridge::tools::search
