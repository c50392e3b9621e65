/*
 * Implements the bodies of four Home Assistant read tools: entity search, state lookup,
 * installation overview, and deep search through automation, script, helper and dashboard
 * configurations. Each reads entity states over the REST client and registries or configurations
 * as WebSocket commands, often issuing several requests together through run_concurrently, and
 * treats most failed or malformed sources as empty. A failed states request ends entity search and
 * the overview with an error, while deep search carries on with no states. Results are shaped with
 * entity_summary, paged by page_count and search_paging_fields, and wrapped by success_response or
 * error_with_suggestion. The run_ha_* functions at the end turn a body into an MCP outcome.
 */
#include "tools/search.hpp"

#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "server.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/response.hpp"
#include "tools/search_scoring.hpp"
#include "util/fuzzy_search.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::search {

namespace {

// ---- Lenient reading of Home Assistant data ----------------------------------------------------

using util::as_list;
using util::copy_member;
using util::member;
using util::text_member;

// Everything before the first '.', or the whole text when there is none: "timer.tea" gives
// "timer".
std::string_view domain_of(std::string_view entity_id) { return entity_id.substr(0, entity_id.find('.')); }

// Whitespace-only text counts as blank, so a query of spaces is handled like an empty one.
bool is_blank(std::string_view text) { return util::trim_white_space(text).empty(); }

// An entity belongs to a domain when its id text starts with the domain and a '.'.
bool in_domain(const Json& state, std::string_view domain) {
  const std::string_view id = text_member(state, "entity_id");
  // The length check rules out an id equal to the domain itself, and the '.' check stops "light"
  // from matching "lightning.x".
  return id.size() > domain.size() && id.starts_with(domain) && id[domain.size()] == '.';
}

// Entries on one page: 25 matches, offset 20 and limit 10 give min(10, 5) = 5; an offset at or
// past the end, or a zero limit, gives 0.
std::uint64_t page_count(std::uint64_t total, std::uint64_t offset, std::uint64_t limit) {
  if (limit == 0 || offset >= total) return 0;
  return std::min(limit, total - offset);
}

// The value of a request, or `fallback` when it failed.
Json value_or(vexa::Result<Json>&& result, Json fallback) {
  return result ? std::move(*result) : std::move(fallback);
}

}  // namespace

// ---- ha_search_entities ------------------------------------------------------------------------

Json group_results_by_domain(const Json* results) {
  Json groups = Json::object();
  // Null or non-array input yields an empty object, not an error.
  if (!results || !results->is_array()) return groups;
  for (const auto& hit : *results) {
    const Json* domain = member(hit, "domain");
    // Hits whose domain is missing or not text are grouped under "unknown".
    const std::string key = domain && domain->is_string() ? domain->get<std::string>() : "unknown";
    Json& group = groups[key];
    // operator[] on an absent key creates null, which is turned into an array before the first
    // push.
    if (group.is_null()) group = Json::array();
    group.push_back(hit);
  }
  return groups;
}

Json search_paging_fields(std::uint64_t total, std::uint64_t offset, std::uint64_t limit, std::uint64_t count) {
  // util::pagination_metadata computes the paging members; only its total_count is renamed, to
  // total_matches, and the rest are copied under their own names.
  const Json meta = util::pagination_metadata(total, offset, limit, count);
  Json out = Json::object();
  out["total_matches"] = copy_member(meta, "total_count");
  for (const char* key : {"offset", "limit", "count", "has_more", "next_offset"}) out[key] = copy_member(meta, key);
  return out;
}

void merge_object_fields(Json& target, const Json& source) {
  // Source values overwrite target members of the same key; when either side is not an object
  // nothing changes.
  if (!target.is_object() || !source.is_object()) return;
  for (const auto& [key, value] : source.items()) target[key] = value;
}

Json exact_search_entities(const Json& states, std::string_view query, std::uint64_t limit, std::uint64_t offset,
                           bool include_attributes) {
  // Matching is case-insensitive: the query, the entity id and the friendly name are all
  // lower-cased before comparing.
  const std::string q = util::to_lower(query);
  // Hits point into states, so states must outlive the loop that builds the summaries.
  struct Hit {
    const Json* state;
    std::uint32_t score;
  };
  std::vector<Hit> hits;
  for (const auto& state : as_list(states)) {
    const std::string id = util::to_lower(text_member(state, "entity_id"));
    const Json* attributes = member(state, "attributes");
    const std::string name = util::to_lower(attributes ? text_member(*attributes, "friendly_name") : std::string_view());
    // A whole match of the id or the friendly name scores 100, a substring of either scores 80,
    // and anything else is left out.
    if (q == id || q == name) {
      hits.push_back({&state, 100});
    } else if (id.find(q) != std::string::npos || name.find(q) != std::string::npos) {
      hits.push_back({&state, 80});
    }
  }
  // The stable sort puts the 100s first while keeping each score group in the order of the state
  // list.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
  const std::uint64_t count = page_count(hits.size(), offset, limit);
  Json results = Json::array();
  for (std::uint64_t i = 0; i < count; ++i) {
    // page_count keeps offset + i below hits.size(), so this index stays in range.
    const Hit& hit = hits[offset + i];
    results.push_back(entity_summary(*hit.state, hit.score, "exact_match", include_attributes));
  }
  Json out = Json::object();
  out["query"] = query;
  out["results"] = std::move(results);
  // The paging fields receive hits.size() as the total, so they describe all hits, not just the
  // page.
  merge_object_fields(out, search_paging_fields(hits.size(), offset, limit, count));
  return out;
}

namespace {

Json states_of_domain(const Json& states, const std::optional<std::string>& domain) {
  // Without a domain filter, every state is kept as a copy.
  if (!domain) return states;
  Json kept = Json::array();
  for (const auto& state : states) {
    if (in_domain(state, *domain)) kept.push_back(state);
  }
  return kept;
}

// The summaries of a fuzzy page; the summary recomputes friendly name and domain from the hit.
Json summaries_of(const std::vector<Json>& hits, const char* match_type, bool include_attributes) {
  Json results = Json::array();
  for (const auto& hit : hits) {
    // Only the three members that entity_summary reads are carried over into a fresh state object.
    const Json state = {{"entity_id", copy_member(hit, "entity_id")},
                        {"state", copy_member(hit, "state")},
                        {"attributes", copy_member(hit, "attributes")}};
    const Json* score = member(hit, "score");
    // A missing or non-unsigned score becomes 0.
    const auto value = score && score->is_number_unsigned() ? score->get<std::uint32_t>() : 0u;
    // A null match_type keeps each hit's own match_type; a given one overrides it for every hit.
    const std::string type = match_type ? std::string(match_type) : std::string(text_member(hit, "match_type"));
    results.push_back(entity_summary(state, value, type, include_attributes));
  }
  return results;
}

Json domain_listing(const params::SearchEntitiesParams& p, const Json& fetched) {
  // Called only when domain_filter is set, which search_entities checks before calling.
  const std::string& domain = *p.domain_filter;
  std::vector<const Json*> matching;
  for (const auto& state : as_list(fetched)) {
    if (in_domain(state, domain)) matching.push_back(&state);
  }
  // Paging applies to the entities of the domain, not to all states.
  const std::uint64_t count = page_count(matching.size(), p.offset, p.limit);
  Json results = Json::array();
  for (std::uint64_t i = 0; i < count; ++i) {
    const Json& state = *matching[p.offset + i];
    const std::string_view id = text_member(state, "entity_id");
    const Json* attributes = member(state, "attributes");
    const Json* name = attributes ? member(*attributes, "friendly_name") : nullptr;
    const Json* value = member(state, "state");
    // The hit is built by hand rather than with entity_summary, so it carries no attributes and
    // its domain is the filter text.
    Json hit = Json::object();
    hit["entity_id"] = id;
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
  // Grouping runs over the page just stored in out, so by_domain holds only the returned hits.
  if (p.group_by_domain) out["by_domain"] = group_results_by_domain(member(out, "results"));
  return success_response(std::move(out));
}

}  // namespace

vexa::Result<Json> search_entities(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                   const params::SearchEntitiesParams& p) {
  // An area filter hands the whole request to search_entities_in_area, which also handles the
  // query.
  if (p.area_filter) return search_entities_in_area(rest, ws, config, p);

  auto fetched = rest.get_states();
  // A failed states request is passed on unchanged as the call's error.
  if (!fetched) return std::unexpected(fetched.error());
  // An empty query with a domain filter lists that domain and skips searching, before the states
  // are checked to be an array.
  if (p.domain_filter && is_blank(p.query)) return domain_listing(p, *fetched);
  if (!fetched->is_array()) return error_with_suggestion(ToolErrorCode::INTERNAL_ERROR, "Failed to get entity states");
  // The domain filter is applied once here, so both exact and fuzzy search see only that domain.
  const Json states = states_of_domain(*fetched, p.domain_filter);

  Json data;
  if (p.exact_match) {
    data = exact_search_entities(states, p.query, p.limit, p.offset, p.include_attributes);
    // exact_search_entities never sets search_type, so this adds "exact_match".
    if (!data.contains("search_type")) data["search_type"] = "exact_match";
    data["success"] = true;
    if (p.domain_filter) data["domain_filter"] = *p.domain_filter;
    if (p.group_by_domain) data["by_domain"] = group_results_by_domain(member(data, "results"));
  } else {
    // fuzzy_search_entities returns one page of hits, and its total is what the paging fields
    // receive as the total.
    const util::FuzzyPage page =
        util::fuzzy_search_entities(states, p.query, config.fuzzy_threshold, p.limit, p.offset);
    // Suggestions are added when the page is empty or its first hit scores below 80; a hit without
    // a score reads as 0.
    const bool want_suggestions = page.hits.empty() || page.hits.front().value("score", 0u) < 80;
    data = Json::object();
    data["success"] = true;
    data["query"] = p.query;
    data["results"] = summaries_of(page.hits, nullptr, p.include_attributes);
    data["search_type"] = "fuzzy_search";
    merge_object_fields(data, search_paging_fields(page.total, p.offset, p.limit, page.hits.size()));
    if (p.domain_filter) data["domain_filter"] = *p.domain_filter;
    if (p.group_by_domain) data["by_domain"] = group_results_by_domain(member(data, "results"));
    // Suggestions are built from the domain-filtered states, not the full list.
    if (want_suggestions) data["suggestions"] = util::build_search_suggestions(states, p.query);
  }
  // add_timezone_metadata is applied to both the exact and the fuzzy answer, unlike the area and
  // domain listings.
  return util::add_timezone_metadata(rest, std::move(data));
}

vexa::Result<Json> search_entities_in_area(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                           const params::SearchEntitiesParams& p) {
  const std::string& area_filter = *p.area_filter;
  // The three registries, all requested at once; a failed or malformed one counts as empty.
  static constexpr const char* kRegistries[] = {"config/area_registry/list", "config/entity_registry/list",
                                                "config/device_registry/list"};
  // Each list is fetched through the WebSocket pool; value_or turns a failed command into an empty
  // array before as_list reads it.
  std::vector<Json> lists = run_concurrently(3, 3, [&](std::size_t i) {
    return value_or(ws.command(kRegistries[i], Json::object()), Json::array());
  });
  const Json& areas = as_list(lists[0]);
  const Json& entity_registry = as_list(lists[1]);
  const Json& device_registry = as_list(lists[2]);

  const std::string needle = util::to_lower(area_filter);
  std::unordered_set<std::string> matched_ids;
  Json area_names = Json::array();
  bool any_matched = false;
  for (const auto& area : areas) {
    const std::string id = util::to_lower(text_member(area, "area_id"));
    const std::string name = util::to_lower(text_member(area, "name"));
    // An area matches on an equal lower-cased id or name, or on a partial_ratio of at least 80
    // against the name, so several areas may match one filter.
    if (id == needle || name == needle || util::partial_ratio(needle, name) >= 80) {
      // any_matched is set even for an area without a text id, which then adds nothing to
      // matched_ids.
      any_matched = true;
      if (const Json* v = member(area, "area_id"); v && v->is_string()) matched_ids.insert(v->get<std::string>());
      if (const Json* v = member(area, "name"); v && v->is_string()) area_names.push_back(*v);
    }
  }
  // With no match, the answer is still a success, listing the names of all areas to choose from.
  if (!any_matched) {
    Json available = Json::array();
    for (const auto& area : areas) {
      if (const Json* v = member(area, "name"); v && v->is_string()) available.push_back(*v);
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

  std::unordered_map<std::string, std::string> device_areas;
  for (const auto& device : device_registry) {
    const Json* id = member(device, "id");
    const Json* area = member(device, "area_id");
    // Devices without a text id or a text area are left out, so their entities can only be placed
    // by their own area.
    if (id && id->is_string() && area && area->is_string()) device_areas[id->get<std::string>()] = area->get<std::string>();
  }
  std::unordered_map<std::string, std::string> entity_areas;
  for (const auto& entry : entity_registry) {
    const std::string key(text_member(entry, "entity_id"));
    const std::string_view own_area = text_member(entry, "area_id");
    // An entity's own area wins over its device's; an entity with neither is in no area.
    if (!own_area.empty()) {
      entity_areas[key] = own_area;
    } else if (const Json* device = member(entry, "device_id"); device && device->is_string()) {
      auto it = device_areas.find(device->get<std::string>());
      if (it != device_areas.end()) entity_areas[key] = it->second;
    }
  }

  // States are fetched only after the registries, and a failure here fails the call.
  auto fetched = rest.get_states();
  if (!fetched) return std::unexpected(fetched.error());
  Json area_states = Json::array();
  for (const auto& state : as_list(*fetched)) {
    const Json* id = member(state, "entity_id");
    if (!id || !id->is_string()) continue;
    auto it = entity_areas.find(id->get<std::string>());
    // A state is kept when its entity resolves to the id of a matched area; the order of the state
    // list is preserved.
    if (it != entity_areas.end() && matched_ids.count(it->second)) area_states.push_back(state);
  }

  Json out = Json::object();
  // With a blank query, every entity of the area is listed with score 100 and grouped by domain,
  // whatever group_by_domain says.
  if (is_blank(p.query)) {
    const std::uint64_t total = area_states.size();
    const std::uint64_t count = page_count(total, p.offset, p.limit);
    Json results = Json::array();
    for (std::uint64_t i = 0; i < count; ++i) {
      results.push_back(entity_summary(area_states[p.offset + i], 100, "area_listing", p.include_attributes));
    }
    Json by_domain = group_results_by_domain(&results);
    out["area_filter"] = area_filter;
    out["area_names"] = std::move(area_names);
    // total_matches is written here and then overwritten by the total_matches of the paging
    // fields.
    out["total_matches"] = total;
    out["results"] = std::move(results);
    out["by_domain"] = std::move(by_domain);
    out["search_type"] = "area_only";
    merge_object_fields(out, search_paging_fields(total, p.offset, p.limit, count));
    return success_response(std::move(out));
  }

  // Otherwise the query is fuzzy-matched only among the area's entities.
  const util::FuzzyPage page =
      util::fuzzy_search_entities(area_states, p.query, config.fuzzy_threshold, p.limit, p.offset);
  out["query"] = p.query;
  out["area_filter"] = area_filter;
  out["area_names"] = std::move(area_names);
  // Every hit is labelled area_filtered, whatever match type the fuzzy search gave it.
  out["results"] = summaries_of(page.hits, "area_filtered", p.include_attributes);
  out["search_type"] = "area_filtered_query";
  merge_object_fields(out, search_paging_fields(page.total, p.offset, p.limit, page.hits.size()));
  if (p.group_by_domain) out["by_domain"] = group_results_by_domain(member(out, "results"));
  return success_response(std::move(out));
}

// ---- ha_get_state ------------------------------------------------------------------------------

namespace {

// Cap on the number of ids in one get_state call, counted before repeats are removed.
constexpr std::size_t kMaxStateIds = 100;

// The requested ids: a text split at commas and trimmed, or the texts of an array unchanged.
std::vector<std::string> requested_ids(const Json& value) {
  std::vector<std::string> ids;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    std::size_t start = 0;
    // The loop runs one step past the last comma so the final piece is read; "a, b,,c" yields a, b
    // and c, and an empty text yields nothing.
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      const std::string_view piece = util::trim_white_space(std::string_view(text).substr(start, comma - start));
      if (!piece.empty()) ids.emplace_back(piece);
      start = comma + 1;
    }
  } else if (value.is_array()) {
    for (const auto& element : value) {
      // Array elements are taken as they are, untrimmed, and non-text elements are dropped.
      if (element.is_string()) ids.push_back(element.get<std::string>());
    }
  }
  // Any other JSON type gives no ids, which get_state reports as invalid.
  return ids;
}

std::vector<std::string> without_repeats(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    // Keeps the first occurrence of each id, in request order.
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// The code of one failed fetch in a batch, decided from the status kept on the error.
const char* batch_error_code(const vexa::Error& error) {
  // Not-found is checked before an auth failure; any other status falls back to INTERNAL_ERROR.
  if (util::is_not_found(error)) return "ENTITY_NOT_FOUND";
  if (util::is_auth_failure(error)) return "AUTH_INVALID_TOKEN";
  return "INTERNAL_ERROR";
}

vexa::Result<Json> single_state(const RestClient& rest, const std::string& id) {
  auto state = rest.get_state(id);
  if (!state) {
    // Only a not-found error becomes a tool error with a hint; any other failure is returned as
    // the call's error.
    if (util::is_not_found(state.error())) {
      return error_with_suggestion(ToolErrorCode::ENTITY_NOT_FOUND, "Entity '" + id + "' not found",
                                   "Use ha_search_entities to find the correct entity ID");
    }
    return std::unexpected(state.error());
  }
  Json value = std::move(*state);
  // success is added only when the state is an object; any other JSON value is passed on as is.
  if (value.is_object()) value["success"] = true;
  return util::add_timezone_metadata(rest, std::move(value));
}

// completed tells a task that returned a result, successful or not, from one that threw; result
// starts as a success holding null.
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
      // Each task works on its own copy of the client.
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
    // A task that threw has no id attached, so its error lists entity_id as null.
    if (!f.completed) {
      errors.push_back({{"entity_id", nullptr}, {"error", {{"code", "INTERNAL_ERROR"}, {"message", f.failure}}}});
    } else if (f.result) {
      // Successful states are keyed by id; since ids holds no repeats, no state overwrites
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
  // success is true when at least one state came back, even if others failed; partial marks that
  // mixed case.
  out["success"] = count > 0;
  out["states"] = std::move(states);
  out["count"] = count;
  if (!errors.empty()) {
    out["error_count"] = errors.size();
    out["errors"] = std::move(errors);
    out["suggestions"] = {"Use ha_search_entities() to find correct entity IDs"};
    if (count > 0) out["partial"] = true;
  }
  return util::add_timezone_metadata(rest, std::move(out));
}

}  // namespace

vexa::Result<Json> get_state(const RestClient& rest, const params::GetStateParams& p) {
  const std::vector<std::string> requested = requested_ids(p.entity_id);
  // 101 ids are rejected even when removing repeats would bring them under the cap.
  if (requested.size() > kMaxStateIds) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                                 "Too many entity IDs: " + std::to_string(requested.size()) + " exceeds maximum of " +
                                     std::to_string(kMaxStateIds),
                                 "Batch into smaller groups of 100 or fewer entity IDs");
  }
  const std::vector<std::string> ids = without_repeats(requested);
  // Reached for an empty text, an array without text elements, or any other JSON type.
  if (ids.empty()) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                                 "entity_id must be a non-empty string or list of entity ID strings",
                                 "Provide one or more entity IDs separated by commas or as a JSON array");
  }
  // A single id returns the bare state object with success, while two or more return the states
  // map with counts.
  if (ids.size() == 1) return single_state(rest, ids.front());
  return batch_states(rest, ids);
}
// ---- ha_get_overview ---------------------------------------------------------------------------

namespace {

// Stands for no limit; the saturating helpers clamp to it instead of wrapping.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

// saturating_add(kUnbounded - 1, 5) gives kUnbounded rather than 3.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kUnbounded - b ? kUnbounded : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The division test catches overflow before multiplying; a zero factor always gives 0.
  if (a != 0 && b > kUnbounded / a) return kUnbounded;
  return a * b;
}

// Other stands for any detail_level text that is not one of the three named ones.
enum class Level { Minimal, Standard, Full, Other };

// budget is the most entities returned in all, cap the most picked per domain, and states_listed
// the most state values named in a domain summary before the rest go to _other; the defaults are
// those of level minimal.
struct OverviewSettings {
  Level level = Level::Minimal;
  std::uint64_t budget = kUnbounded;
  std::uint64_t cap = 10;
  std::uint64_t states_listed = 5;
  bool include_state = false;
  bool include_entity_id = false;
};

// The level sets the defaults first and explicit parameters then override them one by one, so
// detail_level standard with limit 50 gives budget 50 and no per-domain cap.
OverviewSettings overview_settings(const params::GetOverviewParams& p) {
  OverviewSettings s;
  if (p.detail_level == "minimal") {
    s = {Level::Minimal, kUnbounded, 10, 5, false, false};
  } else if (p.detail_level == "standard") {
    s = {Level::Standard, 200, kUnbounded, 10, true, false};
  } else if (p.detail_level == "full") {
    s = {Level::Full, 200, kUnbounded, kUnbounded, true, true};
  } else {
    s = {Level::Other, 200, kUnbounded, kUnbounded, false, false};
  }
  if (p.limit) s.budget = *p.limit;
  // A max_entities_per_domain that is not above zero removes both the per-domain cap and the state
  // summary limit.
  if (p.max_entities_per_domain) {
    if (*p.max_entities_per_domain > 0) {
      s.cap = *p.max_entities_per_domain;
    } else {
      s.cap = kUnbounded;
      s.states_listed = kUnbounded;
    }
  }
  if (p.include_state) s.include_state = *p.include_state;
  if (p.include_entity_id) s.include_entity_id = *p.include_entity_id;
  return s;
}

// Counts keyed by text, remembering the order of first appearance so that equal counts list in a
// stable order.
class Tally {
 public:
  // A new key gets the next slot in entries_, which fixes its first-appearance order; repeats only
  // add n.
  void add(const std::string& key, std::uint64_t n = 1) {
    auto [it, inserted] = index_.try_emplace(key, entries_.size());
    if (inserted) entries_.emplace_back(key, 0);
    entries_[it->second].second += n;
  }
  bool contains(const std::string& key) const { return index_.count(key) != 0; }
  std::uint64_t count(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? 0 : entries_[it->second].second;
  }
  std::size_t size() const { return entries_.size(); }
  // Largest count first; equal counts in order of first appearance.
  std::vector<std::pair<std::string, std::uint64_t>> sorted() const {
    // Sorting works on a copy, so entries() keeps first-appearance order.
    auto out = entries_;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
  }
  const std::vector<std::pair<std::string, std::uint64_t>>& entries() const { return entries_; }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::pair<std::string, std::uint64_t>> entries_;
};

// Ordered JSON keeps the order of the pairs it is given.
Json tally_object(const std::vector<std::pair<std::string, std::uint64_t>>& sorted) {
  Json out = Json::object();
  for (const auto& [key, count] : sorted) out[key] = count;
  return out;
}

// Per-domain data gathered in one pass over the states; the pointers point into the states array,
// which must outlive it.
struct DomainData {
  std::vector<const Json*> entities;  // in state-list order
  Tally states;
  Tally device_classes;
};

// count is the number of registry entities placed in the area; domains tallies their domains.
struct AreaData {
  std::uint64_t count = 0;
  Tally domains;
};

Json overview_system_info(const Json& config, std::string_view base_url, Level level) {
  Json info = Json::object();
  // These five members are written at every level through copy_member, along with base_url.
  for (const char* key : {"version", "location_name", "time_zone", "language", "state"}) info[key] = copy_member(config, key);
  info["base_url"] = base_url;
  if (level == Level::Full) {
    for (const char* key : {"country", "currency", "unit_system", "latitude", "longitude", "elevation", "safe_mode",
                            "internal_url", "external_url"}) {
      // The extra full-level members are added only when config has them.
      if (const Json* v = member(config, key)) info[key] = *v;
    }
    if (const Json* components = member(config, "components")) {
      // components_loaded counts the loaded components, and is 0 when that member is not an array.
      info["components_loaded"] = components->is_array() ? components->size() : 0;
    }
  }
  return info;
}

// The entities of one domain chosen for the answer: evenly spaced at level minimal when the cap
// leaves some out, else the first ones.
std::vector<Json> pick_domain_entities(const DomainData& domain, const OverviewSettings& s) {
  const std::uint64_t n = domain.entities.size();
  const std::uint64_t k = std::min(n, s.cap);
  std::vector<Json> picks;
  picks.reserve(k);
  // Spacing happens only at level minimal with more entities than the cap: 25 entities with cap 10
  // give step 2 and picks at positions 0, 2, ..., 18.
  if (s.level == Level::Minimal && s.cap < n) {
    // With one pick the step is n, and the single pick is position 0.
    const std::uint64_t step = k <= 1 ? n : n / k;
    for (std::uint64_t i = 0; i < k; ++i) {
      const std::uint64_t position = saturating_mul(i, step);
      // The clamp to n - 1 keeps a saturated position inside the list.
      const Json& state = *domain.entities[position < n ? position : n - 1];
      picks.push_back(overview_entity(state, s.include_entity_id, s.include_state));
    }
  } else {
    for (std::uint64_t i = 0; i < k; ++i) {
      picks.push_back(overview_entity(*domain.entities[i], s.include_entity_id, s.include_state));
    }
  }
  return picks;
}

// How many picks of each domain go into the answer. At offset 0 every domain shows up to three
// entities and a share of what the budget leaves; past offset 0 the picks are paged as one sequence.
std::vector<std::uint64_t> page_sizes(const std::vector<std::vector<Json>>& picks, std::uint64_t offset,
                                      std::uint64_t budget, std::vector<std::uint64_t>& starts) {
  std::vector<std::uint64_t> sizes(picks.size(), 0);
  starts.assign(picks.size(), 0);
  // At offset 0, picks of 10 and 2 with budget 20 give a minimum of 6, a pool of 14, and extras
  // 14*10/12 = 11 and 14*2/12 = 2, so sizes 10 and 2; a size never exceeds its pick count.
  if (offset == 0) {
    std::uint64_t pick_total = 0;
    for (const auto& p : picks) pick_total += p.size();
    const std::uint64_t minimum_total = saturating_mul(3, picks.size());
    const std::uint64_t share_pool = budget - std::min(budget, minimum_total);
    // Shares are handed out only when the budget is above three per domain and there is something
    // to share.
    const bool use_shares = minimum_total < budget && pick_total > 0;
    for (std::size_t i = 0; i < picks.size(); ++i) {
      const std::uint64_t c = picks[i].size();
      if (c == 0) continue;
      const std::uint64_t extra = use_shares ? saturating_mul(share_pool, c) / pick_total : 0;
      sizes[i] = std::min(c, saturating_add(std::min<std::uint64_t>(c, 3), extra));
    }
    return sizes;
  }
  // Past offset 0, picks of 4 and 5 with offset 6 and budget 3 skip all 4 of the first domain,
  // then skip 2 and take 3 of the second: starts 4 and 2, sizes 0 and 3.
  std::uint64_t skipped = 0, taken = 0;
  for (std::size_t i = 0; i < picks.size(); ++i) {
    const std::uint64_t c = picks[i].size();
    const std::uint64_t skip = std::min(offset > skipped ? offset - skipped : 0, c);
    const std::uint64_t take = std::min(budget > taken ? budget - taken : 0, c - skip);
    starts[i] = skip;
    sizes[i] = take;
    skipped += skip;
    taken += take;
  }
  return sizes;
}

// Copies the named keys of each element through copy_member; a non-array source gives an empty
// array.
Json list_objects(const Json& source, std::initializer_list<const char*> keys) {
  Json out = Json::array();
  if (!source.is_array()) return out;
  for (const auto& item : source) {
    Json entry = Json::object();
    for (const char* key : keys) entry[key] = copy_member(item, key);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

// friendly_name is always present, and null without attributes; entity_id and state appear only
// when asked for.
Json overview_entity(const Json& state, bool include_entity_id, bool include_state) {
  Json out = Json::object();
  const Json* attributes = member(state, "attributes");
  out["friendly_name"] = attributes ? copy_member(*attributes, "friendly_name") : Json(nullptr);
  if (include_entity_id) out["entity_id"] = copy_member(state, "entity_id");
  if (include_state) out["state"] = copy_member(state, "state");
  return out;
}

Json build_overview(const OverviewSources& src, const params::GetOverviewParams& p, std::string_view base_url) {
  const OverviewSettings s = overview_settings(p);
  const Json empty_object = Json::object();
  // A non-object config is read as an empty object.
  const Json& config = src.config.is_object() ? src.config : empty_object;

  // Scan the states once.
  Tally domain_counts;
  std::unordered_map<std::string, DomainData> domains;
  Tally device_classes;
  std::uint64_t total_entities = 0;
  if (src.states.is_array()) {
    // Every state counts toward total_entities, even one without an entity id.
    total_entities = src.states.size();
    for (const auto& state : src.states) {
      const std::string entity_id(text_member(state, "entity_id"));
      const Json* state_value = member(state, "state");
      // A state value that is missing or not text is tallied as unknown.
      const std::string state_text = state_value && state_value->is_string() ? state_value->get<std::string>() : "unknown";
      // An id without '.' forms a domain of its own name; an empty id forms the empty domain.
      const std::string domain = entity_id.substr(0, entity_id.find('.'));
      domain_counts.add(domain);
      DomainData& data = domains[domain];
      data.entities.push_back(&state);
      data.states.add(state_text);
      const Json* attributes = member(state, "attributes");
      const std::string device_class(attributes ? text_member(*attributes, "device_class") : std::string_view());
      // Only text device classes are tallied, both overall and per domain.
      if (!device_class.empty()) {
        device_classes.add(device_class);
        data.device_classes.add(device_class);
      }
    }
  }

  // Services.
  std::uint64_t total_services = 0;
  Json service_availability = Json::object();
  if (src.services.is_array()) {
    for (const auto& element : src.services) {
      const Json* services = member(element, "services");
      if (!services || !services->is_object()) continue;
      // Every object services member counts toward total_services, even when its domain is not
      // text and it is left out of service_availability.
      total_services += services->size();
      const Json* domain = member(element, "domain");
      if (!domain || !domain->is_string()) continue;
      Json names = Json::array();
      for (const auto& [name, definition] : services->items()) names.push_back(name);
      // Each domain maps to its count and its service names, in the order the services object
      // lists them.
      service_availability[domain->get<std::string>()] = {{"count", services->size()}, {"services", std::move(names)}};
    }
  }

  // Areas: entities placed by their own area or their device's.
  std::unordered_map<std::string, std::string> device_areas;
  if (src.device_registry.is_array()) {
    for (const auto& device : src.device_registry) {
      const Json* id = member(device, "id");
      const std::string_view area = text_member(device, "area_id");
      // Only devices with a text id and a non-empty area are recorded.
      if (id && id->is_string() && !area.empty()) device_areas[id->get<std::string>()] = area;
    }
  }
  std::unordered_map<std::string, std::string> area_names;
  if (src.area_registry.is_array()) {
    for (const auto& area : src.area_registry) {
      const Json* id = member(area, "area_id");
      const Json* name = member(area, "name");
      if (id && id->is_string() && name && name->is_string()) area_names[id->get<std::string>()] = name->get<std::string>();
    }
  }
  std::vector<std::pair<std::string, std::string>> entity_areas;  // in registry order, later duplicates replace
  std::unordered_map<std::string, std::size_t> entity_area_index;
  if (src.entity_registry.is_array()) {
    for (const auto& entry : src.entity_registry) {
      const std::string entity_id(text_member(entry, "entity_id"));
      if (entity_id.empty()) continue;
      std::string area(text_member(entry, "area_id"));
      if (area.empty()) {
        const Json* device = member(entry, "device_id");
        // An entity without its own area falls back to its device's; with neither, it is placed
        // nowhere.
        if (!device || !device->is_string()) continue;
        auto it = device_areas.find(device->get<std::string>());
        if (it == device_areas.end()) continue;
        area = it->second;
      }
      // A repeated entity id keeps its first position but takes the later area.
      auto [it, inserted] = entity_area_index.try_emplace(entity_id, entity_areas.size());
      if (inserted) {
        entity_areas.emplace_back(entity_id, area);
      } else {
        entity_areas[it->second].second = area;
      }
    }
  }
  std::vector<std::string> area_order;
  std::unordered_map<std::string, AreaData> areas;
  // Creates an area entry on first use and records its order, so areas are listed by first
  // appearance before sorting.
  auto area_data = [&](const std::string& id) -> AreaData& {
    auto [it, inserted] = areas.try_emplace(id);
    if (inserted) area_order.push_back(id);
    return it->second;
  };
  for (const auto& [entity_id, area] : entity_areas) {
    AreaData& data = area_data(area);
    ++data.count;
    data.domains.add(entity_id.substr(0, entity_id.find('.')));
  }
  // Registry areas with no entity are added with count 0, so every registered area appears in
  // area_analysis.
  if (src.area_registry.is_array()) {
    for (const auto& area : src.area_registry) {
      const Json* id = member(area, "area_id");
      if (id && id->is_string()) area_data(id->get<std::string>());
    }
  }

  // Domain list, sorted and filtered.
  const auto sorted_domains = domain_counts.sorted();
  std::vector<std::pair<std::string, std::uint64_t>> domain_list;
  // domains_filter only narrows domain_stats and the picks; system_summary and ai_insights still
  // count every domain.
  for (const auto& entry : sorted_domains) {
    if (p.domains_filter &&
        std::find(p.domains_filter->begin(), p.domains_filter->end(), entry.first) == p.domains_filter->end()) {
      continue;
    }
    domain_list.push_back(entry);
  }

  Json out = Json::object();
  out["system_info"] = overview_system_info(config, base_url, s.level);
  out["system_summary"] = {{"total_entities", total_entities},
                           {"total_domains", domain_counts.size()},
                           {"total_services", total_services},
                           {"total_areas", src.area_registry.is_array() ? src.area_registry.size() : 0}};

  Json most_common = Json::array();
  // The five largest domains by count, with ties in first-seen order.
  for (std::size_t i = 0; i < sorted_domains.size() && i < 5; ++i) most_common.push_back(sorted_domains[i].first);
  Json controllable = Json::array();
  for (const char* d : {"light", "switch", "climate", "media_player", "cover"}) {
    if (domain_counts.contains(d)) controllable.push_back(d);
  }
  Json monitoring = Json::array();
  for (const char* d : {"sensor", "binary_sensor", "camera"}) {
    if (domain_counts.contains(d)) monitoring.push_back(d);
  }
  // automation_ready is true when at least one automation entity exists.
  out["ai_insights"] = {{"most_common_domains", std::move(most_common)},
                        {"controllable_devices", std::move(controllable)},
                        {"monitoring_sensors", std::move(monitoring)},
                        {"automation_ready", domain_counts.count("automation") >= 1}};

  if (p.include_notifications) {
    // A non-array notifications source counts as 0 and adds no list.
    const std::uint64_t count = src.notifications.is_array() ? src.notifications.size() : 0;
    out["notification_count"] = count;
    if (count > 0) {
      out["notifications"] = list_objects(src.notifications, {"notification_id", "title", "message", "created_at"});
    }
  }
  // Repairs are read from the issues member; anything other than an array counts as 0.
  const Json* issues = member(src.repairs, "issues");
  const std::uint64_t repair_count = issues && issues->is_array() ? issues->size() : 0;
  out["repair_count"] = repair_count;
  if (repair_count > 0) {
    out["repairs"] = list_objects(*issues, {"domain", "issue_id", "severity", "is_fixable", "translation_key"});
  }

  // Picks and pages.
  std::vector<std::vector<Json>> picks;
  picks.reserve(domain_list.size());
  // domains.at finds every listed domain, since domain_counts and domains were filled in the same
  // scan.
  for (const auto& [domain, count] : domain_list) picks.push_back(pick_domain_entities(domains.at(domain), s));
  std::vector<std::uint64_t> starts;
  const std::vector<std::uint64_t> sizes = page_sizes(picks, p.offset, s.budget, starts);

  Json domain_stats = Json::object();
  std::uint64_t returned = 0;
  for (std::size_t i = 0; i < domain_list.size(); ++i) {
    const auto& [domain, count] = domain_list[i];
    const DomainData& data = domains.at(domain);
    Json stats = Json::object();
    stats["count"] = count;
    const auto state_counts = data.states.sorted();
    Json summary = Json::object();
    std::uint64_t other = 0;
    for (std::size_t j = 0; j < state_counts.size(); ++j) {
      // The first states_listed values by count are named and the rest summed into _other, which
      // appears only when something was left out.
      if (j < s.states_listed) {
        summary[state_counts[j].first] = state_counts[j].second;
      } else {
        other += state_counts[j].second;
      }
    }
    if (state_counts.size() > s.states_listed) summary["_other"] = other;
    stats["states_summary"] = std::move(summary);
    if (s.level == Level::Full) {
      // Per-domain device types and service availability appear only at level full.
      if (data.device_classes.size() > 0) stats["device_types"] = tally_object(data.device_classes.sorted());
      if (const Json* availability = member(service_availability, domain.c_str())) stats["service_availability"] = *availability;
    }
    Json entities = Json::array();
    // Entities are taken from this domain's picks starting at starts[i], and moved since each is
    // read once.
    for (std::uint64_t j = 0; j < sizes[i]; ++j) entities.push_back(std::move(picks[i][starts[i] + j]));
    returned += sizes[i];
    // truncated compares against the domain's full count, so it is set whenever the cap or the
    // budget left an entity out.
    const bool truncated = entities.size() < count;
    stats["entities"] = std::move(entities);
    stats["truncated"] = truncated;
    domain_stats[domain] = std::move(stats);
  }
  out["domain_stats"] = std::move(domain_stats);

  // has_more compares offset plus entities returned with all entities, while next_offset steps by
  // the budget: offset 0, budget 200 and 150 returned of 300 give has_more and next_offset 200.
  const bool has_more = saturating_add(p.offset, returned) < total_entities;
  out["pagination"] = {{"total_entity_results", total_entities},
                       {"offset", p.offset},
                       {"limit", s.budget},
                       {"entities_returned", returned},
                       {"has_more", has_more},
                       {"next_offset", has_more ? Json(saturating_add(p.offset, s.budget)) : Json(nullptr)}};

  std::vector<std::string> sorted_areas = area_order;
  std::stable_sort(sorted_areas.begin(), sorted_areas.end(), [&](const std::string& a, const std::string& b) {
    const auto ca = areas.at(a).count, cb = areas.at(b).count;
    // Areas with more entities come first; equal counts go in id order.
    return ca != cb ? ca > cb : a < b;
  });
  Json area_analysis = Json::object();
  for (const auto& id : sorted_areas) {
    const AreaData& data = areas.at(id);
    // At level minimal, each area shows only its count.
    if (s.level == Level::Minimal) {
      area_analysis[id] = {{"count", data.count}};
      continue;
    }
    auto name = area_names.find(id);
    Json domain_counts_in_area = Json::object();
    for (const auto& [domain, n] : data.domains.entries()) domain_counts_in_area[domain] = n;
    // An area id without a registry name uses the id as its name.
    area_analysis[id] = {{"name", name != area_names.end() ? name->second : id},
                         {"count", data.count},
                         {"domains", std::move(domain_counts_in_area)}};
  }
  out["area_analysis"] = std::move(area_analysis);

  // Overall device types and service availability are added only at level full.
  if (s.level == Level::Full) {
    out["device_types"] = tally_object(device_classes.sorted());
    out["service_availability"] = std::move(service_availability);
  }
  return success_response(std::move(out));
}

vexa::Result<Json> get_overview(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                const params::GetOverviewParams& p) {
  // The eight sources, all requested at once.
  static constexpr const char* kCommands[] = {"config/entity_registry/list", "config/device_registry/list",
                                              "config/area_registry/list", "persistent_notification/get",
                                              "repairs/list_issues"};
  // Indices 0 to 2 are REST requests, and 3 to 7 map to kCommands[i - 3], so index 5 is the area
  // registry list.
  std::vector<vexa::Result<Json>> fetched = run_concurrently(8, 8, [&](std::size_t i) -> vexa::Result<Json> {
    switch (i) {
      case 0: return rest.get_states();
      case 1: return rest.get_config();
      case 2: return rest.get_services();
      default: return ws.command(kCommands[i - 3], Json::object());
    }
  });
  // Without the entity states an overview would claim an empty installation: report the failure.
  if (!fetched[0]) {
    return std::unexpected(fetched[0].error().prefixed("Cannot build the overview, the entity states are unavailable: "));
  }
  OverviewSources sources;
  sources.states = std::move(*fetched[0]);
  // Every other source falls back to an empty value of its expected shape, so build_overview still
  // answers.
  sources.config = value_or(std::move(fetched[1]), Json::object());
  sources.services = value_or(std::move(fetched[2]), Json::array());
  sources.entity_registry = value_or(std::move(fetched[3]), Json::array());
  sources.device_registry = value_or(std::move(fetched[4]), Json::array());
  sources.area_registry = value_or(std::move(fetched[5]), Json::array());
  sources.notifications = value_or(std::move(fetched[6]), Json::array());
  // Repairs fall back to an object with an empty issues list, the shape build_overview reads.
  sources.repairs = value_or(std::move(fetched[7]), Json{{"issues", Json::array()}});
  return build_overview(sources, p, config.ha_url);
}

// ---- ha_deep_search ----------------------------------------------------------------------------

namespace {

// Runs `task` on a thread of its own and waits at most `limit` for its result. A task that is late
// finishes on its own and its result is dropped, so it must own everything it uses.
template <class Task>
auto call_within(std::chrono::milliseconds limit, Task task) -> std::optional<std::invoke_result_t<Task&>> {
  using R = std::invoke_result_t<Task&>;
  // Held through a shared_ptr so the mutex, condition variable and value stay alive for a detached
  // task that finishes after the waiter has returned.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<R> value;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, task = std::move(task)]() mutable {
    // The task runs outside the lock; only storing its value takes the mutex.
    R value = task();
    {
      std::lock_guard lock(shared->mutex);
      shared->value.emplace(std::move(value));
    }
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  // The predicate covers a result stored before the wait starts and spurious wakeups; a timeout
  // gives nullopt.
  if (!shared->done.wait_for(lock, limit, [&] { return shared->value.has_value(); })) return std::nullopt;
  return std::move(shared->value);
}

using ConfigMap = std::unordered_map<std::string, Json>;

// How a bulk list element is keyed; none when it is not stored.
using KeyOf = std::function<std::optional<std::string>(const Json&)>;

// Skips an answer that timed out, failed or is not an array; elements without a key are skipped,
// and a later element with the same key replaces an earlier one.
void store_list(const std::optional<vexa::Result<Json>>& answer, const KeyOf& key_of, ConfigMap& configs) {
  if (!answer || !*answer || !(*answer)->is_array()) return;
  for (const auto& element : **answer) {
    if (auto key = key_of(element)) configs[*key] = element;
  }
}

// bulk_path is the REST path tried first, ws_commands the two WebSocket list commands tried after
// it, and key_of the keying rule for all three.
struct ConfigSource {
  const char* bulk_path;
  const char* ws_commands[2];
  KeyOf key_of;
};

// Configurations in bulk: one REST request, then up to two WebSocket list commands, each within its
// time limit; stops at the first source that stores something.
ConfigMap fetch_configs_in_bulk(const RestClient& rest, const std::shared_ptr<WsPool>& ws, const ConfigSource& source,
                                const DeepSearchTiming& timing) {
  ConfigMap configs;
  // The REST client and the path are captured by value, since a late task keeps running after
  // call_within returns.
  store_list(call_within(timing.bulk_rest, [client = rest, path = std::string(source.bulk_path)] { return client.get(path); }),
             source.key_of, configs);
  for (const char* command : source.ws_commands) {
    // Each WebSocket command is tried only while nothing has been stored yet.
    if (!configs.empty()) break;
    // Copies of the pool's shared_ptr and of the command text keep a late task's data alive.
    store_list(call_within(timing.ws_list,
                           [ws, type = std::string(command)] { return ws->command(type, Json::object()); }),
               source.key_of, configs);
  }
  return configs;
}

// Configurations one by one, ten requests at a time, until the time budget runs out.
template <class Fetch>
void fetch_configs_one_by_one(const std::vector<std::string>& ids, std::chrono::milliseconds budget, Fetch fetch,
                              ConfigMap& configs) {
  // 25 ids run as batches of 10, 10 and 5.
  constexpr std::size_t kBatch = 10;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t first = 0; first < ids.size(); first += kBatch) {
    // Time is checked only before a batch starts, so a started batch runs to its end and the total
    // time may exceed the budget.
    if (std::chrono::steady_clock::now() - start > budget) break;
    const std::size_t n = std::min(kBatch, ids.size() - first);
    auto results = run_concurrently(n, kBatch, [&](std::size_t i) { return fetch(ids[first + i]); });
    for (std::size_t i = 0; i < n; ++i) {
      // Failed fetches are skipped; successful ones are keyed by the id requested.
      if (results[i]) configs[ids[first + i]] = std::move(*results[i]);
    }
  }
}

// kind indexes kKindKeys to choose the group the result lands in.
struct Match {
  int kind;  // 0 automations, 1 scripts, 2 helpers, 3 dashboards
  Json result;
  std::uint32_t score;
};

constexpr const char* kKindKeys[] = {"automations", "scripts", "helpers", "dashboards"};

// match_in_config is left out for results scored without a configuration.
void add_scores(Json& result, const TextMatchScore& s, bool with_config_flag) {
  result["score"] = s.score;
  result["match_in_name"] = s.match_in_name;
  if (with_config_flag) result["match_in_config"] = s.match_in_config;
}

// State of one deep search; each search_* method appends to matches, and the referenced client,
// parameters and timing must outlive it.
struct DeepSearch {
  const RestClient& rest;
  std::shared_ptr<WsPool> ws;
  const params::DeepSearchParams& p;
  const DeepSearchTiming& timing;
  std::string query;  // lower-cased
  // 100 for exact matching, else the configured fuzzy threshold.
  std::uint32_t threshold;
  Json states;
  std::vector<Match> matches;

  // A score equal to the threshold passes.
  bool matches_threshold(std::uint32_t score) const { return score >= threshold; }

  void search_automations() {
    // Automation configurations are keyed by their text id.
    ConfigSource source{"/api/config/automation/config",
                        {"config/automation/config/list", "automation/config/list"},
                        [](const Json& e) -> std::optional<std::string> {
                          const Json* id = member(e, "id");
                          if (id && id->is_string()) return id->get<std::string>();
                          return std::nullopt;
                        }};
    ConfigMap configs = fetch_configs_in_bulk(rest, ws, source, timing);
    // Configurations are fetched one by one only when no bulk source stored anything.
    if (configs.empty()) {
      std::vector<std::string> ids;
      for (const auto& state : as_list(states)) {
        if (!text_member(state, "entity_id").starts_with("automation.")) continue;
        const Json* attributes = member(state, "attributes");
        // An automation state links to its configuration through attributes.id; states without one
        // are not fetched.
        if (const Json* id = attributes ? member(*attributes, "id") : nullptr; id && id->is_string()) {
          ids.push_back(id->get<std::string>());
        }
      }
      fetch_configs_one_by_one(ids, timing.automation_budget,
                               [client = rest](const std::string& id) { return client.get_automation_config(id); },
                               configs);
    }
    for (const auto& state : as_list(states)) {
      const std::string_view entity_id = text_member(state, "entity_id");
      if (!entity_id.starts_with("automation.")) continue;
      const Json* attributes = member(state, "attributes");
      const std::string_view name = attributes ? text_member(*attributes, "friendly_name") : std::string_view();
      const std::string key(attributes ? text_member(*attributes, "id") : std::string_view());
      auto it = configs.find(key);
      // An automation without a fetched configuration is scored against an empty object, so only
      // its id and name can match.
      const Json config = it != configs.end() ? it->second : Json::object();
      const TextMatchScore s = score_text_match(entity_id, name, config, query, p.exact_match);
      if (!matches_threshold(s.score)) continue;
      Json result = Json::object();
      result["entity_id"] = entity_id;
      result["friendly_name"] = name;
      add_scores(result, s, true);
      // The configuration is attached only when include_config is set.
      if (p.include_config) result["config"] = config;
      matches.push_back({0, std::move(result), s.score});
    }
  }

  void search_scripts() {
    ConfigSource source{"/api/config/script/config",
                        {"config/script/config/list", "script/config/list"},
                        [](const Json& e) -> std::optional<std::string> {
                          // A script is keyed by its id, else by its alias lower-cased with spaces
                          // turned into underscores, so "Good Night" gives "good_night"; an
                          // element with neither is not stored.
                          std::string key;
                          if (const Json* id = member(e, "id"); id && id->is_string()) {
                            key = id->get<std::string>();
                          } else if (const Json* alias = member(e, "alias"); alias && alias->is_string()) {
                            key = util::to_lower(alias->get<std::string>());
                            std::replace(key.begin(), key.end(), ' ', '_');
                          }
                          if (key.empty()) return std::nullopt;
                          return key;
                        }};
    ConfigMap configs = fetch_configs_in_bulk(rest, ws, source, timing);
    if (configs.empty()) {
      std::vector<std::string> ids;
      for (const auto& state : as_list(states)) {
        const std::string_view entity_id = text_member(state, "entity_id");
        // The script id is the entity id after its 7-character "script." prefix.
        if (entity_id.starts_with("script.")) ids.emplace_back(entity_id.substr(7));
      }
      fetch_configs_one_by_one(ids, timing.script_budget,
                               [client = rest](const std::string& id) { return client.get_script_config(id); }, configs);
    }
    for (const auto& state : as_list(states)) {
      const std::string_view entity_id = text_member(state, "entity_id");
      if (!entity_id.starts_with("script.")) continue;
      const std::string script_id(entity_id.substr(7));
      const Json* attributes = member(state, "attributes");
      const std::string_view name = attributes ? text_member(*attributes, "friendly_name") : std::string_view();
      // Configurations are looked up by that same script id.
      auto it = configs.find(script_id);
      const Json config = it != configs.end() ? it->second : Json::object();
      const TextMatchScore s = score_text_match(entity_id, name, config, query, p.exact_match);
      if (!matches_threshold(s.score)) continue;
      Json result = Json::object();
      result["entity_id"] = entity_id;
      result["friendly_name"] = name;
      result["script_id"] = script_id;
      add_scores(result, s, true);
      if (p.include_config) result["config"] = config;
      matches.push_back({1, std::move(result), s.score});
    }
  }

  void search_helpers() {
    static constexpr const char* kListTypes[] = {"input_boolean", "input_number", "input_select",
                                                 "input_text",    "input_datetime", "input_button"};
    // The six helper lists are requested together over the WebSocket pool.
    std::vector<vexa::Result<Json>> lists = run_concurrently(6, 6, [&](std::size_t i) {
      return ws->command(std::string(kListTypes[i]) + "/list", Json::object());
    });
    for (std::size_t t = 0; t < 6; ++t) {
      // A failed or non-array list is skipped, and the other types are still searched.
      if (!lists[t] || !lists[t]->is_array()) continue;
      for (const auto& element : *lists[t]) {
        const Json* id = member(element, "id");
        // The identifier is the element's text id, else its entity_id.
        const std::string identifier(id && id->is_string() ? text_member(element, "id") : text_member(element, "entity_id"));
        const std::string_view name = text_member(element, "name");
        // An identifier without '.' is prefixed with its type, so "porch" in the input_boolean
        // list gives "input_boolean.porch".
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
    // Timers, counters and schedules come from the states instead of a list command, and are
    // scored on id and name alone.
    for (const auto& state : as_list(states)) {
      const std::string_view entity_id = text_member(state, "entity_id");
      if (!entity_id.starts_with("timer.") && !entity_id.starts_with("counter.") && !entity_id.starts_with("schedule.")) {
        continue;
      }
      const Json* attributes = member(state, "attributes");
      const std::string_view name = attributes ? text_member(*attributes, "friendly_name") : std::string_view();
      const TextMatchScore s = score_text_match(entity_id, name, Json::object(), query, p.exact_match);
      if (!matches_threshold(s.score)) continue;
      Json result = Json::object();
      result["entity_id"] = entity_id;
      result["friendly_name"] = name;
      result["helper_type"] = domain_of(entity_id);
      add_scores(result, s, false);
      matches.push_back({2, std::move(result), s.score});
    }
  }

  void score_dashboard(const Json& params, std::string_view url, std::string_view title) {
    // Each dashboard config is fetched one at a time, and a failed fetch adds nothing.
    auto config = ws->command("lovelace/config", params);
    if (!config) return;
    const std::uint32_t score = score_config_content(*config, query, p.exact_match);
    if (!matches_threshold(score)) return;
    matches.push_back({3, Json{{"dashboard_url", url}, {"dashboard_title", title}, {"score", score}}, score});
  }

  void search_dashboards() {
    bool default_seen = false;
    auto listed = ws->command("lovelace/dashboards/list", Json::object());
    if (listed && listed->is_array()) {
      for (const auto& entry : *listed) {
        const Json* url_value = member(entry, "url_path");
        // An entry without a text url_path is treated as the default dashboard.
        const std::string url = url_value && url_value->is_string() ? url_value->get<std::string>() : "lovelace";
        const bool is_default = url == "default" || url == "lovelace";
        default_seen = default_seen || is_default;
        const std::string title(text_member(entry, "title"));
        // The default dashboard is requested with empty parameters, and the others by url_path.
        score_dashboard(is_default ? Json::object() : Json{{"url_path", url}}, url, title);
      }
    }
    // When the list fails or has no default entry, the default dashboard is still scored under the
    // title Default.
    if (!default_seen) score_dashboard(Json::object(), "lovelace", "Default");
  }
};

std::vector<std::string> normalised_search_types(const std::optional<std::vector<std::string>>& given) {
  // Without given types, dashboards are not searched; plural names map to singular, and anything
  // else stays as given.
  std::vector<std::string> types = given ? *given : std::vector<std::string>{"automation", "script", "helper"};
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

Json deep_search(const RestClient& rest, std::shared_ptr<WsPool> ws, const HaConfig& config,
                 const params::DeepSearchParams& p, const DeepSearchTiming& timing) {
  const std::vector<std::string> types = normalised_search_types(p.search_types);
  auto wanted = [&](std::string_view kind) { return std::find(types.begin(), types.end(), kind) != types.end(); };

  // States are fetched once and shared by every search; a failed request leaves an empty list
  // rather than failing the call.
  DeepSearch search{rest, std::move(ws), p, timing, util::to_lower(p.query),
                    p.exact_match ? 100u : config.fuzzy_threshold, value_or(rest.get_states(), Json::array()), {}};
  // Matches are appended in kind order, so the stable sort below keeps automations before scripts,
  // helpers and dashboards among equal scores.
  if (wanted("automation")) search.search_automations();
  if (wanted("script")) search.search_scripts();
  if (wanted("helper")) search.search_helpers();
  if (wanted("dashboard")) search.search_dashboards();

  std::vector<Match>& matches = search.matches;
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.score > b.score; });
  // Paging applies across all kinds at once, before the page is split into its four groups.
  const std::uint64_t count = page_count(matches.size(), p.offset, p.limit);
  Json groups[4] = {Json::array(), Json::array(), Json::array(), Json::array()};
  for (std::uint64_t i = 0; i < count; ++i) {
    Match& m = matches[p.offset + i];
    groups[m.kind].push_back(std::move(m.result));
  }
  Json data = Json::object();
  data["query"] = p.query;
  data["search_types"] = types;
  // All four groups are present, and a group is empty when its kind was not searched or had no
  // match on the page.
  for (int k = 0; k < 4; ++k) data[kKindKeys[k]] = std::move(groups[k]);
  merge_object_fields(data, search_paging_fields(matches.size(), p.offset, p.limit, count));
  return success_response(std::move(data));
}

}  // namespace domobridge::tools::search

// ---- Tool bodies -------------------------------------------------------------------------------

namespace domobridge::tools {

vexa::mcp::Outcome tool_outcome(vexa::Result<nlohmann::ordered_json>&& body) {
  // A failed body becomes JSON-RPC error -32603, the internal error code, carrying the error's
  // message.
  if (!body) return std::unexpected(vexa::mcp::RpcError{-32603, body.error().message, {}});
  return tool_json_result(*body);
}

vexa::mcp::Outcome run_ha_search_entities(const ToolCallContext& ctx, params::SearchEntitiesParams&& params) {
  // Each runner reads the REST client, the WebSocket pool and the config from the server in the
  // call context.
  const DomobridgeServer& server = *ctx.server;
  return tool_outcome(search::search_entities(*server.rest, *server.ws, *server.config, params));
}

vexa::mcp::Outcome run_ha_get_state(const ToolCallContext& ctx, params::GetStateParams&& params) {
  return tool_outcome(search::get_state(*ctx.server->rest, params));
}

vexa::mcp::Outcome run_ha_get_overview(const ToolCallContext& ctx, params::GetOverviewParams&& params) {
  const DomobridgeServer& server = *ctx.server;
  return tool_outcome(search::get_overview(*server.rest, *server.ws, *server.config, params));
}

vexa::mcp::Outcome run_ha_deep_search(const ToolCallContext& ctx, params::DeepSearchParams&& params) {
  const DomobridgeServer& server = *ctx.server;
  // The pool is passed as its shared_ptr because deep search hands it to tasks that may outlive
  // the wait.
  return tool_json_result(search::deep_search(*server.rest, server.ws, *server.config, params));
}

}  // namespace domobridge::tools
