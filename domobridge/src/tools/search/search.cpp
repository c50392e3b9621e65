/*
 * Answers three tools: entity search, reading entity states, and a deep search through automation,
 * script, helper and dashboard configurations. Entity search either lists a domain, ranks the
 * state list exactly or fuzzily, or, when an area is named, fetches the area, entity and device
 * registries at once, resolves each entity's area, and ranks only that area's states. Reading
 * states splits and de-duplicates the requested ids, then makes one request or a concurrent batch.
 * The deep search fetches the states first, lets a DeepSearch gather scored matches and per-kind
 * read outcomes kind by kind, then sorts every match by score, pages them together and splits the
 * page into four groups.
 */
#include "tools/search/search.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/response.hpp"
#include "tools/search/search_scoring.hpp"
#include "util/fuzzy_search.hpp"
#include "client/commands/automation.hpp"
#include "client/commands/config_lists.hpp"
#include "client/commands/lovelace.hpp"
#include "client/commands/registry.hpp"
#include "util/concurrency.hpp"
#include "util/helpers.hpp"
#include "util/text.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::search {

namespace {

using util::copy_member;
using util::is_blank;
using util::member;
using util::text_member_or;
using util::merge_object_fields;
using util::page_count;
using util::run_concurrently;
using util::StateRecord;
using util::text_member;

// An entity belongs to a domain when its id text starts with the domain and a '.'.
bool in_domain(const StateRecord& state, std::string_view domain) {
  // The length test stops a bare domain from matching, and the '.' test keeps "lighting.x" out of
  // domain "light"; "light.kitchen" is in it.
  const std::string_view id = state.entity_id;
  return id.size() > domain.size() && id.starts_with(domain) && id[domain.size()] == '.';
}

// Lower-cases into a buffer that the caller reuses, so that going through every entity allocates
// nothing for the usual ASCII texts.
void lower_into(std::string_view text, std::string& out) {
  // Only texts that are all ASCII are lowered in place, which reuses the buffer's capacity; any
  // other byte sends the text through util::to_lower, which makes a new string.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    out = util::to_lower(text);
    return;
  }
  out.assign(text);
  // Only 'A' to 'Z' change; every other ASCII byte is copied as it is.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

// ---- ha_search_entities ------------------------------------------------------------------------

Json group_results_by_domain(const Json* results) {
  Json groups = Json::object();
  // A null or non-array input gives an empty object rather than an error.
  if (!results || !results->is_array()) return groups;
  for (const auto& hit : *results) {
    // Hits without a text domain are grouped under "unknown".
    const std::string key = text_member_or(hit, "domain", "unknown");
    Json& group = groups[key];
    // Indexing an object by a new key inserts null, so the first hit of a domain turns that slot
    // into an array.
    if (group.is_null()) group = Json::array();
    group.push_back(hit);
  }
  return groups;
}

// Renames the helper's total_count to total_matches and copies the other five paging keys under
// their own names.
Json search_paging_fields(std::uint64_t total, std::uint64_t offset, std::uint64_t limit, std::uint64_t count) {
  const Json meta = util::pagination_metadata(total, offset, limit, count);
  Json out = Json::object();
  out["total_matches"] = copy_member(meta, "total_count");
  for (const char* key : {"offset", "limit", "count", "has_more", "next_offset"}) out[key] = copy_member(meta, key);
  return out;
}

Json exact_search_entities(std::span<const StateRecord> states, std::string_view query, std::uint64_t limit,
                           std::uint64_t offset, bool include_attributes) {
  // The query is lowered once; each state's id and name are lowered into the two reused buffers
  // below.
  const std::string q = util::to_lower(query);
  struct Hit {
    const StateRecord* state;
    std::uint32_t score;
  };
  std::vector<Hit> hits;
  std::string id, name;
  for (const auto& state : states) {
    lower_into(state.entity_id, id);
    lower_into(state.friendly_name, name);
    // A whole id or name equal to the query scores 100 and a substring of either scores 80. For
    // query "kitchen", "light.kitchen" named "Kitchen" scores 100, while "light.kitchen_2" named
    // "Kitchen 2" scores 80.
    if (q == id || q == name) {
      hits.push_back({&state, 100});
    } else if (id.find(q) != std::string::npos || name.find(q) != std::string::npos) {
      hits.push_back({&state, 80});
    }
  }
  // Stable, so hits with equal scores keep the order of the state list.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
  // The loop reads hits[offset + i], so count must not exceed the hits left after offset.
  const std::uint64_t count = page_count(hits.size(), offset, limit);
  Json results = Json::array();
  for (std::uint64_t i = 0; i < count; ++i) {
    const Hit& hit = hits[offset + i];
    results.push_back(entity_summary(util::state_json(*hit.state), hit.score, "exact_match", include_attributes));
  }
  Json out = Json::object();
  out["query"] = query;
  out["results"] = std::move(results);
  // The total is every hit, not just the page, so has_more and next_offset can point beyond it.
  merge_object_fields(out, search_paging_fields(hits.size(), offset, limit, count));
  return out;
}

namespace {

// The kept records are copies, so that the fuzzy ranking gets one contiguous span of the domain's
// states.
std::vector<StateRecord> states_of_domain(std::span<const StateRecord> states, const std::string& domain) {
  std::vector<StateRecord> kept;
  for (const auto& state : states) {
    if (in_domain(state, domain)) kept.push_back(state);
  }
  return kept;
}

// The result objects of a ranked page.
std::vector<Json> ranked_hits(std::span<const StateRecord> states, const util::FuzzyRanking& ranking) {
  std::vector<Json> hits;
  hits.reserve(ranking.page.size());
  for (const auto& ranked : ranking.page) {
    hits.push_back(util::ranked_result_object(states[ranked.index], ranked.score, ranked.match_type));
  }
  return hits;
}

// The summaries of a fuzzy page; the summary recomputes friendly name and domain from the hit.
Json summaries_of(const std::vector<Json>& hits, const char* match_type, bool include_attributes) {
  Json results = Json::array();
  for (const auto& hit : hits) {
    const Json state = {{"entity_id", copy_member(hit, "entity_id")},
                        {"state", copy_member(hit, "state")},
                        {"attributes", copy_member(hit, "attributes")}};
    const Json* score = member(hit, "score");
    // A score that is missing or not an unsigned number counts as 0.
    const auto value = score && score->is_number_unsigned() ? score->get<std::uint32_t>() : 0u;
    const std::string type = match_type ? std::string(match_type) : std::string(text_member(hit, "match_type"));
    results.push_back(entity_summary(state, value, type, include_attributes));
  }
  return results;
}

// Requires domain_filter to be set. Every entity of the domain is listed in state order, without
// scoring, each at score 100.
Json domain_listing(const params::SearchEntitiesParams& p, const util::StateList& fetched) {
  const std::string& domain = *p.domain_filter;
  std::vector<const StateRecord*> matching;
  for (const auto& state : fetched) {
    if (in_domain(state, domain)) matching.push_back(&state);
  }
  const std::uint64_t count = page_count(matching.size(), p.offset, p.limit);
  Json results = Json::array();
  for (std::uint64_t i = 0; i < count; ++i) {
    const Json state = util::state_json(*matching[p.offset + i]);
    const std::string_view id = text_member(state, "entity_id");
    const Json* attributes = member(state, "attributes");
    const Json* name = attributes ? member(*attributes, "friendly_name") : nullptr;
    const Json* value = member(state, "state");
    Json hit = Json::object();
    hit["entity_id"] = id;
    // Falls back to the entity id when the state has no friendly_name attribute, and to "unknown"
    // when it has no state.
    hit["friendly_name"] = name ? *name : Json(id);
    hit["domain"] = domain;
    hit["state"] = value ? *value : Json("unknown");
    hit["score"] = 100;
    hit["match_type"] = "domain_listing";
    results.push_back(std::move(hit));
  }
  Json out = Json::object();
  out["query"] = "";
  out["domain_filter"] = domain;
  out["results"] = std::move(results);
  out["search_type"] = "domain_listing";
  out["note"] = "Listing all " + domain + " entities (empty query with domain_filter)";
  merge_object_fields(out, search_paging_fields(matching.size(), p.offset, p.limit, count));
  // Every hit shares one domain, so the grouping has a single key.
  if (p.group_by_domain) out["by_domain"] = group_results_by_domain(member(out, "results"));
  return success_response(std::move(out));
}

}  // namespace

// The returned flag is false only for the domain listing; the caller adds timezone metadata only
// when it is true.
StatesAnswer answer_from_states(const util::StateList& fetched, const params::SearchEntitiesParams& p,
                                std::uint32_t fuzzy_threshold) {
  // A domain filter with a blank query means "list the domain": no ranking and no suggestions.
  if (p.domain_filter && is_blank(p.query)) return {domain_listing(p, fetched), false};
  std::vector<StateRecord> kept;
  // kept is declared at function scope because states below may view it, and it must live until
  // the answer is built.
  if (p.domain_filter) kept = states_of_domain(fetched.records(), *p.domain_filter);
  const std::span<const StateRecord> states = p.domain_filter ? std::span<const StateRecord>(kept) : fetched.records();

  Json data;
  // With exact_match, query and paging come from exact_search_entities; the fields added here
  // complete the answer.
  if (p.exact_match) {
    data = exact_search_entities(states, p.query, p.limit, p.offset, p.include_attributes);
    if (!data.contains("search_type")) data["search_type"] = "exact_match";
    data["success"] = true;
    if (p.domain_filter) data["domain_filter"] = *p.domain_filter;
    if (p.group_by_domain) data["by_domain"] = group_results_by_domain(member(data, "results"));
  } else {
    const util::FuzzyRanking page = util::rank_entities(states, p.query, fuzzy_threshold, p.limit, p.offset);
    // Suggestions are added when the page is empty or its first hit scores under 80.
    const bool want_suggestions = page.page.empty() || page.page.front().score < 80;
    data = Json::object();
    data["success"] = true;
    data["query"] = p.query;
    data["results"] = summaries_of(ranked_hits(states, page), nullptr, p.include_attributes);
    data["search_type"] = "fuzzy_search";
    // The total comes from the ranking, so it counts every hit above the threshold rather than
    // only this page.
    merge_object_fields(data, search_paging_fields(page.total, p.offset, p.limit, page.page.size()));
    if (p.domain_filter) data["domain_filter"] = *p.domain_filter;
    if (p.group_by_domain) data["by_domain"] = group_results_by_domain(member(data, "results"));
    if (want_suggestions) data["suggestions"] = util::build_search_suggestions(states, p.query);
  }
  return {std::move(data), true};
}

vexa::Result<Json> search_entities(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                   const params::SearchEntitiesParams& p) {
  // An area filter takes this whole route; domain_filter and exact_match play no part in it, and
  // its answer gets no timezone metadata.
  if (p.area_filter) return search_entities_in_area(rest, ws, config, p);

  auto fetched = rest.get_state_list();
  if (!fetched) return std::unexpected(fetched.error());
  StatesAnswer answer = answer_from_states(*fetched, p, config.fuzzy_threshold);
  // The domain listing goes back without timezone metadata; every other answer gets it.
  if (!answer.with_timezone) return std::move(answer.value);
  return util::add_timezone_metadata(rest, std::move(answer.value));
}

vexa::Result<Json> search_entities_in_area(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                           const params::SearchEntitiesParams& p) {
  // The three registries, all requested at once, then read one after the other; a failed or
  // malformed one counts as empty.
  std::vector<vexa::Result<ha::ResultText>> lists = run_concurrently(3, 3, [&](std::size_t i) {
    namespace cmd = ha::commands;
    // The task index picks the command: 0 areas, 1 entities, 2 devices, read back by the same
    // indexes below.
    ha::Command command = i == 0 ? cmd::area_registry_list() : i == 1 ? cmd::entity_registry_list() : cmd::device_registry_list();
    return ws.command_for_text(std::move(command));
  });
  RegistryLists registries;
  registries.areas = registry_or_empty<util::AreaEntry>(lists[0]);
  registries.entities = registry_or_empty<util::EntityEntry>(lists[1]);
  registries.devices = registry_or_empty<util::DeviceEntry>(lists[2]);
  // States are fetched through a callable, so they are only requested once some area has matched.
  return answer_in_area(registries, p, config.fuzzy_threshold, [&rest] { return rest.get_state_list(); });
}

vexa::Result<Json> answer_in_area(const RegistryLists& registries, const params::SearchEntitiesParams& p,
                                  std::uint32_t fuzzy_threshold, const std::function<vexa::Result<util::StateList>()>& fetch_states) {
  const std::string& area_filter = *p.area_filter;
  // An area matches on a lowered id or name equal to the filter, or a partial_ratio of 80 or more
  // against its lowered name.
  const std::string needle = util::to_lower(area_filter);
  std::unordered_set<std::string_view> matched_ids;
  Json area_names = Json::array();
  bool any_matched = false;
  for (const auto& area : registries.areas) {
    const std::string id = util::to_lower(area.area_id.text);
    const std::string name = util::to_lower(area.name.text);
    if (id == needle || name == needle || util::partial_ratio(needle, name) >= 80) {
      any_matched = true;
      // Only text ids go into the set; the views point into registries, which outlive every use of
      // them here.
      if (area.area_id.is_text) matched_ids.insert(area.area_id.text);
      if (area.name.is_text) area_names.push_back(area.name.text);
    }
  }
  // With no area matched, the answer is a success with no results and the names of every area to
  // choose from; no states are fetched.
  if (!any_matched) {
    Json available = Json::array();
    for (const auto& area : registries.areas) {
      if (area.name.is_text) available.push_back(area.name.text);
    }
    Json out = Json::object();
    out["area_filter"] = area_filter;
    out["total_matches"] = 0;
    out["results"] = Json::array();
    out["search_type"] = "area_only";
    out["message"] = "No area matching '" + area_filter + "' found";
    out["available_areas"] = std::move(available);
    return success_response(std::move(out));
  }

  // Keyed by the registries' own texts, which live until the answer is built.
  std::unordered_map<std::string_view, std::string_view> device_areas;
  // Device id to area id, for entities that have no area of their own.
  for (const auto& device : registries.devices) {
    if (device.id.is_text && device.area_id.is_text) device_areas[device.id.text] = device.area_id.text;
  }
  std::unordered_map<std::string_view, std::string_view> entity_areas;
  for (const auto& entry : registries.entities) {
    const std::string_view key = entry.entity_id.text;
    const std::string_view own_area = entry.area_id.text;
    // An entity's own area wins over its device's; an entity with neither never appears in any
    // area.
    if (!own_area.empty()) {
      entity_areas[key] = own_area;
    } else if (entry.device_id.is_text) {
      auto it = device_areas.find(entry.device_id.text);
      if (it != device_areas.end()) entity_areas[key] = it->second;
    }
  }

  // Failure to read the states is returned as the error, even though the registries were read.
  auto fetched = fetch_states();
  if (!fetched) return std::unexpected(fetched.error());
  std::vector<StateRecord> area_states;
  for (const auto& state : *fetched) {
    // States without an entity id cannot be looked up in the registry, so they are skipped.
    if (!state.has_entity_id) continue;
    auto it = entity_areas.find(state.entity_id);
    // An entity is kept when its resolved area is one of the matched areas, even if several areas
    // matched.
    if (it != entity_areas.end() && matched_ids.count(it->second)) area_states.push_back(state);
  }

  Json out = Json::object();
  // A blank query lists every entity of the matched areas in state order at score 100, with
  // by_domain always included.
  if (is_blank(p.query)) {
    const std::uint64_t total = area_states.size();
    const std::uint64_t count = page_count(total, p.offset, p.limit);
    Json results = Json::array();
    for (std::uint64_t i = 0; i < count; ++i) {
      results.push_back(entity_summary(util::state_json(area_states[p.offset + i]), 100, "area_listing", p.include_attributes));
    }
    Json by_domain = group_results_by_domain(&results);
    out["area_filter"] = area_filter;
    out["area_names"] = std::move(area_names);
    out["total_matches"] = total;
    out["results"] = std::move(results);
    out["by_domain"] = std::move(by_domain);
    out["search_type"] = "area_only";
    merge_object_fields(out, search_paging_fields(total, p.offset, p.limit, count));
    return success_response(std::move(out));
  }

  // Ranks only the area's states, so ranked_hits below must index area_states too.
  const util::FuzzyRanking page =
      util::rank_entities(area_states, p.query, fuzzy_threshold, p.limit, p.offset);
  out["query"] = p.query;
  out["area_filter"] = area_filter;
  out["area_names"] = std::move(area_names);
  // Every hit is marked "area_filtered", whatever match type the ranking gave it.
  out["results"] = summaries_of(ranked_hits(area_states, page), "area_filtered", p.include_attributes);
  out["search_type"] = "area_filtered_query";
  merge_object_fields(out, search_paging_fields(page.total, p.offset, p.limit, page.page.size()));
  // With a query, by_domain is added only when group_by_domain asks for it.
  if (p.group_by_domain) out["by_domain"] = group_results_by_domain(member(out, "results"));
  return success_response(std::move(out));
}

// ---- ha_get_state ------------------------------------------------------------------------------

namespace {

// The cap is checked on the ids as given, before repeats are removed, so 101 copies of one id are
// refused.
constexpr std::size_t kMaxStateIds = 100;

// The requested ids: a text split at commas and trimmed, or the texts of an array unchanged.
std::vector<std::string> requested_ids(const Json& value) {
  std::vector<std::string> ids;
  // A text is cut at every comma and each piece trimmed; empty pieces are dropped. " light.a,
  // ,light.b," gives "light.a" and "light.b".
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    std::size_t start = 0;
    // The test is <=, so the piece after the last comma is read too; start then passes the end and
    // the loop stops.
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      const std::string_view piece = util::trim_white_space(std::string_view(text).substr(start, comma - start));
      if (!piece.empty()) ids.emplace_back(piece);
      start = comma + 1;
    }
  } else if (value.is_array()) {
    // Array elements that are not strings are skipped; strings are kept untrimmed. Any other JSON
    // type gives no ids.
    for (const auto& element : value) {
      if (element.is_string()) ids.push_back(element.get<std::string>());
    }
  }
  return ids;
}

std::vector<std::string> without_repeats(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    // Keeps the first occurrence of each id, in the order given.
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// The code of one failed fetch in a batch, decided from the status kept on the error.
const char* batch_error_code(const vexa::Error& error) {
  // Not found is tested before an auth failure; anything else is an internal error.
  if (util::is_not_found(error)) return "ENTITY_NOT_FOUND";
  if (util::is_auth_failure(error)) return "AUTH_INVALID_TOKEN";
  return "INTERNAL_ERROR";
}

// Only a not-found error becomes a tool error with a suggestion; every other failure goes back
// unchanged.
vexa::Result<Json> single_state(const RestClient& rest, const std::string& id) {
  auto state = rest.get_state(id);
  if (!state) {
    if (util::is_not_found(state.error())) {
      return error_with_suggestion(ToolErrorCode::ENTITY_NOT_FOUND, "Entity '" + id + "' not found",
                                   "Use ha_search_entities to find the correct entity ID");
    }
    return std::unexpected(state.error());
  }
  Json value = std::move(*state);
  // The success flag is added only when the state is an object.
  if (value.is_object()) value["success"] = true;
  return util::add_timezone_metadata(rest, std::move(value));
}

// completed stays false only when the fetch threw; result starts as a successful null and is
// replaced by the fetch.
struct StateFetch {
  bool completed = false;
  std::string failure;  // why the task ended without a result
  vexa::Result<Json> result = Json(nullptr);
};

Json batch_states(const RestClient& rest, const std::vector<std::string>& ids) {
  // All requests in flight at once (at most 100); outcomes read in request order.
  std::vector<StateFetch> fetched = run_concurrently(ids.size(), ids.size(), [&](std::size_t i) {
    StateFetch f;
    try {
      // Each task works on its own copy of the client instead of the shared one.
      RestClient client = rest;
      f.result = client.get_state(ids[i]);
      f.completed = true;
    } catch (const std::exception& e) {
      f.failure = e.what();
    }
    return f;
  });
  Json states = Json::object();
  Json errors = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    StateFetch& f = fetched[i];
    // A thrown exception leaves no id to report, so entity_id is null and the exception text is
    // the message.
    if (!f.completed) {
      errors.push_back({{"entity_id", nullptr}, {"error", {{"code", "INTERNAL_ERROR"}, {"message", f.failure}}}});
    } else if (f.result) {
      // States are keyed by entity id; repeats were removed before, so no entry overwrites
      // another.
      states[ids[i]] = std::move(*f.result);
    } else {
      errors.push_back({{"entity_id", ids[i]},
                        {"error",
                         {{"code", batch_error_code(f.result.error())},
                          {"message", f.result.error().message},
                          {"suggestions", {"Verify the entity_id is correct", "Use ha_search_entities() to find valid entity IDs"}}}}});
    }
  }
  Json out = Json::object();
  const std::size_t count = states.size();
  // Success needs at least one state read. With three ids and one not found: count 2, error_count
  // 1 and partial true.
  out["success"] = count > 0;
  out["states"] = std::move(states);
  out["count"] = count;
  if (!errors.empty()) {
    out["error_count"] = errors.size();
    out["errors"] = std::move(errors);
    out["suggestions"] = {"Use ha_search_entities() to find correct entity IDs"};
    if (count > 0) out["partial"] = true;
  }
  // Timezone metadata is added even when every fetch failed.
  return util::add_timezone_metadata(rest, std::move(out));
}

}  // namespace

vexa::Result<Json> get_state(const RestClient& rest, const params::GetStateParams& p) {
  const std::vector<std::string> requested = requested_ids(p.entity_id);
  if (requested.size() > kMaxStateIds) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                                 "Too many entity IDs: " + std::to_string(requested.size()) + " exceeds maximum of " +
                                     std::to_string(kMaxStateIds),
                                 "Batch into smaller groups of 100 or fewer entity IDs");
  }
  // Repeats are removed after the size check and before the empty check.
  const std::vector<std::string> ids = without_repeats(requested);
  if (ids.empty()) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                                 "entity_id must be a non-empty string or list of entity ID strings",
                                 "Provide one or more entity IDs separated by commas or as a JSON array");
  }
  // One id returns that entity's state object itself, not the batch shape with states and errors.
  if (ids.size() == 1) return single_state(rest, ids.front());
  return batch_states(rest, ids);
}
// ---- ha_deep_search ----------------------------------------------------------------------------

namespace {

using ConfigMap = std::unordered_map<std::string, Json>;

// How a bulk list element is keyed; none when it is not stored.
using KeyOf = std::function<std::optional<std::string>(const Json&)>;

// What the requests for one kind's configurations came to. A refusal that only says "nothing here"
// (HTTP 404, not_found, an unknown list command) is an answer like any other; the kind is unreadable
// when requests were made and none was answered.
struct Reads {
  // answered turns true on the first result that is a success, a not-found or an unknown command.
  bool answered = false;
  std::optional<vexa::Error> failure;  // the first one

  void note(const vexa::Result<Json>& outcome) {
    // A not-found or an unknown list command means "nothing here", not a failure to read.
    if (outcome || util::is_not_found(outcome.error()) || outcome.error().remote_code == "unknown_command") {
      answered = true;
    } else if (!failure) {
      failure = outcome.error();
    }
  }
  // False when no request was made at all, since then there is no failure either.
  bool unreadable() const { return !answered && failure.has_value(); }
};

void store_list(const vexa::Result<Json>& answer, const KeyOf& key_of, ConfigMap& configs) {
  // A failed answer or one that is not an array stores nothing.
  if (!answer || !answer->is_array()) return;
  for (const auto& element : *answer) {
    // Elements without a key are skipped; a later element with the same key replaces the earlier
    // one.
    if (auto key = key_of(element)) configs[*key] = element;
  }
}

struct ConfigSource {
  const char* bulk_path;
  // Tried in order, and only while nothing has been stored.
  const char* ws_commands[2];
  KeyOf key_of;
};

// Configurations in bulk: one REST request, then up to two WebSocket list commands, each within its
// time limit (connecting included); stops at the first source that stores something. The REST
// request runs on a thread of its own that ends by itself when it is late; each of its attempts is
// bounded by the same limit, so that it does not linger.
ConfigMap fetch_configs_in_bulk(const RestClient& rest, const WsPool& ws, const ConfigSource& source,
                                const DeepSearchTiming& timing, Reads& reads) {
  ConfigMap configs;
  // The client and path are captured by value because the call may outlast this function.
  auto bulk = util::call_within(timing.bulk_rest, [client = rest, path = std::string(source.bulk_path),
                                                   limit = timing.bulk_rest] { return client.get(path, {}, limit); });
  // A late call gives no value; it becomes a Timeout error so that reads records it as a failure.
  const vexa::Result<Json> answer =
      bulk ? std::move(*bulk)
           : vexa::fail("GET " + std::string(source.bulk_path) + " timed out after " +
                            std::to_string(timing.bulk_rest.count()) + " ms",
                        vexa::ErrorKind::Timeout);
  reads.note(answer);
  store_list(answer, source.key_of, configs);
  for (const char* command : source.ws_commands) {
    // An empty or unkeyed bulk answer still counts as read, yet the WebSocket commands are tried
    // after it.
    if (!configs.empty()) break;
    // Each list command gets its own deadline, counted from when it is sent.
    WsPool list = ws.until(WsPool::Clock::now() + timing.ws_list);
    auto listed = list.command(ha::bare(command));
    reads.note(listed);
    store_list(listed, source.key_of, configs);
  }
  return configs;
}

// Configurations read one entity at a time, when none came in bulk. Home Assistant answers the
// WebSocket commands `automation/config` and `script/config` from what it holds loaded, so they are
// sent first, many in flight at once on pooled connections. Its REST path per identifier re-reads and
// parses the whole YAML file for every request (a tenth of a second and more each in a large home),
// so it only serves a Home Assistant that does not know those commands. Both share the kind's time
// budget; what the budget leaves unread is counted, so that the answer can say it is partial.
struct OneByOneSource {
  std::string_view prefix;  // "automation." or "script."
  ha::Command (*ws_command)(std::string_view entity_id);
  // The identifier REST reads a state's configuration by; none when it has none.
  std::optional<std::string> (*rest_id)(const StateRecord& state);
  vexa::Result<Json> (RestClient::*rest_read)(std::string_view id) const;
  std::chrono::milliseconds budget;
};

struct OneByOneReads {
  ConfigMap by_entity;      // the configurations read, by entity id
  std::size_t not_read = 0;  // configurations sought and not read: the budget ran out or the read failed
};

// How many configuration commands are in flight at once, each on a pooled connection of its own.
constexpr std::size_t kConfigCommandsInFlight = 8;
// REST requests per batch, and so in flight at once.
constexpr std::size_t kRestBatch = 10;

enum class ReadOutcome { Read, Absent, Unread };

constexpr std::string_view kScriptPrefix = "script.";

// What one read came to: a configuration, nothing there to read (Home Assistant has no such item),
// or nothing learnt (failed, late, or not sent).
ReadOutcome outcome_of(const vexa::Result<Json>& read) {
  if (read) return ReadOutcome::Read;
  return util::is_not_found(read.error()) ? ReadOutcome::Absent : ReadOutcome::Unread;
}

bool is_unknown_command(const vexa::Error& error) { return error.remote_code == "unknown_command"; }

OneByOneReads fetch_configs_one_by_one(const RestClient& rest, const WsPool& ws, const util::Clock& clock,
                                       const util::StateList& states, const OneByOneSource& source, Reads& reads) {
  // The budget is measured from here, so time spent over the WebSocket counts against the REST
  // batches too.
  const auto start = clock.now();
  std::vector<const StateRecord*> targets;
  for (const auto& state : states) {
    if (state.entity_id.starts_with(source.prefix)) targets.push_back(&state);
  }
  OneByOneReads out;
  // Every target starts as Unread; only a read or a not-found answer changes that.
  std::vector<ReadOutcome> outcomes(targets.size(), ReadOutcome::Unread);

  // Over the WebSocket, every command bounded by the budget. Once Home Assistant answers that it does
  // not know the command, the rest are not sent.
  WsPool within = ws.until(WsPool::Clock::now() + source.budget);
  std::atomic<bool> unknown{false};
  auto answers = run_concurrently(targets.size(), kConfigCommandsInFlight,
                                  [&](std::size_t i) -> std::optional<vexa::Result<Json>> {
    // Commands already in flight when unknown is set still finish; only those not yet started are
    // skipped.
    if (unknown.load()) return std::nullopt;
    auto answer = within.command(source.ws_command(targets[i]->entity_id));
    if (!answer && is_unknown_command(answer.error())) unknown.store(true);
    return answer;
  });
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Unsent commands and unknown-command answers stay Unread and out of reads, so the REST route
    // can still try them.
    if (!answers[i] || (!*answers[i] && is_unknown_command(answers[i]->error()))) continue;
    const vexa::Result<Json>& answer = *answers[i];
    reads.note(answer);
    // A not-found here is Absent and is not asked again over REST.
    outcomes[i] = outcome_of(answer);
    if (!answer) continue;
    // {"config": {...}}; an automation whose configuration Home Assistant refused holds none.
    if (const Json* config = member(*answer, "config"); config && config->is_object()) {
      out.by_entity[std::string(targets[i]->entity_id)] = *config;
    }
  }

  // Over REST, for what the WebSocket left unread, ten at a time while the budget lasts.
  std::vector<std::pair<std::size_t, std::string>> pending;  // target and its identifier
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (outcomes[i] != ReadOutcome::Unread) continue;
    // A target with no REST identifier stays Unread and is counted in not_read.
    if (auto id = source.rest_id(*targets[i])) pending.emplace_back(i, std::move(*id));
  }
  for (std::size_t first = 0; first < pending.size(); first += kRestBatch) {
    // The budget is checked only before each batch, so a batch that starts just in time runs to
    // its end.
    if (clock.now() - start > source.budget) break;
    const std::size_t n = std::min(kRestBatch, pending.size() - first);
    auto results = run_concurrently(
        n, kRestBatch, [&](std::size_t k) { return (rest.*source.rest_read)(pending[first + k].second); });
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = pending[first + k].first;
      reads.note(results[k]);
      outcomes[i] = outcome_of(results[k]);
      // The REST answer is stored whole, as the configuration.
      if (results[k]) out.by_entity[std::string(targets[i]->entity_id)] = std::move(*results[k]);
    }
  }
  // With 20 automations, 15 read over the WebSocket, 3 not found and 2 failed before the budget
  // ran out, not_read is 2.
  out.not_read = static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), ReadOutcome::Unread));
  return out;
}

// kind indexes kKindKeys and the four result groups built in deep_search.
struct Match {
  int kind;  // 0 automations, 1 scripts, 2 helpers, 3 dashboards
  Json result;
  std::uint32_t score;
};

constexpr const char* kKindKeys[] = {"automations", "scripts", "helpers", "dashboards"};

// Only the helpers scored from their states alone go without match_in_config, since they have no
// configuration.
void add_scores(Json& result, const TextMatchScore& s, bool with_config_flag) {
  result["score"] = s.score;
  result["match_in_name"] = s.match_in_name;
  if (with_config_flag) result["match_in_config"] = s.match_in_config;
}

// Holds references to the caller's client, pool, parameters, timing and clock, which must outlive
// it; the states are its own. Each search_ method adds to matches and to its kind's Reads.
struct DeepSearch {
  const RestClient& rest;
  const WsPool& ws;
  const params::DeepSearchParams& p;
  const DeepSearchTiming& timing;
  const util::Clock& clock;
  std::string query;  // lower-cased
  std::uint32_t threshold;
  util::StateList states;
  std::vector<Match> matches;
  Reads automation_reads, script_reads, helper_reads, dashboard_reads;
  // Configurations sought one by one and not read (scored by entity id and name only).
  std::size_t automations_not_read = 0;
  std::size_t scripts_not_read = 0;

  // threshold is 100 with exact_match, otherwise the configured fuzzy threshold.
  bool matches_threshold(std::uint32_t score) const { return score >= threshold; }

  void search_automations() {
    // Bulk automation configurations are keyed by their "id" and found through the state's id
    // attribute.
    ConfigSource source{"/api/config/automation/config",
                        {ha::commands::kAutomationConfigLists[0], ha::commands::kAutomationConfigLists[1]},
                        [](const Json& e) -> std::optional<std::string> {
                          const Json* id = member(e, "id");
                          if (id && id->is_string()) return id->get<std::string>();
                          return std::nullopt;
                        }};
    const ConfigMap bulk = fetch_configs_in_bulk(rest, ws, source, timing, automation_reads);
    if (!bulk.empty()) {
      // Automations missing from the bulk answer are scored with an empty configuration; no
      // per-entity reads follow a bulk answer.
      score_configured(0, "automation.", [&](const StateRecord& state) { return find(bulk, state.attribute_id); });
      return;
    }
    const OneByOneSource one{"automation.", &ha::commands::automation_config,
                             [](const StateRecord& state) -> std::optional<std::string> {
                               if (!state.has_attribute_id) return std::nullopt;
                               return std::string(state.attribute_id);
                             },
                             &RestClient::get_automation_config, timing.automation_budget};
    OneByOneReads read = fetch_configs_one_by_one(rest, ws, clock, states, one, automation_reads);
    automations_not_read = read.not_read;
    // Configurations read one by one are keyed by entity id, not by the id attribute.
    score_configured(0, "automation.", [&](const StateRecord& state) { return find(read.by_entity, state.entity_id); });
  }

  static const Json* find(const ConfigMap& configs, std::string_view key) {
    // The map is keyed by std::string, so each lookup builds one from the view.
    auto it = configs.find(std::string(key));
    return it != configs.end() ? &it->second : nullptr;
  }

  // Scores every state of the domain against its configuration (an empty one when none was read) and
  // keeps the matches. `config_of` finds a state's configuration; with `key_member` the answer also
  // shows the state's object id under that name, after the friendly name.
  template <class ConfigOf>
  void score_configured(int group, std::string_view prefix, const ConfigOf& config_of, const char* key_member = nullptr) {
    // An entity whose configuration was not read can still match by its entity id and name.
    const Json empty = Json::object();
    for (const auto& state : states) {
      const std::string_view entity_id = state.entity_id;
      if (!entity_id.starts_with(prefix)) continue;
      const std::string_view name = state.friendly_name;
      const Json* found = config_of(state);
      const Json& config = found ? *found : empty;
      const TextMatchScore s = score_text_match(entity_id, name, config, query, p.exact_match);
      if (!matches_threshold(s.score)) continue;
      Json result = Json::object();
      result["entity_id"] = entity_id;
      result["friendly_name"] = name;
      // For "script.morning", key_member "script_id" receives "morning".
      if (key_member) result[key_member] = entity_id.substr(prefix.size());
      add_scores(result, s, true);
      if (p.include_config) result["config"] = config;
      matches.push_back({group, std::move(result), s.score});
    }
  }

  void search_scripts() {
    ConfigSource source{"/api/config/script/config",
                        {ha::commands::kScriptConfigLists[0], ha::commands::kScriptConfigLists[1]},
                        [](const Json& e) -> std::optional<std::string> {
                          // The key is the "id" text, or else the alias lowered with spaces made
                          // underscores: "Morning Lights" gives "morning_lights", matched against
                          // the entity id after "script.".
                          std::string key;
                          if (const Json* id = member(e, "id"); id && id->is_string()) {
                            key = id->get<std::string>();
                          } else if (const Json* alias = member(e, "alias"); alias && alias->is_string()) {
                            key = util::to_lower(alias->get<std::string>());
                            std::replace(key.begin(), key.end(), ' ', '_');
                          }
                          // An element with neither an id nor an alias is not stored.
                          if (key.empty()) return std::nullopt;
                          return key;
                        }};
    const ConfigMap bulk = fetch_configs_in_bulk(rest, ws, source, timing, script_reads);
    if (!bulk.empty()) {
      score_configured(
          1, kScriptPrefix,
          [&](const StateRecord& state) { return find(bulk, state.entity_id.substr(kScriptPrefix.size())); },
          "script_id");
      return;
    }
    const OneByOneSource one{kScriptPrefix, &ha::commands::script_config,
                             [](const StateRecord& state) -> std::optional<std::string> {
                               // Every script has a REST identifier: its entity id after
                               // "script.".
                               return std::string(state.entity_id.substr(kScriptPrefix.size()));
                             },
                             &RestClient::get_script_config, timing.script_budget};
    OneByOneReads read = fetch_configs_one_by_one(rest, ws, clock, states, one, script_reads);
    // Only the one-by-one route can leave scripts unread; the bulk route leaves scripts_not_read
    // at 0.
    scripts_not_read = read.not_read;
    score_configured(
        1, kScriptPrefix, [&](const StateRecord& state) { return find(read.by_entity, state.entity_id); }, "script_id");
  }

  void search_helpers() {
    static constexpr const char* kListTypes[] = {"input_boolean", "input_number", "input_select",
                                                 "input_text",    "input_datetime", "input_button"};
    // One deadline bounds all six lists together.
    WsPool within = ws.until(WsPool::Clock::now() + timing.helper_lists);
    std::vector<vexa::Result<Json>> lists = run_concurrently(6, 6, [&](std::size_t i) {
      return within.command(ha::commands::helper_list(kListTypes[i]));
    });
    for (std::size_t t = 0; t < 6; ++t) {
      // Every list outcome is noted before it is checked, so a failed list still counts toward
      // unreadable.
      helper_reads.note(lists[t]);
      if (!lists[t] || !lists[t]->is_array()) continue;
      for (const auto& element : *lists[t]) {
        const Json* id = member(element, "id");
        // The identifier is "id" when that is text, else "entity_id". One without a '.' gets its
        // list type in front: "guest_mode" from input_boolean becomes "input_boolean.guest_mode".
        const std::string identifier(id && id->is_string() ? text_member(element, "id") : text_member(element, "entity_id"));
        const std::string_view name = text_member(element, "name");
        const std::string entity_id =
            identifier.find('.') != std::string::npos ? identifier : std::string(kListTypes[t]) + "." + identifier;
        const TextMatchScore s = score_text_match(entity_id, name, element, query, p.exact_match);
        if (!matches_threshold(s.score)) continue;
        Json result = Json::object();
        result["entity_id"] = entity_id;
        result["friendly_name"] = name;
        result["helper_type"] = kListTypes[t];
        add_scores(result, s, true);
        if (p.include_config) result["config"] = element;
        matches.push_back({2, std::move(result), s.score});
      }
    }
    // Timers, counters and schedules come from the states alone and are scored against an empty
    // configuration.
    for (const auto& state : states) {
      const std::string_view entity_id = state.entity_id;
      if (!entity_id.starts_with("timer.") && !entity_id.starts_with("counter.") && !entity_id.starts_with("schedule.")) {
        continue;
      }
      const std::string_view name = state.friendly_name;
      const TextMatchScore s = score_text_match(entity_id, name, Json::object(), query, p.exact_match);
      if (!matches_threshold(s.score)) continue;
      Json result = Json::object();
      result["entity_id"] = entity_id;
      result["friendly_name"] = name;
      result["helper_type"] = util::domain_of(entity_id);
      add_scores(result, s, false);
      matches.push_back({2, std::move(result), s.score});
    }
  }

  // A null url_path asks for the default dashboard's configuration. A failed read is noted and
  // scores nothing.
  void score_dashboard(WsPool& within, const std::optional<std::string>& url_path, std::string_view url,
                       std::string_view title) {
    auto config = within.command(ha::commands::dashboard_config(url_path));
    dashboard_reads.note(config);
    if (!config) return;
    const std::uint32_t score = score_config_content(*config, query, p.exact_match);
    if (!matches_threshold(score)) return;
    // Dashboard matches carry the url, title and score only, with no entity id.
    matches.push_back({3, Json{{"dashboard_url", url}, {"dashboard_title", title}, {"score", score}}, score});
  }

  void search_dashboards() {
    bool default_seen = false;
    // The list and every configuration read share one deadline.
    WsPool within = ws.until(WsPool::Clock::now() + timing.dashboards);
    auto listed = within.command(ha::commands::dashboards_list());
    dashboard_reads.note(listed);
    if (listed && listed->is_array()) {
      for (const auto& entry : *listed) {
        // An entry without url_path is treated as "lovelace", which counts as the default, as does
        // "default".
        const std::string url = text_member_or(entry, "url_path", "lovelace");
        const bool is_default = url == "default" || url == "lovelace";
        default_seen = default_seen || is_default;
        const std::string title(text_member(entry, "title"));
        score_dashboard(within, is_default ? std::nullopt : std::optional<std::string>(url), url, title);
      }
    }
    // When no listed entry was the default, the default dashboard is scored too, under "lovelace"
    // and titled "Default".
    if (!default_seen) score_dashboard(within, std::nullopt, "lovelace", "Default");
  }
};

// A search that could not read every configuration it sought says so: how many of each kind were
// matched by entity id and name alone, so that "no match" is not taken for the whole truth.
void add_not_searched(Json& data, std::size_t automations, std::size_t scripts) {
  // Nothing is added when every sought configuration was read.
  if (automations == 0 && scripts == 0) return;
  std::vector<std::string> parts;
  // With 1 automation and 3 scripts unread, the warning names "1 automation and 3 scripts".
  if (automations > 0) parts.push_back(fmt::format("{} automation{}", automations, automations == 1 ? "" : "s"));
  if (scripts > 0) parts.push_back(fmt::format("{} script{}", scripts, scripts == 1 ? "" : "s"));
  data["partial"] = true;
  data["configurations_not_searched"] = Json{{"automations", automations}, {"scripts", scripts}};
  data["warning"] = fmt::format(
      "Search incomplete: the configurations of {} could not be read in time or at all; those were matched by "
      "entity id and name only, so more of them may hold the query.",
      fmt::join(parts, " and "));
}

std::vector<std::string> normalised_search_types(const std::optional<std::vector<std::string>>& given) {
  // Dashboards are searched only when asked for; without search_types the default is automations,
  // scripts and helpers.
  std::vector<std::string> types = given ? *given : std::vector<std::string>{"automation", "script", "helper"};
  // Plural names become singular; any other text is kept as given, matches no kind and is still
  // echoed in search_types.
  for (auto& t : types) {
    if (t == "automations") {
      t = "automation";
    } else if (t == "scripts") {
      t = "script";
    } else if (t == "helpers") {
      t = "helper";
    } else if (t == "dashboards") {
      t = "dashboard";
    }
  }
  return types;
}

}  // namespace

vexa::Result<Json> deep_search(const RestClient& rest, const WsPool& ws, const HaConfig& config,
                               const params::DeepSearchParams& p, const DeepSearchTiming& timing,
                               const util::Clock& clock) {
  const std::vector<std::string> types = normalised_search_types(p.search_types);
  auto wanted = [&](std::string_view kind) { return std::find(types.begin(), types.end(), kind) != types.end(); };

  // Without the entity states nothing can be searched: "no matches" would be a false answer.
  auto states = rest.get_state_list();
  // A missing state list stops the whole search with an error instead of an empty answer.
  if (!states) {
    return std::unexpected(states.error().prefixed("Cannot run the deep search, the entity states are unavailable: "));
  }
  DeepSearch search{rest, ws, p, timing, clock, util::to_lower(p.query),
                    p.exact_match ? 100u : config.fuzzy_threshold, std::move(*states), {}, {}, {}, {}, {}};
  // Each searched kind's Reads, in the order automation, script, helper, dashboard; a failure is
  // reported from the first one.
  std::vector<const Reads*> searched;
  if (wanted("automation")) {
    search.search_automations();
    searched.push_back(&search.automation_reads);
  }
  if (wanted("script")) {
    search.search_scripts();
    searched.push_back(&search.script_reads);
  }
  if (wanted("helper")) {
    search.search_helpers();
    searched.push_back(&search.helper_reads);
  }
  if (wanted("dashboard")) {
    search.search_dashboards();
    searched.push_back(&search.dashboard_reads);
  }
  // Nothing could be read of any kind searched: say so rather than answer what the names alone give.
  if (!searched.empty() && std::all_of(searched.begin(), searched.end(), [](const Reads* r) { return r->unreadable(); })) {
    return std::unexpected(
        searched.front()->failure->prefixed("Deep search failed, no configuration could be read from Home Assistant: "));
  }

  std::vector<Match>& matches = search.matches;
  // All kinds are sorted and paged together, so one page can hold several kinds. With 4
  // automations and 8 helpers matching and limit 10, the top 10 by score are split among the
  // groups and total_matches is 12.
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.score > b.score; });
  const std::uint64_t count = page_count(matches.size(), p.offset, p.limit);
  Json groups[4] = {Json::array(), Json::array(), Json::array(), Json::array()};
  for (std::uint64_t i = 0; i < count; ++i) {
    Match& m = matches[p.offset + i];
    // The result is moved out of matches, which is not read again.
    groups[m.kind].push_back(std::move(m.result));
  }
  Json data = Json::object();
  data["query"] = p.query;
  data["search_types"] = types;
  for (int k = 0; k < 4; ++k) data[kKindKeys[k]] = std::move(groups[k]);
  merge_object_fields(data, search_paging_fields(matches.size(), p.offset, p.limit, count));
  // The partial warning is added after paging and applies to the whole search, not only this page.
  add_not_searched(data, search.automations_not_read, search.scripts_not_read);
  return success_response(std::move(data));
}

}  // namespace domobridge::tools::search

// ---- Tool bodies -------------------------------------------------------------------------------

namespace domobridge::tools {

BodyResult run_ha_search_entities(const ToolHandles& h, params::SearchEntitiesParams&& p) {
  return search::search_entities(h.rest, h.ws, h.config, p);
}

BodyResult run_ha_get_state(const ToolHandles& h, params::GetStateParams&& p) { return search::get_state(h.rest, p); }

BodyResult run_ha_deep_search(const ToolHandles& h, params::DeepSearchParams&& p) {
  // Runs with default-constructed timing and the handles' clock.
  return search::deep_search(h.rest, h.ws, h.config, p, {}, h.clock);
}

}  // namespace domobridge::tools
