#pragma once
// Entity discovery tools: ha_search_entities (exact, fuzzy, domain and area search), ha_get_state,
// ha_get_overview and ha_deep_search, with the pure pieces they are made of.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"
#include "vexa/mcp/types.hpp"

namespace domobridge {
class RestClient;
class WsPool;
struct HaConfig;
}  // namespace domobridge

namespace domobridge::tools {

// The answer of a tool method: the body's JSON value as the tool result, or, when the body ended
// with an error, JSON-RPC error -32603 with the error's own message (its causes left out).
vexa::mcp::Outcome tool_outcome(vexa::Result<nlohmann::ordered_json>&& body);

}  // namespace domobridge::tools

namespace domobridge::tools::search {

using Json = nlohmann::ordered_json;

// Runs `task(i)` for every i in [0, count) on worker threads, at most `max_in_flight` at a time, and
// gives the results in index order, whatever order the tasks finish in. The calling thread works
// too. Tasks must not throw. Used wherever one tool call sends several Home Assistant requests at once.
template <class Task>
auto run_concurrently(std::size_t count, std::size_t max_in_flight, Task task) {
  using R = std::invoke_result_t<Task&, std::size_t>;
  std::vector<std::optional<R>> slots(count);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) slots[i].emplace(task(i));
  };
  const std::size_t threads = std::min(count, std::max<std::size_t>(max_in_flight, 1));
  {
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
  }
  std::vector<R> results;
  results.reserve(count);
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

// ---- ha_search_entities ----

vexa::Result<Json> search_entities(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                   const params::SearchEntitiesParams& params);

// Exact substring search over `states`: the object with query, results and the paging members.
Json exact_search_entities(const Json& states, std::string_view query, std::uint64_t limit, std::uint64_t offset,
                           bool include_attributes);

vexa::Result<Json> search_entities_in_area(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                           const params::SearchEntitiesParams& params);

// The hits grouped by their `domain` text, groups in order of first appearance.
Json group_results_by_domain(const Json* results);

// total_matches, offset, limit, count, has_more, next_offset.
Json search_paging_fields(std::uint64_t total, std::uint64_t offset, std::uint64_t limit, std::uint64_t count);

// Sets each member of `source` on `target`: existing members keep their place, new ones are appended.
void merge_object_fields(Json& target, const Json& source);

// ---- ha_get_state ----

vexa::Result<Json> get_state(const RestClient& rest, const params::GetStateParams& params);

// ---- ha_get_overview ----

// What the overview is built from; each member holds the source's fallback when its request failed.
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

vexa::Result<Json> get_overview(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                const params::GetOverviewParams& params);

// The overview's success object from fetched sources.
Json build_overview(const OverviewSources& sources, const params::GetOverviewParams& params, std::string_view base_url);

// friendly_name, then entity_id and state when asked for; missing members as null.
Json overview_entity(const Json& state, bool include_entity_id, bool include_state);

// ---- ha_deep_search ----

// Time limits of the configuration fetches; tests shorten them.
struct DeepSearchTiming {
  std::chrono::milliseconds bulk_rest{5000};
  std::chrono::milliseconds ws_list{3000};
  std::chrono::milliseconds automation_budget{30000};
  std::chrono::milliseconds script_budget{20000};
};

// The pool is shared because a list command that runs past its time limit finishes on its own.
Json deep_search(const RestClient& rest, std::shared_ptr<WsPool> ws, const HaConfig& config,
                 const params::DeepSearchParams& params, const DeepSearchTiming& timing = {});

}  // namespace domobridge::tools::search
