// ha_config_get_automation, ha_config_set_automation and ha_config_remove_automation against the fake
// Home Assistant's automation store.
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "automation_fixture.hpp"
#include "tools/automation/automations.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace automations = tools::automations;

// Saved with the plural keys "triggers" and "actions"; the get test expects to read it back as
// "trigger" and "action", with the trigger carrying "platform".
const Json kNight = Json::parse(R"({"id":"1700","alias":"Night","triggers":[{"trigger":"state","entity_id":"x"}],)"
                                R"("actions":[{"action":"light.turn_off"}]})");

class AutomationTools : public AutomationFixture {
 protected:
  // Returns the bodies of every POST to this id's configuration path, in request order, so a test
  // can check exactly what was saved and how many times.
  std::vector<std::string> posted(const std::string& id) {
    std::vector<std::string> bodies;
    for (const auto& r : ha.requests("POST", "/api/config/automation/config/" + id)) bodies.push_back(r.body);
    return bodies;
  }
};

// ---- get ----

TEST_F(AutomationTools, ListsTheAutomationEntities) {
  // With no states set up, the list is empty and the count is 0.
  EXPECT_EQ(run("ha_config_get_automation", {}), R"({"success":true,"automations":[],"count":0})");
  // Mixes valid automations with entries that must be skipped: another domain, a numeric
  // entity_id, a bare string, and non-object attributes.
  ha.on("GET", "/api/states", FakeHa::HttpReply::json(Json::parse(R"j([
    {"entity_id":"automation.a","state":"on","attributes":{"id":"1","last_triggered":"2024-01-01T00:00:00+00:00","friendly_name":"A"}},
    {"entity_id":"light.x","state":"on","attributes":{}},
    {"entity_id":"automation.b","state":"off","attributes":"none"},
    {"entity_id":5},"automation.c",
    {"entity_id":"automation.","state":1,"attributes":{"id":2}}])j")));
  // Only objects whose entity_id is a text starting with "automation." are kept, even the empty
  // name after the prefix. Non-object attributes give null fields, and the state 1 and id 2 are
  // passed through unchanged as state and unique_id.
  EXPECT_EQ(run("ha_config_get_automation", {}),
            R"j({"success":true,"automations":[)j"
            R"j({"entity_id":"automation.a","state":"on","friendly_name":"A","last_triggered":"2024-01-01T00:00:00+00:00","unique_id":"1"},)j"
            R"j({"entity_id":"automation.b","state":"off","friendly_name":null,"last_triggered":null,"unique_id":null},)j"
            R"j({"entity_id":"automation.","state":1,"friendly_name":null,"last_triggered":null,"unique_id":2}],"count":3})j");
  ha.on("GET", "/api/states", FakeHa::HttpReply::text("down", 503));
  // An HTTP failure becomes a JSON-RPC internal error that names the status, method, path and
  // reply body.
  EXPECT_EQ(run("ha_config_get_automation", {}), "error -32603: HTTP 503 from GET /api/states: down");
}

TEST_F(AutomationTools, GetsOneConfigurationInTheOlderKeyStyleWithItsCategory) {
  const std::string entity = store.add_automation(kNight);
  EXPECT_EQ(entity, "automation.night");
  auto entry = *store.registry_entry(entity);
  // The category lives in the entity registry entry and not in the saved configuration, so the get
  // has to read the registry to report it.
  entry["categories"] = {{"automation", "evening"}};
  store.set_registry_entry(entry);

  const std::string expected =
      R"j({"success":true,"action":"get","identifier":"@","config":{"id":"1700","alias":"Night",)j"
      R"j("trigger":[{"entity_id":"x","platform":"state"}],"action":[{"action":"light.turn_off"}],"category":"evening"}})j";
  // Replaces only the first "@", which is enough because the expected text holds one.
  auto with = [&](std::string id) {
    std::string out = expected;
    return out.replace(out.find("@"), 1, id);
  };
  EXPECT_EQ(run("ha_config_get_automation", {{"identifier", "automation.night"}}), with("automation.night"));
  // By unique id: the entity (for the category) is found in the state list.
  EXPECT_EQ(run("ha_config_get_automation", {{"identifier", "1700"}}), with("1700"));
  // One registry read per get; the lookup by unique id adds no registry command of its own.
  EXPECT_THAT(command_types(), ElementsAre("config/entity_registry/get", "config/entity_registry/get"));
}

TEST_F(AutomationTools, GetNotFoundIsDecidedFromTheStatus) {
  const std::string missing =
      R"j({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Automation '@' not found",)j"
      R"j("suggestion":"Check the ID and try again"},"resource_type":"Automation","resource_id":"@",)j"
      R"j("action":"get","reason":"not_found"})j";
  auto with = [&](std::string id) {
    std::string out = missing;
    // The not-found answer repeats the identifier twice, so every "@" is replaced.
    for (std::size_t at; (at = out.find('@')) != std::string::npos;) out.replace(at, 1, id);
    return out;
  };
  // The state of an unknown entity, and an unknown unique id: both answered 404.
  EXPECT_EQ(run("ha_config_get_automation", {{"identifier", "automation.gone"}}), with("automation.gone"));
  EXPECT_EQ(run("ha_config_get_automation", {{"identifier", "1234"}}), with("1234"));

  // The identifier is one path segment: it cannot reach another endpoint.
  ha.clear_records();
  EXPECT_EQ(run("ha_config_get_automation", {{"identifier", "../../states/x"}}), with("../../states/x"));
  // Every "/" of the identifier is sent as %2F, so the whole identifier stays a single segment
  // under config/.
  EXPECT_EQ(ha.requests().at(0).path, "/api/config/automation/config/..%2F..%2Fstates%2Fx");
  EXPECT_TRUE(ha.requests("GET", "/api/states/x").empty());

  // Words in a failure's text decide nothing: "not found" and "404" here come from the identifier.
  ha.on("GET", "/api/config/automation/config/not%20found%20404", [](const FakeHa::HttpRequest& r) {
    // The reply echoes the path, so the error text contains "not found" and "404" while the status
    // is 500.
    return FakeHa::HttpReply::text("broken: " + r.path, 500);
  });
  // The reply is a plain internal error and not the RESOURCE_NOT_FOUND answer, because only the
  // status code decides not-found.
  EXPECT_EQ(run("ha_config_get_automation", {{"identifier", "not found 404"}}),
            "error -32603: HTTP 500 from GET /api/config/automation/config/not%20found%20404: "
            "broken: /api/config/automation/config/not%20found%20404");

  ha.set_state(state("automation.bare", "Bare"));
  // An entity that is in the state list but has no resolvable unique id ends the call with an
  // error.
  EXPECT_EQ(run("ha_config_get_automation", {{"identifier", "automation.bare"}}),
            "error -32603: Could not resolve unique_id for automation.bare");
}

// ---- set ----

TEST_F(AutomationTools, CreatesUnderANewIdAndReportsInTheFixedOrder) {
  // The template condition calls is_state(), which the expected answer turns into a best-practice
  // warning. The category is placed inside the configuration here.
  const Json config = Json::parse(R"({"alias":"Morning","triggers":[{"trigger":"time","at":"07:00"}],)"
                                  R"("conditions":[{"condition":"template","value_template":"{{ is_state('a.b','on') }}"}],)"
                                  R"("actions":[{"action":"light.turn_on"}],"category":"wake"})");
  // Read before the call: the new id is the wall-clock millisecond, which this fixture's clock
  // makes known in advance.
  const std::string id = id_now();
  EXPECT_EQ(run("ha_config_set_automation", {{"config", config}}),
            R"({"success":true,"unique_id":")" + id + R"(","created":true,"result":{"result":"ok"},"category":"wake",)"
            R"("best_practice_warnings":["Condition uses template with `is_state()` — use native `state` condition )"
            R"(instead. See skill://home-assistant-best-practices/references/automation-patterns.md#native-conditions"]})");
  // Singular keys as re-keying leaves them, the category kept out, the id appended.
  EXPECT_THAT(posted(id), ElementsAre(R"({"alias":"Morning","trigger":[{"trigger":"time","at":"07:00"}],)"
                                      R"("action":[{"action":"light.turn_on"}],)"
                                      R"("condition":[{"condition":"template","value_template":"{{ is_state('a.b','on') }}"}],)"
                                      R"("id":")" + id + R"("})"));
  // One search after one second found the entity; the registration wait read it at once.
  EXPECT_THAT(clock->sleeps(), ElementsAre(1000ms));
  // The category from the configuration was written to the registry entry of the new entity.
  EXPECT_EQ(store.registry_entry("automation.morning")->at("categories"), Json({{"automation", "wake"}}));
}

TEST_F(AutomationTools, SearchesForTheNewEntityAfterOneTwoAndThreeSeconds) {
  // The entity appears 2.5 s after the save. The first search at 1 s misses, and the second, after
  // another 2 s at 3 s in total, finds it, so there are exactly two sleeps.
  delay_entities(2500ms);
  Json config = {{"alias", "Late"}, {"trigger", Json::array()}, {"action", Json::array()}};
  Json out = result_json(call_tool("ha_config_set_automation", {{"config", config}, {"category", "c"}}));
  EXPECT_EQ(out["category"], "c");
  EXPECT_THAT(clock->sleeps(), ElementsAre(1000ms, 2000ms));

  // Never found: three searches whatever `wait` says; then no warning, no category, no wait.
  clock = std::make_shared<FakeClock>();
  delay_entities(1h);
  // Clears the recorded requests so the count of state reads below covers only this call.
  ha.clear_records();
  config["alias"] = "Never";
  out = result_json(call_tool("ha_config_set_automation", {{"config", config}, {"category", "c"}, {"wait", false}}));
  EXPECT_EQ(text(out).find("warning"), std::string::npos);
  EXPECT_FALSE(out.contains("category"));
  EXPECT_THAT(clock->sleeps(), ElementsAre(1000ms, 2000ms, 3000ms));
  // One state-list read per search.
  EXPECT_EQ(ha.requests("GET", "/api/states").size(), 3u);
  // No WebSocket command was sent, so no registry update was tried for an entity that was never
  // found.
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

TEST_F(AutomationTools, CreatesInTheSameMillisecondGetDifferentIds) {
  const Json config = {{"alias", "Twin"}, {"trigger", Json::array()}, {"action", Json::array()}};
  const std::string first = id_now();
  // With wait false the call still returns the unique id, which equals the millisecond read before
  // it.
  EXPECT_EQ(result_json(call_tool("ha_config_set_automation", {{"config", config}, {"wait", false}}))["unique_id"], first);
  // The clock reads the same millisecond again.
  clock->set_wall_start(clock->wall_now() - 2 * clock->elapsed());
  const Json second = result_json(call_tool("ha_config_set_automation", {{"config", config}, {"wait", false}}));
  // When the millisecond repeats, the next id is one more than the last one, not a reused id.
  EXPECT_EQ(second["unique_id"], std::to_string(std::stoull(first) + 1));
  EXPECT_EQ(store.automations().size(), 2u);

  // Many at once never share one either.
  std::vector<std::thread> threads;
  std::vector<std::string> ids(16);
  for (std::size_t i = 0; i < ids.size(); ++i)
    threads.emplace_back([&, i] { ids[i] = automations::new_unique_id(*clock); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST_F(AutomationTools, RequiredMembersAndTheDuplicateGuard) {
  struct Case {
    Json config;
    const char* missing;
  };
  // The text config is refused as a non-object. Missing fields are listed in the order alias,
  // trigger, action. The plural "triggers" counts as a trigger, and a blueprint config needs only
  // the alias.
  const std::vector<Case> cases = {
      {"text", "config must be a JSON object"},
      {Json::object(), "alias, trigger, action"},
      {{{"alias", "a"}}, "trigger, action"},
      {{{"alias", "a"}, {"triggers", 1}}, "action"},
      {{{"use_blueprint", Json::object()}}, "alias"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("ha_config_set_automation", {{"config", c.config}}),
              std::string(R"({"success":false,"error":{"code":"CONFIG_MISSING_REQUIRED_FIELDS",)") +
                  R"("message":"Missing required fields: )" + c.missing + R"(","suggestion":"Ensure required fields: )"
                  R"j(alias, trigger, action (or alias + use_blueprint for blueprint automations)"}})j");
  }
  // A config that has an id but no identifier is refused, because saving it would create a second
  // automation.
  EXPECT_EQ(run("ha_config_set_automation", {{"config", {{"id", "1700"}, {"alias", "a"}, {"trigger", 1}, {"action", 1}}}}),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Config contains 'id' field )"
            R"(('1700') but no identifier was provided. This would create a duplicate automation instead of updating )"
            R"(the existing one.","suggestion":"To update, pass identifier='1700' (or the automation's entity_id). )"
            R"(To create a genuinely new automation, remove the 'id' field from the config."}})");
  // None of the refused calls reached Home Assistant.
  EXPECT_TRUE(ha.requests().empty());
}

// Home Assistant stores the body's "id": a body naming another automation would take its key.
TEST_F(AutomationTools, TheSavedBodyAlwaysCarriesThePathsId) {
  store.add_automation({{"id", "a"}, {"alias", "A"}, {"trigger", 1}, {"action", 1}});
  store.add_automation({{"id", "b"}, {"alias", "B"}, {"trigger", 1}, {"action", 1}});
  Json copied = *store.automation("a");
  copied["alias"] = "B again";
  // The body copied from "a" still has "id":"a", but it is posted to b's path.
  Json out = result_json(call_tool("ha_config_set_automation", {{"identifier", "b"}, {"config", copied}, {"wait", false}}));
  EXPECT_EQ(out["created"], false);
  // The id stays in its place in the body but holds the path's id.
  EXPECT_THAT(posted("b"), ElementsAre(R"({"id":"b","alias":"B again","trigger":1,"action":1})"));
  // Automation a is untouched.
  EXPECT_EQ(store.automation("a")->at("alias"), "A");
  EXPECT_EQ(store.automation("b")->at("alias"), "B again");

  // A numeric id on create is replaced by the new id too.
  const std::string id = id_now();
  // The numeric id 7 is replaced by the new text id, in the same position.
  call_tool("ha_config_set_automation", {{"config", {{"id", 7}, {"alias", "N"}, {"trigger", 1}, {"action", 1}}}, {"wait", false}});
  EXPECT_THAT(posted(id), ElementsAre(R"({"id":")" + id + R"(","alias":"N","trigger":1,"action":1})"));
}

TEST_F(AutomationTools, UpdatesWaitAndCategorise) {
  store.add_automation(kNight);
  // By entity id: no searches; the entity is there, so the wait ends at once.
  Json out = result_json(call_tool("ha_config_set_automation",
                                   {{"identifier", "automation.night"}, {"config", kNight}, {"category", "c1"}}));
  EXPECT_EQ(text(out), R"({"success":true,"unique_id":"1700","created":false,"result":{"result":"ok"},"category":"c1"})");
  // Updating by entity id needs no search for the entity, so the clock never slept.
  EXPECT_TRUE(clock->sleeps().empty());
  // By unique id: the entity is looked up in the state list, and the category still applies.
  out = result_json(call_tool("ha_config_set_automation", {{"identifier", "1700"}, {"config", kNight}, {"category", "c2"}}));
  EXPECT_EQ(out["category"], "c2");
  // The registry shows the category of the latest call.
  EXPECT_EQ(store.registry_entry("automation.night")->at("categories"), Json({{"automation", "c2"}}));
  // The parameter wins over the configuration's own category, which is never sent.
  Json with_category = kNight;
  with_category["category"] = "inside";
  out = result_json(call_tool("ha_config_set_automation",
                              {{"identifier", "1700"}, {"config", with_category}, {"category", "outside"}}));
  EXPECT_EQ(out["category"], "outside");
  // The category inside the configuration is removed from the saved body.
  EXPECT_EQ(posted("1700").back().find("inside"), std::string::npos);

  // The registry update fails. The save is still reported as successful, and the failure appears
  // only as category_warning.
  ha.on_command("config/entity_registry/update", FakeHa::WsReply::error("not_found", "Entity not found"));
  out = result_json(call_tool("ha_config_set_automation", {{"identifier", "1700"}, {"config", with_category}}));
  EXPECT_EQ(out["category_warning"], "Automation saved but failed to set category: " +
                                         ws_failed("config/entity_registry/update", "not_found", "Entity not found"));
}

// A save that went through is reported as saved, whatever the wait after it finds.
TEST_F(AutomationTools, WaitOutcomesAfterASaveAreWarnings) {
  store.add_automation(kNight);
  // The entity is in the state list, but its own state is not readable yet.
  ha.on("GET", "/api/states/automation.night", FakeHa::HttpReply::json({{"message", "Entity not found."}}, 404));
  Json out = result_json(call_tool("ha_config_set_automation", {{"identifier", "1700"}, {"config", kNight}}));
  EXPECT_EQ(out["warning"],
            "Automation created but automation.night not yet queryable. It may take a moment to become available.");
  // The wait gave up after 10.2 s on the fake clock, and the answer is still a success with a
  // warning.
  EXPECT_EQ(clock->elapsed(), 10200ms);

  ha.on("GET", "/api/states/automation.night", FakeHa::HttpReply::text("401: Unauthorized", 401));
  // A 401 while checking gives a warning with the authentication message instead of an error.
  out = result_json(call_tool("ha_config_set_automation", {{"identifier", "1700"}, {"config", kNight}}));
  EXPECT_EQ(text(out), R"({"success":true,"unique_id":"1700","created":false,"result":{"result":"ok"},)"
                       R"("warning":"Automation saved but automation.night could not be checked: )"
                       R"(Authentication failed (401) — check your access token"})");
  // Both calls saved once each, because the wait outcomes did not undo or repeat the save.
  EXPECT_EQ(posted("1700").size(), 2u);
}

TEST_F(AutomationTools, FailedSavesAndResolutionsEndTheCall) {
  const std::string id = id_now();
  // The save of the id made at this moment is refused with 400.
  ha.on("POST", "/api/config/automation/config/" + id,
        FakeHa::HttpReply::json({{"message", "Message malformed: extra keys"}}, 400));
  EXPECT_EQ(run("ha_config_set_automation", {{"config", {{"alias", "a"}, {"trigger", 1}, {"action", 1}}}}),
            "error -32603: HTTP 400 from POST /api/config/automation/config/" + id +
                R"(: {"message":"Message malformed: extra keys"})");
  // One POST and no sleep: there is no wait after a failed save.
  EXPECT_EQ(posted(id).size(), 1u);
  EXPECT_TRUE(clock->sleeps().empty());
  // When an entity id cannot be read, the 404 from its state comes back as an internal error, not
  // as a not-found answer.
  EXPECT_EQ(run("ha_config_set_automation", {{"identifier", "automation.none"}, {"config", kNight}}),
            R"(error -32603: HTTP 404 from GET /api/states/automation.none: {"message":"Entity not found."})");
}

// ---- remove ----

TEST_F(AutomationTools, RemovesAndWaitsForTheEntityToGo) {
  store.add_automation(kNight);
  // The delete is reported with the unique id resolved from the entity id.
  EXPECT_EQ(run("ha_config_remove_automation", {{"identifier", "automation.night"}}),
            R"({"success":true,"deleted":true,"unique_id":"1700","action":"delete","result":{"result":"ok"}})");
  EXPECT_FALSE(store.automation("1700"));
  EXPECT_EQ(ha.requests("DELETE", "/api/config/automation/config/1700").size(), 1u);

  // Lingering entity: a warning after ten seconds.
  store.add_automation(kNight);
  // The entity's state stays readable after the delete, so the wait never sees it go.
  ha.on("GET", "/api/states/automation.night", FakeHa::HttpReply::json(state("automation.night")));
  Json out = result_json(call_tool("ha_config_remove_automation", {{"identifier", "1700"}}));
  EXPECT_EQ(out["warning"], "Deletion confirmed by API but automation.night may still appear briefly.");
  // The same 10.2 s bound as the wait after a save.
  EXPECT_EQ(clock->elapsed(), 10200ms);

  // A refused read during the wait does not undo the delete.
  store.add_automation(kNight);
  ha.on("GET", "/api/states/automation.night", FakeHa::HttpReply::text("403: Forbidden", 403));
  out = result_json(call_tool("ha_config_remove_automation", {{"identifier", "1700"}}));
  // A 403 during the wait still leaves success true; the failure text goes into the warning.
  EXPECT_TRUE(out["success"].get<bool>());
  EXPECT_EQ(out["warning"], "Deletion confirmed by API but automation.night could not be checked: "
                            "HTTP 403 from GET /api/states/automation.night: 403: Forbidden");
}

TEST_F(AutomationTools, RemoveFailures) {
  // Unlike the get, the not-found answer of a remove has no "reason" member.
  EXPECT_EQ(run("ha_config_remove_automation", {{"identifier", "missing"}}),
            R"({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Automation 'missing' not found",)"
            R"("suggestion":"Check the ID and try again"},"resource_type":"Automation","resource_id":"missing",)"
            R"("action":"delete"})");
  // An unknown entity id is also answered as RESOURCE_NOT_FOUND.
  EXPECT_EQ(result_json(call_tool("ha_config_remove_automation", {{"identifier", "automation.gone"}}))["error"]["code"],
            "RESOURCE_NOT_FOUND");

  store.add_automation(kNight);
  // The store refuses deletes as blocked, and the answer names the unique id and the fallback
  // prefix built from it.
  store.set_delete_blocked(true);
  EXPECT_EQ(run("ha_config_remove_automation", {{"identifier", "automation.night"}}),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Cannot delete automation '1700': )"
            R"(The HTTP DELETE method is blocked. This typically occurs when running domobridge as a Home Assistant )"
            R"(add-on, because the Supervisor ingress proxy only allows GET and POST requests. WORKAROUNDS: (1) Run )"
            R"(domobridge as an external MCP server instead of the add-on. (2) Use a long-lived access token to )"
            R"(connect directly to Home Assistant's API. (3) As a fallback, disable the automation and rename it with )"
            R"(a 'DELETE_' prefix (e.g., 'DELETE_1700') so you can identify and manually delete it later via the Home )"
            R"(Assistant UI (Settings > Automations & Scenes).","suggestion":"Run domobridge as an external MCP server )"
            R"(instead of the add-on, or rename with 'DELETE_' prefix"}})");

  // A failure whose text holds "405" and "not found" only through the identifier ends the call.
  ha.on("DELETE", "/api/config/automation/config/405%20not%20found", [](const FakeHa::HttpRequest& r) {
    // The body echoes the path, so the text holds "405" and "not found" while the status is 500.
    return FakeHa::HttpReply::text("cannot remove " + r.path, 500);
  });
  EXPECT_EQ(run("ha_config_remove_automation", {{"identifier", "405 not found"}}),
            "error -32603: HTTP 500 from DELETE /api/config/automation/config/405%20not%20found: "
            "cannot remove /api/config/automation/config/405%20not%20found");
  // Exactly one DELETE was sent for this identifier.
  EXPECT_EQ(ha.requests("DELETE", "/api/config/automation/config/405%20not%20found").size(), 1u);

  ha.set_state(state("automation.bare"));
  // As with the get, an entity without a resolvable unique id ends the call before anything is
  // deleted.
  EXPECT_EQ(run("ha_config_remove_automation", {{"identifier", "automation.bare"}}),
            "error -32603: Could not resolve unique_id for automation.bare");
}

}  // namespace
}  // namespace domobridge::testing
