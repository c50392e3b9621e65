// The installation overview built from its eight sources: member order, detail levels, sampling,
// budgets and paging.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/search/overview.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::search {
namespace {

using ::testing::ElementsAre;

// Same shape as the state helper of the fuzzy tests, plus an optional device_class attribute.
Json state(const std::string& id, const char* name, Json value, const char* device_class = nullptr) {
  Json s = {{"entity_id", id}, {"state", std::move(value)}, {"attributes", Json::object()}};
  if (name) s["attributes"]["friendly_name"] = name;
  if (device_class) s["attributes"]["device_class"] = device_class;
  return s;
}

OverviewSources small_home() {
  // "weird" has no dot and a numeric state, making a fourth domain whose state is summarised as
  // "unknown".
  OverviewSources s;
  s.states = Json::array({state("light.a", "A", "on"), state("light.b", "B", "off"), state("light.c", nullptr, "on"),
                          state("sensor.t", "T", "21", "temperature"), state("sensor.h", "H", "50", "humidity"),
                          state("automation.x", "X", "on"), Json{{"entity_id", "weird"}, {"state", 5}}});
  s.config = {{"version", "2024.1.0"}, {"location_name", "Home"}, {"time_zone", "Europe/Paris"},
              {"language", "fr"},      {"state", "RUNNING"},      {"country", "FR"},
              {"components", {"a", "b"}}};
  s.services = Json::parse(R"j([{"domain":"light","services":{"turn_on":{},"turn_off":{}}},
                              {"domain":"switch","services":{"toggle":{}}}, {"services":{"x":{}}}])j");
  // light.b has no area of its own but reaches kitchen through device dev1. sensor.t names an area
  // missing from the area registry. The entry with an empty id adds nothing.
  s.entity_registry = Json::parse(R"j([{"entity_id":"light.a","area_id":"kitchen"},
                                      {"entity_id":"light.b","area_id":null,"device_id":"dev1"},
                                      {"entity_id":"sensor.t","area_id":"ghost"}, {"entity_id":""}])j");
  s.device_registry = Json::parse(R"j([{"id":"dev1","area_id":"kitchen"}])j");
  s.area_registry = Json::parse(R"j([{"area_id":"kitchen","name":"Kitchen"},{"area_id":"bedroom","name":"Bedroom"}])j");
  s.notifications = Json::parse(R"j([{"notification_id":"n1","title":"t","message":"m","created_at":"c","extra":1}])j");
  s.repairs = Json::parse(
      R"j({"issues":[{"domain":"d","issue_id":"i","severity":"s","is_fixable":true,"translation_key":"k"}]})j");
  return s;
}

TEST(Overview, MinimalAnswerInFull) {
  // Default parameters give the minimal level. Domains come by count and then by first appearance.
  // total_services is 2 + 1 + 1 = 4, so it includes the entry without a domain. The notification
  // loses its extra member. The unset limit is the largest std::size_t. Kitchen counts 2 through
  // light.a and dev1; bedroom appears with 0.
  const Json out = build_overview(small_home(), params::GetOverviewParams{}, "http://ha.local:8123");
  EXPECT_EQ(vexa::json::dump(out),
            R"j({"success":true,)j"
            R"j("system_info":{"version":"2024.1.0","location_name":"Home","time_zone":"Europe/Paris","language":"fr",)j"
            R"j("state":"RUNNING","base_url":"http://ha.local:8123"},)j"
            R"j("system_summary":{"total_entities":7,"total_domains":4,"total_services":4,"total_areas":2},)j"
            R"j("ai_insights":{"most_common_domains":["light","sensor","automation","weird"],)j"
            R"j("controllable_devices":["light"],"monitoring_sensors":["sensor"],"automation_ready":true},)j"
            R"j("notification_count":1,)j"
            R"j("notifications":[{"notification_id":"n1","title":"t","message":"m","created_at":"c"}],)j"
            R"j("repair_count":1,)j"
            R"j("repairs":[{"domain":"d","issue_id":"i","severity":"s","is_fixable":true,"translation_key":"k"}],)j"
            R"j("domain_stats":{)j"
            R"j("light":{"count":3,"states_summary":{"on":2,"off":1},)j"
            R"j("entities":[{"friendly_name":"A"},{"friendly_name":"B"},{"friendly_name":null}],"truncated":false},)j"
            R"j("sensor":{"count":2,"states_summary":{"21":1,"50":1},)j"
            R"j("entities":[{"friendly_name":"T"},{"friendly_name":"H"}],"truncated":false},)j"
            R"j("automation":{"count":1,"states_summary":{"on":1},"entities":[{"friendly_name":"X"}],"truncated":false},)j"
            R"j("weird":{"count":1,"states_summary":{"unknown":1},"entities":[{"friendly_name":null}],"truncated":false}},)j"
            R"j("pagination":{"total_entity_results":7,"offset":0,"limit":18446744073709551615,"entities_returned":7,)j"
            R"j("has_more":false,"next_offset":null},)j"
            R"j("area_analysis":{"kitchen":{"count":2},"ghost":{"count":1},"bedroom":{"count":0}}})j");
}

TEST(Overview, FullLevelAddsSystemMembersDeviceTypesAndServices) {
  params::GetOverviewParams p;
  p.detail_level = "full";
  p.include_notifications = false;
  // The full level adds country, components_loaded (the component count), entity_id and state per
  // entity, device_types, service availability and area names. Without a registry name, "ghost"
  // shows its id. With notifications off, their members vanish entirely. Its default limit is 200.
  const Json out = build_overview(small_home(), p, "u");
  EXPECT_EQ(vexa::json::dump(out["system_info"]),
            R"j({"version":"2024.1.0","location_name":"Home","time_zone":"Europe/Paris","language":"fr","state":"RUNNING",)j"
            R"j("base_url":"u","country":"FR","components_loaded":2})j");
  EXPECT_FALSE(out.contains("notification_count"));
  EXPECT_EQ(vexa::json::dump(out["domain_stats"]["light"]),
            R"j({"count":3,"states_summary":{"on":2,"off":1},)j"
            R"j("service_availability":{"count":2,"services":["turn_on","turn_off"]},)j"
            R"j("entities":[{"friendly_name":"A","entity_id":"light.a","state":"on"},)j"
            R"j({"friendly_name":"B","entity_id":"light.b","state":"off"},)j"
            R"j({"friendly_name":null,"entity_id":"light.c","state":"on"}],"truncated":false})j");
  EXPECT_EQ(vexa::json::dump(out["domain_stats"]["sensor"]["device_types"]), R"j({"temperature":1,"humidity":1})j");
  EXPECT_EQ(vexa::json::dump(out["area_analysis"]["kitchen"]), R"j({"name":"Kitchen","count":2,"domains":{"light":2}})j");
  EXPECT_EQ(vexa::json::dump(out["area_analysis"]["ghost"]), R"j({"name":"ghost","count":1,"domains":{"sensor":1}})j");
  EXPECT_EQ(vexa::json::dump(out["device_types"]), R"j({"temperature":1,"humidity":1})j");
  EXPECT_EQ(vexa::json::dump(out["service_availability"]),
            R"j({"light":{"count":2,"services":["turn_on","turn_off"]},"switch":{"count":1,"services":["toggle"]}})j");
  EXPECT_EQ(out["pagination"]["limit"], 200);
}

TEST(Overview, LevelsAreCaseSensitiveAndFlagsOverrideDefaults) {
  params::GetOverviewParams p;
  // "Full" is not recognised, so the minimal shape holds: no device_types and names only.
  p.detail_level = "Full";
  Json out = build_overview(small_home(), p, "u");
  EXPECT_FALSE(out.contains("device_types"));
  EXPECT_EQ(vexa::json::dump(out["domain_stats"]["automation"]["entities"]), R"j([{"friendly_name":"X"}])j");
  p.detail_level = "standard";
  // Explicit flags win over the level's defaults in both directions.
  p.include_state = false;
  p.include_entity_id = true;
  out = build_overview(small_home(), p, "u");
  EXPECT_EQ(vexa::json::dump(out["domain_stats"]["automation"]["entities"]),
            R"j([{"friendly_name":"X","entity_id":"automation.x"}])j");
}

OverviewSources one_domain(std::size_t n, const std::string& domain = "sensor") {
  OverviewSources s;
  s.states = Json::array();
  // States cycle through seven values, so in 25 entities states 0 to 3 occur four times each and 4
  // to 6 three times each.
  for (std::size_t i = 0; i < n; ++i) s.states.push_back(state(domain + ".e" + std::to_string(i), nullptr, std::to_string(i % 7)));
  // Repairs as an empty object give repair_count 0 and no repairs member.
  s.repairs = Json::object();
  return s;
}

std::vector<std::string> entity_ids(const Json& entities) {
  std::vector<std::string> ids;
  for (const auto& e : entities) ids.push_back(e["entity_id"].get<std::string>());
  return ids;
}

TEST(Overview, MinimalSamplesEvenlyAndSummarisesStates) {
  params::GetOverviewParams p;
  p.include_entity_id = true;
  const Json out = build_overview(one_domain(25), p, "u");
  const Json& stats = out["domain_stats"]["sensor"];
  // Minimal keeps ten per domain; the picks fit a step of 25 / 10 = 2 in integer division,
  // starting at e0.
  EXPECT_THAT(entity_ids(stats["entities"]), ElementsAre("sensor.e0", "sensor.e2", "sensor.e4", "sensor.e6", "sensor.e8",
                                                         "sensor.e10", "sensor.e12", "sensor.e14", "sensor.e16", "sensor.e18"));
  EXPECT_TRUE(stats["truncated"].get<bool>());
  // Seven distinct states: the five most common and the rest under _other.
  EXPECT_EQ(stats["states_summary"].size(), 6u);
  // The top five hold 4·4 + 3 = 19 entities, so the two remaining states put 6 under _other.
  EXPECT_EQ(stats["states_summary"]["_other"], 6);
  EXPECT_EQ(out["pagination"]["entities_returned"], 10);
  // has_more because only ten of the 25 entities were returned.
  EXPECT_TRUE(out["pagination"]["has_more"].get<bool>());
  EXPECT_EQ(out["repair_count"], 0);
  EXPECT_FALSE(out.contains("repairs"));

  // No cap at all with max_entities_per_domain 0: every entity and every state.
  p.max_entities_per_domain = 0;
  const Json uncapped = build_overview(one_domain(25), p, "u");
  EXPECT_EQ(uncapped["domain_stats"]["sensor"]["entities"].size(), 25u);
  EXPECT_EQ(uncapped["domain_stats"]["sensor"]["states_summary"].size(), 7u);
}

TEST(Overview, StandardBudgetSharesAndMinimumPerDomain) {
  OverviewSources s;
  s.states = Json::array();
  // 20 domains of 15 entities each: 300 entities, budget 200, 3 × 20 = 60 guaranteed, pool 140.
  for (int d = 0; d < 20; ++d) {
    for (int i = 0; i < 15; ++i) s.states.push_back(state("d" + std::to_string(d) + ".e" + std::to_string(i), "n", "on"));
  }
  params::GetOverviewParams p;
  p.detail_level = "standard";
  const Json out = build_overview(s, p, "u");
  // Each domain: min(15, 3 + 140·15/300) = 10.
  for (const auto& [domain, stats] : out["domain_stats"].items()) {
    ASSERT_EQ(stats["entities"].size(), 10u) << domain;
    // Standard shows the state but not the entity_id.
    EXPECT_EQ(vexa::json::dump(stats["entities"][0]), R"j({"friendly_name":"n","state":"on"})j");
  }
  // 20 domains × 10 picks fill the budget of 200 exactly, and next_offset points past them.
  EXPECT_EQ(out["pagination"]["entities_returned"], 200);
  EXPECT_EQ(out["pagination"]["next_offset"], 200);

  // A limit of 0 still shows up to three per domain at offset 0, and nothing past it.
  p.limit = 0;
  EXPECT_EQ(build_overview(s, p, "u")["domain_stats"]["d0"]["entities"].size(), 3u);
  p.offset = 1;
  // With limit 0 and an offset of 1, even the three per-domain minimum is gone.
  EXPECT_EQ(build_overview(s, p, "u")["pagination"]["entities_returned"], 0);
}

TEST(Overview, OffsetPagesThePicksAsOneSequence) {
  OverviewSources s;
  s.states = Json::array();
  for (int i = 0; i < 10; ++i) s.states.push_back(state("big.e" + std::to_string(i), nullptr, "on"));
  for (int i = 0; i < 3; ++i) s.states.push_back(state("small.e" + std::to_string(i), nullptr, "on"));
  params::GetOverviewParams p;
  p.detail_level = "full";
  p.offset = 5;
  // Full level keeps all 13 entities, so the offset counts through the single sequence of picks.
  const Json out = build_overview(s, p, "u");
  // Domains by count: big (10 picks) then small (3): skip 5 of big.
  EXPECT_THAT(entity_ids(out["domain_stats"]["big"]["entities"]),
              ElementsAre("big.e5", "big.e6", "big.e7", "big.e8", "big.e9"));
  EXPECT_EQ(out["domain_stats"]["small"]["entities"].size(), 3u);

  p.offset = 12;
  // Offset 12 passes all ten of big and two of small.
  const Json later = build_overview(s, p, "u");
  EXPECT_TRUE(later["domain_stats"]["big"]["entities"].empty());
  EXPECT_THAT(entity_ids(later["domain_stats"]["small"]["entities"]), ElementsAre("small.e2"));
}

TEST(Overview, DomainsFilterNarrowsStatsButNotSummaries) {
  params::GetOverviewParams p;
  // An empty filter, as opposed to none at all, keeps every domain out of domain_stats.
  p.domains_filter = std::vector<std::string>{};
  Json out = build_overview(small_home(), p, "u");
  EXPECT_TRUE(out["domain_stats"].empty());
  EXPECT_EQ(out["pagination"]["entities_returned"], 0);
  // Summaries and insights still cover every domain of the states.
  EXPECT_EQ(out["system_summary"]["total_domains"], 4);
  EXPECT_EQ(out["ai_insights"]["most_common_domains"].size(), 4u);

  // The filter is case-sensitive: "Light" keeps no light entity.
  p.domains_filter = std::vector<std::string>{"sensor", "Light"};
  out = build_overview(small_home(), p, "u");
  EXPECT_EQ(vexa::json::dump(out["domain_stats"]).find("light"), std::string::npos);
  EXPECT_TRUE(out["domain_stats"].contains("sensor"));
}

}  // namespace
}  // namespace domobridge::tools::search
