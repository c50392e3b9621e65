#pragma once
// Entity discovery tools: ha_search_entities (exact, fuzzy, domain and area search), ha_get_state,
// ha_get_overview and ha_deep_search, with the pure pieces they are made of.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tools/params.hpp"
#include "tools/search/registry_lists.hpp"
#include "util/clock.hpp"
#include "util/state_list.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class WsPool;
struct HaConfig;
}  // namespace domobridge

namespace domobridge::tools::search {

using Json = nlohmann::ordered_json;

// ---- ha_search_entities ----

vexa::Result<Json> search_entities(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                   const params::SearchEntitiesParams& params);

// Exact substring search over `states`: the object with query, results and the paging members.
Json exact_search_entities(std::span<const util::StateRecord> states, std::string_view query, std::uint64_t limit,
                           std::uint64_t offset, bool include_attributes);

// The exact, fuzzy and domain-listing modes from the fetched states: the answer, and whether it still
// gets the time-zone wrapper (exact and fuzzy modes).
struct StatesAnswer {
  Json value;
  bool with_timezone = false;
};
StatesAnswer answer_from_states(const util::StateList& fetched, const params::SearchEntitiesParams& params,
                                std::uint32_t fuzzy_threshold);

vexa::Result<Json> search_entities_in_area(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                           const params::SearchEntitiesParams& params);

// The area modes from the registries; the states are fetched only once an area matched.
vexa::Result<Json> answer_in_area(const RegistryLists& registries, const params::SearchEntitiesParams& params,
                                  std::uint32_t fuzzy_threshold,
                                  const std::function<vexa::Result<util::StateList>()>& fetch_states);

// The hits grouped by their `domain` text, groups in order of first appearance.
Json group_results_by_domain(const Json* results);

// total_matches, offset, limit, count, has_more, next_offset.
Json search_paging_fields(std::uint64_t total, std::uint64_t offset, std::uint64_t limit, std::uint64_t count);

// ---- ha_get_state ----

vexa::Result<Json> get_state(const RestClient& rest, const params::GetStateParams& params);

// ---- ha_deep_search ----

// Time limits of the configuration fetches; tests shorten them. Together with the REST client's
// limits (the state list, and the batch of one-by-one fetches in flight when a budget runs out) they
// bound the whole search.
struct DeepSearchTiming {
  std::chrono::milliseconds bulk_rest{5000};
  std::chrono::milliseconds ws_list{3000};
  std::chrono::milliseconds automation_budget{30000};
  std::chrono::milliseconds script_budget{20000};
  // The six helper list commands together, and the whole dashboard phase, connecting included: the
  // time limit of one WebSocket command.
  std::chrono::milliseconds helper_lists{30000};
  std::chrono::milliseconds dashboards{30000};
};

// Fails when the entity states cannot be read, and when no configuration of any kind searched could
// be read (every request for them failed); other failures leave their kind to what could be read.
// Automations and scripts whose configuration was sought one by one and not read (the budget ran out,
// or the read failed) are matched by entity id and name only, and the answer then says so: `partial`,
// `configurations_not_searched` (a count per kind) and a `warning`.
vexa::Result<Json> deep_search(const RestClient& rest, const WsPool& ws, const HaConfig& config,
                               const params::DeepSearchParams& params, const DeepSearchTiming& timing = {},
                               const util::Clock& clock = util::system_clock());

}  // namespace domobridge::tools::search
