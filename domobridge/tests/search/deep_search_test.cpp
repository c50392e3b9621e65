// ha_deep_search against the fake Home Assistant: where configurations come from, how every kind
// is scored, and how the matches of all kinds share one page.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "tools/search/search.hpp"
#include "vexa/testing/ports.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace search = tools::search;
namespace params = tools::params;

// The fixture's fake holds five states: automations wake (id a1) and sleep (id a2), one script,
// one timer and one light. The light is of no kind the search covers. The two 300 ms limits keep
// short the tests that leave a bulk read or a list command hanging.
class DeepSearch : public HaFixture {
 protected:
  DeepSearch() {
    // The "id" attribute is the key of the one-by-one REST read that later tests expect, as in
    // /api/config/automation/config/a1 and .../a2.
    ha.set_state(state("automation.wake", "Wake up", "on", {{"id", "a1"}}));
    ha.set_state(state("automation.sleep", "Sleep", "on", {{"id", "a2"}}));
    ha.set_state(state("script.movie_time", "Movie time", "off"));
    ha.set_state(state("timer.laundry", "Laundry timer", "idle"));
    ha.set_state(state("light.kitchen", "Kitchen", "on"));
    timing.bulk_rest = std::chrono::milliseconds(300);
    timing.ws_list = std::chrono::milliseconds(300);
  }

  // Calls deep_search on the fixture's clients. A failure is recorded with its message, which is
  // streamed only when the check fails, so error() is never read on success. JSON null is returned
  // then, so the test goes on and fails on its own checks.
  Json run(params::DeepSearchParams p) {
    auto out = search::deep_search(*rest, *ws, *config, p, timing);
    EXPECT_TRUE(out.has_value()) << out.error().message;
    return out ? *out : Json(nullptr);
  }

  // An empty `types` leaves search_types unset, so the default kinds apply. An explicitly empty
  // list is a different case, built by hand in SearchTypesAreNormalisedAndEchoed.
  static params::DeepSearchParams query(std::string q, std::vector<std::string> types = {}) {
    params::DeepSearchParams p;
    p.query = std::move(q);
    if (!types.empty()) p.search_types = std::move(types);
    return p;
  }

  // Serves every automation configuration in one reply. Only the first entry carries an id (a1)
  // and holds light.turn_on. The second has no id, so no state's "id" attribute points at it.
  void serve_automation_configs_in_bulk() {
    ha.on("GET", "/api/config/automation/config",
          FakeHa::HttpReply::json(Json::parse(R"j([{"id":"a1","alias":"Wake","action":[{"service":"light.turn_on"}]},
                                                   {"alias":"no id"}])j")));
  }

  // Passed to every run(); tests change its fields before calling.
  search::DeepSearchTiming timing;
};

// Only wake's configuration holds "turn_on", so it is the one match, found in config but not in
// its name. No WebSocket command is sent, and a2 is not read one by one even though the bulk reply
// had nothing for it.
TEST_F(DeepSearch, BulkConfigurationsAreScoredAndNothingElseIsFetched) {
  serve_automation_configs_in_bulk();
  auto p = query("turn_on", {"automation"});
  p.include_config = true;
  // Every kind's array is present even when that kind was not searched. Without a limit the page
  // reports limit 5, and next_offset is null when nothing follows.
  EXPECT_EQ(text(run(p)),
            R"j({"success":true,"query":"turn_on","search_types":["automation"],"automations":[)j"
            R"j({"entity_id":"automation.wake","friendly_name":"Wake up","score":100,"match_in_name":false,)j"
            R"j("match_in_config":true,"config":{"id":"a1","alias":"Wake","action":[{"service":"light.turn_on"}]}}],)j"
            R"j("scripts":[],"helpers":[],"dashboards":[],"total_matches":1,"offset":0,"limit":5,"count":1,)j"
            R"j("has_more":false,"next_offset":null})j");
  EXPECT_THAT(command_types(), IsEmpty());
  EXPECT_TRUE(ha.requests("GET", "/api/config/automation/config/a2").empty());
}

TEST_F(DeepSearch, FallsBackToListCommandsThenToOneByOne) {
  // No bulk REST route: the first list command is unknown, the second answers.
  ha.on_command("automation/config/list",
                FakeHa::WsReply::result(Json::parse(R"j([{"id":"a2","trigger":{"at":"22:00"}}])j")));
  Json out = run(query("22:00", {"automations"}));
  // "automations" is accepted as a kind. The newer list command is tried first; the older one
  // answers here.
  EXPECT_THAT(command_types(), ElementsAre("config/automation/config/list", "automation/config/list"));
  ASSERT_EQ(out["automations"].size(), 1u);
  EXPECT_EQ(out["automations"][0]["entity_id"], "automation.sleep");

  // Nothing in bulk at all: one request per automation, the configurations found are scored.
  ha.clear_records();
  // Both list commands now fail, so each automation is read by its state's id. a2 has no route
  // here, yet a1's configuration alone yields the match.
  ha.on_command("automation/config/list", FakeHa::WsReply::error("unknown_command", "Unknown command."));
  ha.on("GET", "/api/config/automation/config/a1", FakeHa::HttpReply::json({{"id", "a1"}, {"note", "sunrise"}}));
  out = run(query("sunrise", {"automation"}));
  EXPECT_EQ(ha.requests("GET", "/api/config/automation/config/a1").size(), 1u);
  EXPECT_EQ(ha.requests("GET", "/api/config/automation/config/a2").size(), 1u);
  ASSERT_EQ(out["automations"].size(), 1u);
  EXPECT_EQ(out["automations"][0]["entity_id"], "automation.wake");
}

// The bulk REST read hangs and the budget is already spent, so no per-automation read is made.
// Both automations count as not searched, and "wake" still matches automation.wake by name. The
// result omits config fields and carries partial and a warning.
TEST_F(DeepSearch, SlowBulkFetchAndSpentBudgetFallBackToNamesAndSaySo) {
  ha.on("GET", "/api/config/automation/config", FakeHa::HttpReply::hanging());
  timing.automation_budget = std::chrono::milliseconds(-1);  // spent before the first read
  const Json out = run(query("wake", {"automation"}));
  EXPECT_TRUE(ha.requests("GET", "/api/config/automation/config/a1").empty());
  EXPECT_THAT(command_types(), ElementsAre("config/automation/config/list", "automation/config/list"));
  ASSERT_EQ(out["automations"].size(), 1u);
  EXPECT_EQ(text(out["automations"][0]),
            R"j({"entity_id":"automation.wake","friendly_name":"Wake up","score":100,"match_in_name":true,"match_in_config":false})j");
  // Scripts show 0 because only the automation kind was asked for.
  EXPECT_EQ(text(out["configurations_not_searched"]), R"j({"automations":2,"scripts":0})j");
  EXPECT_EQ(out["partial"], true);
  EXPECT_EQ(out["warning"],
            "Search incomplete: the configurations of 2 automations could not be read in time or at all; those were "
            "matched by entity id and name only, so more of them may hold the query.");
}

// Answers `automation/config` and `script/config` from a table of configurations by entity id, as
// Home Assistant does from what it holds loaded; an entity missing from the table is not found.
FakeHa::WsHandler configs_by_entity(Json table) {
  // Three outcomes come from the table. An absent entity gets a not_found error. A null value gets
  // no reply, so the caller waits until its own limit. Any other value is returned under "config".
  return [table = std::move(table)](const FakeHa::WsCommand& c) {
    // A command without entity_id looks up "", which no table here holds, so it gets not_found.
    const std::string entity_id = c.message.value("entity_id", "");
    if (!table.contains(entity_id)) return FakeHa::WsReply::error("not_found", "Entity not found");
    if (table[entity_id].is_null()) return FakeHa::WsReply::none();  // never answers
    return FakeHa::WsReply::result({{"config", table[entity_id]}});
  };
}

// Wake's "target" and porch's "data" both name light.hall; sleep's configuration does not.
// automation.gone is absent from the table, so its command gets not_found.
TEST_F(DeepSearch, ConfigurationsAreReadByEntityOverTheWebSocket) {
  // An automation without an id: REST could not read it by identifier, the WebSocket can.
  ha.set_state(state("automation.porch", "Porch", "on"));
  ha.set_state(state("automation.gone", "Gone", "unavailable"));  // Home Assistant no longer has it
  const FakeHa::WsHandler answer = configs_by_entity(Json::parse(R"j({
      "automation.wake": {"id": "a1", "action": [{"service": "light.turn_on", "target": {"entity_id": "light.hall"}}]},
      "automation.sleep": {"id": "a2", "action": [{"service": "light.turn_off"}]},
      "automation.porch": {"alias": "Porch", "action": [{"service": "light.turn_on", "data": {"entity_id": "light.hall"}}]},
      "script.movie_time": {"sequence": [{"service": "light.turn_off", "target": {"entity_id": "light.hall"}}]}})j"));
  ha.on_command("automation/config", answer);
  ha.on_command("script/config", answer);
  auto p = query("light.hall", {"automation", "script"});
  p.include_config = true;
  const Json out = run(p);

  std::vector<std::string> found;
  // Automations are collected before scripts. Within a kind the expected order follows the order
  // in which the states were set.
  for (const auto& kind : {"automations", "scripts"}) {
    for (const auto& hit : out[kind]) found.push_back(hit["entity_id"].get<std::string>());
  }
  EXPECT_THAT(found, ElementsAre("automation.wake", "automation.porch", "script.movie_time"));
  EXPECT_EQ(out["automations"][0]["config"]["id"], "a1");
  // script_id is the entity id without the "script." prefix.
  EXPECT_EQ(out["scripts"][0]["script_id"], "movie_time");
  EXPECT_FALSE(out.contains("partial")) << "an entity Home Assistant does not have holds nothing to search";
  // No per-id REST read may happen for either kind; every configuration here came over the
  // WebSocket.
  for (const auto& request : ha.requests()) {
    EXPECT_FALSE(request.path.starts_with("/api/config/automation/config/") ||
                 request.path.starts_with("/api/config/script/config/"))
        << "read over REST: " << request.path;
  }
}

// Wake answers with "sunrise". Sleep's WebSocket command never answers and its REST read gets a
// 500, so only sleep is left unread. The 300 ms budget ends the wait.
TEST_F(DeepSearch, ConfigurationsUnreadWithinTheBudgetAreCounted) {
  ha.on_command("automation/config", configs_by_entity(Json::parse(R"j({
      "automation.wake": {"id": "a1", "description": "sunrise"}, "automation.sleep": null})j")));
  ha.on("GET", "/api/config/automation/config/a2", FakeHa::HttpReply::text("boom", 500));
  timing.automation_budget = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  const Json out = run(query("sunrise", {"automation"}));
  // The 5 s bound leaves slack over the 300 ms budget while staying far below the pool's 30 s
  // command limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the budget bounds the reads";
  ASSERT_EQ(out["automations"].size(), 1u);
  EXPECT_EQ(out["automations"][0]["entity_id"], "automation.wake");
  EXPECT_EQ(text(out["configurations_not_searched"]), R"j({"automations":1,"scripts":0})j");
  // With one unread configuration the warning uses the singular "automation".
  EXPECT_THAT(out["warning"].get<std::string>(), StartsWith("Search incomplete: the configurations of 1 automation could"));
}

// Matching ignores case: "MEDIA" finds "media_player" in the script's configuration. Guest mode
// does not match, and neither does the default dashboard ("Home", view "Overview").
TEST_F(DeepSearch, ScriptsHelpersAndDashboards) {
  ha.on("GET", "/api/config/script/config",
        FakeHa::HttpReply::json(Json::parse(R"j([{"alias":"Movie Time","sequence":[{"service":"media_player.play_media"}]}])j")));
  ha.on_command("input_boolean/list",
                FakeHa::WsReply::result(Json::parse(R"j([{"id":"guest_mode","name":"Guest mode"},{"name":"media room"}])j")));
  ha.on_command("lovelace/dashboards/list",
                FakeHa::WsReply::result(Json::parse(R"j([{"url_path":"dash-media","title":"Media"},{"title":"Home"}])j")));
  ha.on_command("lovelace/config", [](const FakeHa::WsCommand& c) {
    const bool named = c.message.contains("url_path");
    return FakeHa::WsReply::result({{"views", {{{"title", named ? "Media wall" : "Overview"}}}}});
  });
  const Json out = run(query("MEDIA", {"scripts", "helpers", "dashboards"}));
  EXPECT_EQ(text(out["scripts"]),
            R"j([{"entity_id":"script.movie_time","friendly_name":"Movie time","script_id":"movie_time","score":100,)j"
            R"j("match_in_name":false,"match_in_config":true}])j");
  // The helper listed without an id yields the entity id "input_boolean." with nothing after the
  // dot.
  EXPECT_EQ(text(out["helpers"]),
            R"j([{"entity_id":"input_boolean.","friendly_name":"media room","helper_type":"input_boolean","score":100,)j"
            R"j("match_in_name":true,"match_in_config":true}])j");
  EXPECT_EQ(text(out["dashboards"]), R"j([{"dashboard_url":"dash-media","dashboard_title":"Media","score":100}])j");
  // The entry without url_path is the default dashboard: fetched without one, no extra "Default".
  std::vector<std::string> dashboards;
  // Keeps each raw lovelace/config command from its "type" key onward, to see which url_path was
  // sent. The closing quote in the pattern keeps longer command types out.
  for (const auto& raw : ha.ws_commands_raw()) {
    if (raw.find("lovelace/config\"") != std::string::npos) dashboards.push_back(raw.substr(raw.find("\"type\"")));
  }
  // The named dashboard is fetched first. The default dashboard's command carries no url_path key
  // at all.
  EXPECT_THAT(dashboards, ElementsAre(R"j("type":"lovelace/config","url_path":"dash-media"})j", R"j("type":"lovelace/config"})j"));
}

// No helper list command is served, so "laundry" finds the timer through the states, typed by its
// domain and without a match_in_config key. The energy dashboard's title "Power" misses. The
// default dashboard, though not listed, is still fetched; it matches as "lovelace" titled
// "Default".
TEST_F(DeepSearch, StateHelpersAndTheDefaultDashboardFetchedLast) {
  ha.on_command("lovelace/dashboards/list", FakeHa::WsReply::result(Json::parse(R"j([{"url_path":"energy"}])j")));
  ha.on_command("lovelace/config", [](const FakeHa::WsCommand& c) {
    return FakeHa::WsReply::result({{"title", c.message.contains("url_path") ? "Power" : "Laundry room"}});
  });
  const Json out = run(query("laundry", {"helper", "dashboard"}));
  EXPECT_EQ(text(out["helpers"]),
            R"j([{"entity_id":"timer.laundry","friendly_name":"Laundry timer","helper_type":"timer","score":100,"match_in_name":true}])j");
  EXPECT_EQ(text(out["dashboards"]), R"j([{"dashboard_url":"lovelace","dashboard_title":"Default","score":100}])j");
}

TEST_F(DeepSearch, SearchTypesAreNormalisedAndEchoed) {
  // Only "automations" is rewritten. "Scripts" and the unknown "widgets" are echoed as given, and
  // no script configuration is fetched.
  Json out = run(query("x", {"automations", "Scripts", "widgets"}));
  EXPECT_EQ(text(out["search_types"]), R"j(["automation","Scripts","widgets"])j");
  EXPECT_TRUE(ha.requests("GET", "/api/config/script/config").empty());

  out = run(query("x"));
  // Without search_types the three default kinds apply.
  EXPECT_EQ(text(out["search_types"]), R"j(["automation","script","helper"])j");

  ha.clear_records();
  // An explicitly empty list searches no kind, yet the states are still read exactly once.
  params::DeepSearchParams none = query("x");
  none.search_types = std::vector<std::string>{};
  out = run(none);
  EXPECT_EQ(out["total_matches"], 0);
  EXPECT_EQ(ha.requests("GET", "/api/states").size(), 1u);
}

// "e" matches wake, sleep, movie_time and the laundry timer: 4 in total. Offset 1 with limit 2
// gives sleep and movie_time, so next_offset is 1 + 2 = 3.
TEST_F(DeepSearch, OnePageAcrossKindsInScoreOrder) {
  serve_automation_configs_in_bulk();
  ha.on("GET", "/api/config/script/config", FakeHa::HttpReply::json(Json::array()));
  // Exact mode: everything scores 100 and keeps the order automations, scripts, helpers.
  auto p = query("e");
  p.limit = 2;
  p.offset = 1;
  Json out = run(p);
  EXPECT_EQ(out["automations"].size(), 1u);
  EXPECT_EQ(out["automations"][0]["entity_id"], "automation.sleep");
  EXPECT_EQ(out["scripts"][0]["entity_id"], "script.movie_time");
  EXPECT_EQ(out["total_matches"], 4);
  EXPECT_EQ(out["next_offset"], 3);

  // A limit of 0 returns no matches, reports limit 1, and reports has_more because 4 matches
  // exist.
  p.limit = 0;
  p.offset = 0;
  out = run(p);
  EXPECT_EQ(out["count"], 0);
  EXPECT_EQ(out["limit"], 1);
  EXPECT_TRUE(out["has_more"].get<bool>());

  // Fuzzy mode ranks all kinds together.
  p = query("wake up");
  p.exact_match = false;
  out = run(p);
  ASSERT_FALSE(out["automations"].empty());
  EXPECT_EQ(out["automations"][0]["entity_id"], "automation.wake");
  EXPECT_GT(out["automations"][0]["score"].get<std::uint32_t>(), 100u);
}

// If the states cannot be read, the whole call fails with -32603. Nothing else is requested,
// neither a configuration over REST nor any WebSocket command. The end of the message is checked
// only for the 500 case.
TEST_F(DeepSearch, UnreadableStatesFailTheCall) {
  struct Case {
    const char* name;
    FakeHa::HttpReply reply;
    bool closed_port = false;
    std::string cause = {};  // the end of the message; empty: not checked
  };
  const std::vector<Case> cases = {
      {"every request answered 500", FakeHa::HttpReply::text("boom", 500), false, "HTTP 500 from GET /api/states: boom"},
      {"connection dropped", FakeHa::HttpReply::dropping()},
      {"port closed", FakeHa::HttpReply::json(Json::array()), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ha.clear_records();
    // Every GET under /api/ gets the case's reply.
    ha.on_prefix("GET", "/api/", [reply = c.reply](const FakeHa::HttpRequest&) { return reply; });
    if (c.closed_port) {
      RestOptions options;
      // For the closed-port case the REST client is rebuilt on the fixture's clock, aimed at a
      // loopback port with nothing listening.
      options.clock = clock;
      rest = std::make_shared<RestClient>("http://127.0.0.1:" + std::to_string(vexa::testing::closed_loopback_port()),
                                          ha.token(), 5, std::make_shared<vexa::http::Client>(), 0, options);
    }
    const std::string text = result_text(call_tool("ha_deep_search", {{"query", "wake"}}));
    EXPECT_THAT(text, StartsWith("error -32603: Cannot run the deep search, the entity states are unavailable: "));
    if (!c.cause.empty()) {
      EXPECT_THAT(text, EndsWith(c.cause));
    }
    EXPECT_TRUE(ha.requests("GET", "/api/config/automation/config").empty()) << "nothing else is asked for";
    EXPECT_THAT(command_types(), IsEmpty());
  }
}

// The failure message ends with the WebSocket's authentication error. The automation phase went
// through the bulk read, both list commands and one request per id.
TEST_F(DeepSearch, NoConfigurationReadAtAllIsAFailure) {
  // A token that may read the states but no configuration (not an administrator's): every REST read
  // of a configuration is refused, and so is the token on the WebSocket.
  ha.on_prefix("GET", "/api/config/", [](const FakeHa::HttpRequest&) { return FakeHa::HttpReply::text("no", 401); });
  ha.set_auth_reply_raw(R"({"type":"auth_invalid","message":"Invalid access token or password"})");
  EXPECT_EQ(result_text(call_tool("ha_deep_search", {{"query", "wake"}, {"search_types", {"automation", "helper", "dashboard"}}})),
            "error -32603: Deep search failed, no configuration could be read from Home Assistant: "
            "Authentication failed (401) — check your access token");
  // The automations tried the bulk request, the two list commands and one request per automation.
  EXPECT_EQ(ha.requests("GET", "/api/config/automation/config/a1").size(), 1u);

  // One kind that could be read is enough: its matches are the answer.
  serve_automation_configs_in_bulk();
  // The helpers still cannot be read over the refused WebSocket, but the automations can, and that
  // is enough for an answer.
  const Json out = result_json(call_tool("ha_deep_search", {{"query", "wake"}, {"search_types", {"automation", "helper"}}}));
  ASSERT_TRUE(out.is_object());
  ASSERT_EQ(out["automations"].size(), 1u);
  EXPECT_EQ(out["automations"][0]["entity_id"], "automation.wake");
}

// The WebSocket goes silent after the upgrade. The 300 ms phase limits must end the call well
// before the pool's 30 s limits would. No kind is read, so the call fails with the connect error.
TEST_F(DeepSearch, ASilentWebSocketIsGivenUpWithinThePhaseLimits) {
  // The pool's own limits are 30 s to connect and 30 s per command; the phases' limits are shorter.
  ha.set_silent_after_upgrade(true);
  timing.helper_lists = std::chrono::milliseconds(300);
  timing.dashboards = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  auto out = search::deep_search(*rest, *ws, *config, query("laundry", {"helper", "dashboard"}), timing);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  ASSERT_FALSE(out.has_value());
  EXPECT_THAT(out.error().message,
              StartsWith("Deep search failed, no configuration could be read from Home Assistant: WebSocket connect failed"));
}

}  // namespace
}  // namespace domobridge::testing
