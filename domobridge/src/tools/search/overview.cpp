/*
 * Builds the overview answer of the installation. get_overview fetches eight sources at once and
 * passes them to the last build_overview, which the other two overloads also reach. That overload
 * turns the parameters into settings. It scans the states into per-domain tallies, the services
 * into per-domain lists and the registries into per-area counts. It then assembles system info,
 * summary, insights, notifications and repairs, paged domain stats, pagination and area analysis.
 * The scans hold pointers and views into the state list and registries, so those must outlive the
 * whole build.
 */
#include "tools/search/overview.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/commands/registry.hpp"
#include "client/commands/system.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/concurrency.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"

namespace domobridge::tools::search {

using util::copy_member;
using util::member;
using util::StateRecord;
using util::text_member;

namespace {

// Stands for "no limit" in budget, cap and states_listed; the saturating helpers below stop at it
// instead of wrapping.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

// Sums that would pass the maximum give kUnbounded. For example, an offset of kUnbounded - 1 plus
// a budget of 200 yields kUnbounded, so next_offset never wraps around to a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kUnbounded - b ? kUnbounded : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The a != 0 test avoids dividing by zero; 0 times anything is 0, so it falls through to a * b.
  if (a != 0 && b > kUnbounded / a) return kUnbounded;
  return a * b;
}

// Other covers any detail_level text that is not one of the three known names.
enum class Level { Minimal, Standard, Full, Other };

struct OverviewSettings {
  Level level = Level::Minimal;
  std::uint64_t budget = kUnbounded;
  std::uint64_t cap = 10;
  std::uint64_t states_listed = 5;
  bool include_state = false;
  bool include_entity_id = false;
};

// Starts from the preset of the detail level, then lets each explicit parameter override one
// field. For example, "standard" with limit 50 and max_entities_per_domain 0 gives budget 50, an
// unbounded cap and every state listed.
OverviewSettings overview_settings(const params::GetOverviewParams& p) {
  OverviewSettings s;
  if (p.detail_level == "minimal") {
    // Minimal has no budget but caps each domain at 10 entities and lists 5 states.
    s = {Level::Minimal, kUnbounded, 10, 5, false, false};
  } else if (p.detail_level == "standard") {
    s = {Level::Standard, 200, kUnbounded, 10, true, false};
  } else if (p.detail_level == "full") {
    s = {Level::Full, 200, kUnbounded, kUnbounded, true, true};
  } else {
    s = {Level::Other, 200, kUnbounded, kUnbounded, false, false};
  }
  if (p.limit) s.budget = *p.limit;
  if (p.max_entities_per_domain) {
    // A cap of 0 or less means no cap, and also lifts the limit on listed states; a positive cap
    // leaves states_listed at its preset.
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

// Hashing that lets maps keyed by std::string be searched with a string_view, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// Counts keyed by text, remembering the order of first appearance so that equal counts list in a
// stable order.
class Tally {
 public:
  // A new key gets index entries_.size() before it is appended, so index_ and entries_ stay
  // aligned. For example, add("light") twice then add("switch") gives [("light", 2), ("switch",
  // 1)].
  void add(std::string_view key, std::uint64_t n = 1) {
    auto it = index_.find(key);
    if (it == index_.end()) {
      it = index_.emplace(std::string(key), entries_.size()).first;
      entries_.emplace_back(key, 0);
    }
    entries_[it->second].second += n;
  }
  bool contains(std::string_view key) const { return index_.find(key) != index_.end(); }
  std::uint64_t count(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? 0 : entries_[it->second].second;
  }
  std::size_t size() const { return entries_.size(); }
  // Largest count first; equal counts in order of first appearance.
  std::vector<std::pair<std::string, std::uint64_t>> sorted() const {
    // Sorts a copy, so entries() keeps the order of first appearance.
    auto out = entries_;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
  }
  const std::vector<std::pair<std::string, std::uint64_t>>& entries() const { return entries_; }

 private:
  TextMap<std::size_t> index_;
  std::vector<std::pair<std::string, std::uint64_t>> entries_;
};

// Keys of a Tally are unique, so no count overwrites another.
Json tally_object(const std::vector<std::pair<std::string, std::uint64_t>>& sorted) {
  Json out = Json::object();
  for (const auto& [key, count] : sorted) out[key] = count;
  return out;
}

struct DomainData {
  // Points into the state list being scanned, which must outlive this data.
  std::vector<const StateRecord*> entities;  // in state-list order
  Tally states;
  Tally device_classes;
};

struct AreaData {
  std::uint64_t count = 0;
  Tally domains;
};

// The five base keys and base_url are set at every level; the extra keys of level full appear only
// when config has them.
Json overview_system_info(const Json& config, std::string_view base_url, Level level) {
  Json info = Json::object();
  for (const char* key : {"version", "location_name", "time_zone", "language", "state"}) info[key] = copy_member(config, key);
  info["base_url"] = base_url;
  if (level == Level::Full) {
    for (const char* key : {"country", "currency", "unit_system", "latitude", "longitude", "elevation", "safe_mode",
                            "internal_url", "external_url"}) {
      if (const Json* v = member(config, key)) info[key] = *v;
    }
    if (const Json* components = member(config, "components")) {
      // A components value that is not an array counts as 0.
      info["components_loaded"] = components->is_array() ? components->size() : 0;
    }
  }
  return info;
}

// The entities of one domain chosen for the answer: evenly spaced at level minimal when the cap
// leaves some out, else the first ones.
std::vector<const StateRecord*> pick_domain_entities(const DomainData& domain, const OverviewSettings& s) {
  // Domains exist only once an entity was seen, so n is at least 1 here.
  const std::uint64_t n = domain.entities.size();
  const std::uint64_t k = std::min(n, s.cap);
  std::vector<const StateRecord*> picks;
  picks.reserve(k);
  if (s.level == Level::Minimal && s.cap < n) {
    // Spreads the k picks over the whole list. For example, n = 25 and cap 10 give step 2 and
    // positions 0, 2, …, 18; k = 1 gives position 0 only.
    const std::uint64_t step = k <= 1 ? n : n / k;
    for (std::uint64_t i = 0; i < k; ++i) {
      const std::uint64_t position = saturating_mul(i, step);
      // A saturated position is clamped to the last entity.
      picks.push_back(domain.entities[position < n ? position : n - 1]);
    }
  } else {
    // Here the cap is at least n or the level is not minimal, so the first k in state order are
    // taken.
    picks.assign(domain.entities.begin(), domain.entities.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return picks;
}

// How many picks of each domain go into the answer. At offset 0 every domain shows up to three
// entities and a share of what the budget leaves; past offset 0 the picks are paged as one sequence.
std::vector<std::uint64_t> page_sizes(const std::vector<std::vector<const StateRecord*>>& picks, std::uint64_t offset,
                                      std::uint64_t budget, std::vector<std::uint64_t>& starts) {
  // sizes[i] is how many picks of domain i to show; starts[i] is where in its picks they begin.
  std::vector<std::uint64_t> sizes(picks.size(), 0);
  // starts is an out-parameter and stays all 0 at offset 0.
  starts.assign(picks.size(), 0);
  if (offset == 0) {
    std::uint64_t pick_total = 0;
    for (const auto& p : picks) pick_total += p.size();
    // Three per domain is reserved before any share.
    const std::uint64_t minimum_total = saturating_mul(3, picks.size());
    const std::uint64_t share_pool = budget - std::min(budget, minimum_total);
    const bool use_shares = minimum_total < budget && pick_total > 0;
    for (std::size_t i = 0; i < picks.size(); ++i) {
      const std::uint64_t c = picks[i].size();
      if (c == 0) continue;
      // Shares are proportional to the domain's pick count, rounded down. With picks 20 and 10 and
      // budget 30, the pool is 24, the extras are 16 and 8, and the sizes are min(20, 19) = 19 and
      // min(10, 11) = 10.
      const std::uint64_t extra = use_shares ? saturating_mul(share_pool, c) / pick_total : 0;
      // Each domain still gets min(c, 3) even when the budget is smaller than three per domain, so
      // budget 5 with two large domains yields 6.
      sizes[i] = std::min(c, saturating_add(std::min<std::uint64_t>(c, 3), extra));
    }
    return sizes;
  }
  std::uint64_t skipped = 0, taken = 0;
  for (std::size_t i = 0; i < picks.size(); ++i) {
    const std::uint64_t c = picks[i].size();
    // Skips whatever of the offset earlier domains did not absorb. With picks 20 and 10, offset 25
    // and budget 10, the starts are [20, 5] and the sizes are [0, 5].
    const std::uint64_t skip = std::min(offset > skipped ? offset - skipped : 0, c);
    const std::uint64_t take = std::min(budget > taken ? budget - taken : 0, c - skip);
    starts[i] = skip;
    sizes[i] = take;
    skipped += skip;
    taken += take;
  }
  return sizes;
}

// A source that is not an array yields an empty array; each item gets every listed key through
// copy_member.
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

Json overview_entity(const Json& state, bool include_entity_id, bool include_state) {
  Json out = Json::object();
  const Json* attributes = member(state, "attributes");
  // friendly_name is always present, null when the state has no attributes.
  out["friendly_name"] = attributes ? copy_member(*attributes, "friendly_name") : Json(nullptr);
  if (include_entity_id) out["entity_id"] = copy_member(state, "entity_id");
  if (include_state) out["state"] = copy_member(state, "state");
  return out;
}

namespace {

// What one pass over the states finds: entities and state counts per domain, device classes.
struct StateScan {
  std::uint64_t total_entities = 0;
  Tally domain_counts;
  TextMap<DomainData> domains;
  Tally device_classes;
};

// total_entities counts every state, whatever domains_filter later keeps.
StateScan scan_states(const util::StateList& states) {
  StateScan scan;
  scan.total_entities = states.size();
  for (const auto& state : states) {
    // A state whose value is not text is tallied as "unknown".
    const std::string_view state_text = state.state_is_text ? state.state : std::string_view("unknown");
    const std::string_view domain = util::domain_of(state.entity_id);
    scan.domain_counts.add(domain);
    auto it = scan.domains.find(domain);
    if (it == scan.domains.end()) it = scan.domains.try_emplace(std::string(domain)).first;
    DomainData& data = it->second;
    // Stores a pointer into states, so the list must outlive the scan.
    data.entities.push_back(&state);
    data.states.add(state_text);
    if (!state.device_class.empty()) {
      scan.device_classes.add(state.device_class);
      data.device_classes.add(state.device_class);
    }
  }
  return scan;
}

// The number of services and, per domain, their count and names.
struct ServiceScan {
  std::uint64_t total = 0;
  Json availability = Json::object();
};

// total counts services of elements with a services object even if their domain is missing or not
// text; only text domains get an availability entry.
ServiceScan scan_services(const Json& services_listing) {
  ServiceScan scan;
  if (!services_listing.is_array()) return scan;
  for (const auto& element : services_listing) {
    const Json* services = member(element, "services");
    if (!services || !services->is_object()) continue;
    scan.total += services->size();
    const Json* domain = member(element, "domain");
    if (!domain || !domain->is_string()) continue;
    Json names = Json::array();
    for (const auto& [name, definition] : services->items()) names.push_back(name);
    // A domain listed twice replaces its earlier entry, while total still counts both.
    scan.availability[domain->get<std::string>()] = {{"count", services->size()}, {"services", std::move(names)}};
  }
  return scan;
}

// Entities per area, placed by their own area or their device's; areas in order of first appearance,
// registered areas without entities included.
struct AreaScan {
  // Area ids in order of first appearance; each is a key of areas.
  std::vector<std::string> order;
  TextMap<AreaData> areas;
  // Only areas whose id and name are both text get a name.
  std::unordered_map<std::string, std::string> names;
};

// Texts of the registries, which outlive the scan, are used in place without copies.
using TextViews = std::unordered_map<std::string_view, std::string_view>;

// Devices without a text id or with an empty area are left out; a repeated id keeps the last area.
TextViews device_areas_of(const util::DeviceRegistry& device_registry) {
  TextViews device_areas;
  for (const auto& device : device_registry) {
    if (device.id.is_text && !device.area_id.text.empty()) device_areas[device.id.text] = device.area_id.text;
  }
  return device_areas;
}

// Entity id and area, in registry order; a later entry for the same entity replaces the area.
std::vector<std::pair<std::string_view, std::string_view>> entity_areas_of(const util::EntityRegistry& entity_registry,
                                                                           const TextViews& device_areas) {
  // The entity's own area comes first; the device's area is used only when the entity has none.
  // Entities with neither are left out.
  std::vector<std::pair<std::string_view, std::string_view>> entity_areas;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const auto& entry : entity_registry) {
    const std::string_view entity_id = entry.entity_id.text;
    if (entity_id.empty()) continue;
    std::string_view area = entry.area_id.text;
    if (area.empty()) {
      if (!entry.device_id.is_text) continue;
      auto it = device_areas.find(entry.device_id.text);
      if (it == device_areas.end()) continue;
      area = it->second;
    }
    // A repeated entity keeps its first position but takes the later area, so it is counted once.
    auto [it, inserted] = index.try_emplace(entity_id, entity_areas.size());
    if (inserted) {
      entity_areas.emplace_back(entity_id, area);
    } else {
      entity_areas[it->second].second = area;
    }
  }
  return entity_areas;
}

// Areas reached through entities come first, in registry order. Registered areas without entities
// follow, since area_data adds an id only once. An area named by an entity but missing from the
// area registry still appears.
AreaScan scan_areas(const RegistryLists& registries) {
  AreaScan scan;
  for (const auto& area : registries.areas) {
    if (area.area_id.is_text && area.name.is_text) scan.names[std::string(area.area_id.text)] = std::string(area.name.text);
  }
  auto area_data = [&](std::string_view id) -> AreaData& {
    auto it = scan.areas.find(id);
    if (it == scan.areas.end()) {
      it = scan.areas.try_emplace(std::string(id)).first;
      scan.order.emplace_back(id);
    }
    return it->second;
  };
  const TextViews device_areas = device_areas_of(registries.devices);
  for (const auto& [entity_id, area] : entity_areas_of(registries.entities, device_areas)) {
    AreaData& data = area_data(area);
    ++data.count;
    data.domains.add(util::domain_of(entity_id));
  }
  for (const auto& area : registries.areas) {
    if (area.area_id.is_text) area_data(area.area_id.text);
  }
  return scan;
}

// Uses the full sorted domain list, so domains_filter does not change the insights;
// most_common_domains lists at most five.
Json ai_insights(const std::vector<std::pair<std::string, std::uint64_t>>& sorted_domains, const Tally& domain_counts) {
  Json most_common = Json::array();
  for (std::size_t i = 0; i < sorted_domains.size() && i < 5; ++i) most_common.push_back(sorted_domains[i].first);
  Json controllable = Json::array();
  for (const char* d : {"light", "switch", "climate", "media_player", "cover"}) {
    // Each listed domain is reported only when at least one entity of it exists.
    if (domain_counts.contains(d)) controllable.push_back(d);
  }
  Json monitoring = Json::array();
  for (const char* d : {"sensor", "binary_sensor", "camera"}) {
    if (domain_counts.contains(d)) monitoring.push_back(d);
  }
  return {{"most_common_domains", std::move(most_common)},
          {"controllable_devices", std::move(controllable)},
          {"monitoring_sensors", std::move(monitoring)},
          {"automation_ready", domain_counts.count("automation") >= 1}};
}

// notification_count and notifications (when asked for), repair_count and repairs.
void add_notifications_and_repairs(Json& out, const OverviewSources& src, const params::GetOverviewParams& p) {
  // Notifications appear only when asked for, while repairs are always counted; notifications is
  // added only when the count is above 0.
  if (p.include_notifications) {
    const std::uint64_t count = src.notifications.is_array() ? src.notifications.size() : 0;
    out["notification_count"] = count;
    if (count > 0) {
      out["notifications"] = list_objects(src.notifications, {"notification_id", "title", "message", "created_at"});
    }
  }
  // Repairs are read from an "issues" array in the repairs object; anything else counts as 0.
  const Json* issues = member(src.repairs, "issues");
  const std::uint64_t repair_count = issues && issues->is_array() ? issues->size() : 0;
  out["repair_count"] = repair_count;
  if (repair_count > 0) {
    out["repairs"] = list_objects(*issues, {"domain", "issue_id", "severity", "is_fixable", "translation_key"});
  }
}

// The listed state counts of a domain: the most common ones, the rest summed as `_other`.
Json states_summary(const DomainData& data, const OverviewSettings& s) {
  // Example: on 7, off 3, unavailable 1 with states_listed 2 gives {"on": 7, "off": 3, "_other":
  // 1}.
  const auto state_counts = data.states.sorted();
  Json summary = Json::object();
  std::uint64_t other = 0;
  for (std::size_t j = 0; j < state_counts.size(); ++j) {
    if (j < s.states_listed) {
      summary[state_counts[j].first] = state_counts[j].second;
    } else {
      other += state_counts[j].second;
    }
  }
  // _other appears only when some state was left out, so an unbounded states_listed never adds it.
  if (state_counts.size() > s.states_listed) summary["_other"] = other;
  return summary;
}

// domain_stats for the listed domains, with each domain's page of entities; `returned` counts them.
Json domain_stats(const std::vector<std::pair<std::string, std::uint64_t>>& domain_list, const StateScan& states,
                  const ServiceScan& services, const OverviewSettings& s, std::uint64_t offset,
                  std::uint64_t& returned) {
  std::vector<std::vector<const StateRecord*>> picks;
  picks.reserve(domain_list.size());
  // domain_list must hold only domains of states, since the find result is not checked.
  for (const auto& [domain, count] : domain_list) picks.push_back(pick_domain_entities(states.domains.find(domain)->second, s));
  std::vector<std::uint64_t> starts;
  // Paging runs over the picks, which may already be fewer than the domain's entities because of
  // the cap.
  const std::vector<std::uint64_t> sizes = page_sizes(picks, offset, s.budget, starts);

  Json stats_by_domain = Json::object();
  returned = 0;
  for (std::size_t i = 0; i < domain_list.size(); ++i) {
    const auto& [domain, count] = domain_list[i];
    const DomainData& data = states.domains.find(domain)->second;
    Json stats = Json::object();
    stats["count"] = count;
    stats["states_summary"] = states_summary(data, s);
    if (s.level == Level::Full) {
      if (data.device_classes.size() > 0) stats["device_types"] = tally_object(data.device_classes.sorted());
      if (const Json* availability = member(services.availability, domain)) stats["service_availability"] = *availability;
    }
    Json entities = Json::array();
    for (std::uint64_t j = 0; j < sizes[i]; ++j) {
      // starts[i] + j stays inside picks[i] because page_sizes keeps skip + take within its size.
      const Json state = util::state_json(*picks[i][starts[i] + j]);
      entities.push_back(overview_entity(state, s.include_entity_id, s.include_state));
    }
    returned += sizes[i];
    // Compares against the domain's full count, so any entity left out by the cap, the budget or
    // the offset sets truncated.
    const bool truncated = entities.size() < count;
    stats["entities"] = std::move(entities);
    stats["truncated"] = truncated;
    stats_by_domain[domain] = std::move(stats);
  }
  return stats_by_domain;
}

// has_more compares against all entities, including domains removed by domains_filter. next_offset
// adds the budget, not the returned count: offset 0, budget 200, 150 returned and 300 total give
// has_more true and next_offset 200.
Json pagination(std::uint64_t total_entities, std::uint64_t offset, std::uint64_t budget, std::uint64_t returned) {
  const bool has_more = saturating_add(offset, returned) < total_entities;
  return {{"total_entity_results", total_entities},
          {"offset", offset},
          {"limit", budget},
          {"entities_returned", returned},
          {"has_more", has_more},
          {"next_offset", has_more ? Json(saturating_add(offset, budget)) : Json(nullptr)}};
}

// Areas by entity count (most first, then by id); at level minimal only their counts.
Json area_analysis(const AreaScan& scan, Level level) {
  std::vector<std::string> sorted_areas = scan.order;
  // The comparator orders by count, then by id, so equal counts sort by id rather than first
  // appearance.
  std::stable_sort(sorted_areas.begin(), sorted_areas.end(), [&](const std::string& a, const std::string& b) {
    const auto ca = scan.areas.at(a).count, cb = scan.areas.at(b).count;
    return ca != cb ? ca > cb : a < b;
  });
  Json analysis = Json::object();
  for (const auto& id : sorted_areas) {
    const AreaData& data = scan.areas.at(id);
    if (level == Level::Minimal) {
      analysis[id] = {{"count", data.count}};
      continue;
    }
    // An area missing from the registry names itself by its id.
    auto name = scan.names.find(id);
    Json domain_counts_in_area = Json::object();
    for (const auto& [domain, n] : data.domains.entries()) domain_counts_in_area[domain] = n;
    analysis[id] = {{"name", name != scan.names.end() ? name->second : id},
                    {"count", data.count},
                    {"domains", std::move(domain_counts_in_area)}};
  }
  return analysis;
}

// The registries held as JSON values.
RegistryLists registries_of(const OverviewSources& src) {
  // Parses the three registry trees of src into records.
  return {util::AreaRegistry::of_tree(src.area_registry), util::DeviceRegistry::of_tree(src.device_registry),
          util::EntityRegistry::of_tree(src.entity_registry)};
}

}  // namespace

Json build_overview(const OverviewSources& src, const params::GetOverviewParams& p, std::string_view base_url) {
  // Views the states of src as a state list; src.states must outlive the build.
  return build_overview(util::StateList::view_of(src.states), registries_of(src), src, p, base_url);
}

Json build_overview(const util::StateList& state_list, const OverviewSources& src, const params::GetOverviewParams& p,
                    std::string_view base_url) {
  return build_overview(state_list, registries_of(src), src, p, base_url);
}

Json build_overview(const util::StateList& state_list, const RegistryLists& registries, const OverviewSources& src,
                    const params::GetOverviewParams& p, std::string_view base_url) {
  const OverviewSettings s = overview_settings(p);
  const Json empty_object = Json::object();
  // A config that is not an object is read as an empty one, so its members come out as missing.
  const Json& config = src.config.is_object() ? src.config : empty_object;

  StateScan states = scan_states(state_list);
  ServiceScan services = scan_services(src.services);
  const AreaScan areas = scan_areas(registries);

  const auto sorted_domains = states.domain_counts.sorted();
  std::vector<std::pair<std::string, std::uint64_t>> domain_list;
  // Keeps the domains in count order, dropping those absent from domains_filter when it is given.
  for (const auto& entry : sorted_domains) {
    if (p.domains_filter &&
        std::find(p.domains_filter->begin(), p.domains_filter->end(), entry.first) == p.domains_filter->end()) {
      continue;
    }
    domain_list.push_back(entry);
  }

  Json out = Json::object();
  out["system_info"] = overview_system_info(config, base_url, s.level);
  out["system_summary"] = {{"total_entities", states.total_entities},
                           {"total_domains", states.domain_counts.size()},
                           {"total_services", services.total},
                           {"total_areas", registries.areas.size()}};
  out["ai_insights"] = ai_insights(sorted_domains, states.domain_counts);
  add_notifications_and_repairs(out, src, p);
  std::uint64_t returned = 0;
  // domain_stats also sets returned, which pagination reads next, so this order matters.
  out["domain_stats"] = domain_stats(domain_list, states, services, s, p.offset, returned);
  out["pagination"] = pagination(states.total_entities, p.offset, s.budget, returned);
  out["area_analysis"] = area_analysis(areas, s.level);
  if (s.level == Level::Full) {
    out["device_types"] = tally_object(states.device_classes.sorted());
    out["service_availability"] = std::move(services.availability);
  }
  return success_response(std::move(out));
}

vexa::Result<Json> get_overview(const RestClient& rest, WsPool& ws, const HaConfig& config,
                                const params::GetOverviewParams& p) {
  // The eight sources, all requested at once; the states and the registries as compact records, the
  // registries read once every answer is in (the readers' buffers are then free to be reused).
  vexa::Result<util::StateList> states = util::StateList();
  // Each slot starts as an empty-array result and is overwritten only by its own task; tasks 0 and
  // 3 to 5 write their results through these captures and return an empty Json.
  std::vector<vexa::Result<ha::ResultText>> registry_texts(3, ha::ResultText::of_value(Json::array()));
  std::vector<vexa::Result<Json>> fetched = util::run_concurrently(8, 8, [&](std::size_t i) -> vexa::Result<Json> {
    namespace cmd = ha::commands;
    switch (i) {
      case 0:
        states = rest.get_state_list();
        if (!states) return vexa::fail(states.error());
        return Json();
      case 1: return rest.get_config();
      case 2: return rest.get_services();
      case 3: registry_texts[0] = ws.command_for_text(cmd::entity_registry_list()); return Json();
      case 4: registry_texts[1] = ws.command_for_text(cmd::device_registry_list()); return Json();
      case 5: registry_texts[2] = ws.command_for_text(cmd::area_registry_list()); return Json();
      case 6: return ws.command(cmd::persistent_notifications());
      default: return ws.command(cmd::repair_issues());
    }
  });
  // Without the entity states an overview would claim an empty installation: report the failure.
  if (!fetched[0]) {
    return std::unexpected(fetched[0].error().prefixed("Cannot build the overview, the entity states are unavailable: "));
  }
  RegistryLists registries;
  registries.entities = registry_or_empty<util::EntityEntry>(registry_texts[0]);
  registries.devices = registry_or_empty<util::DeviceEntry>(registry_texts[1]);
  registries.areas = registry_or_empty<util::AreaEntry>(registry_texts[2]);
  OverviewSources sources;
  // A failed config, services, notifications or repairs fetch becomes an empty object, array,
  // array or issue list.
  sources.config = util::value_or(std::move(fetched[1]), Json::object());
  sources.services = util::value_or(std::move(fetched[2]), Json::array());
  sources.notifications = util::value_or(std::move(fetched[6]), Json::array());
  sources.repairs = util::value_or(std::move(fetched[7]), Json{{"issues", Json::array()}});
  // The address as the logs show it: user-info in the URL is a secret.
  return build_overview(*states, registries, sources, p, redact_url(config.ha_url));
}

}  // namespace domobridge::tools::search

namespace domobridge::tools {

// Forwards the handles and parameters to get_overview.
BodyResult run_ha_get_overview(const ToolHandles& h, params::GetOverviewParams&& p) {
  return search::get_overview(h.rest, h.ws, h.config, p);
}

}  // namespace domobridge::tools
