// ha_config_get_script, ha_config_set_script and ha_config_remove_script against the fake Home
// Assistant's script store and entity registry.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "automation_fixture.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Stored configuration of the "wake" script. Its "triggers" member has to come back unchanged from
// a get, and the same value is stored again in Removes and saved again in
// WaitOutcomesAfterASaveAreWarnings.
const Json kWake = Json::parse(R"({"alias":"Wake","sequence":[{"action":"light.turn_on"}],"triggers":"kept"})");

// Every test starts with a stored script whose id ("wake") differs from the object id of its
// entity ("script.morning"). This checks that identifiers are resolved through the registry's
// unique_id rather than by stripping the domain.
class ScriptTools : public AutomationFixture {
 protected:
  ScriptTools() {
    store.add_script("wake", kWake);
    // The entity was renamed after it was made: its registry entry still names the stored script.
    store.remove_registry_entry("script.wake");
    ha.remove_state("script.wake");
    // The unique_id "wake" is the only link from script.morning back to the stored script id.
    store.set_registry_entry({{"entity_id", "script.morning"}, {"unique_id", "wake"}, {"platform", "script"}});
    ha.set_state(state("script.morning", "Wake", "off"));
  }

  // Collects, in the order sent, the bodies of requests to the config endpoint of exactly this
  // script id. Tests use it both to count fetches and to check what a save posted.
  std::vector<std::string> bodies(const std::string& method, const std::string& id) {
    std::vector<std::string> out;
    for (const auto& r : ha.requests(method, "/api/config/script/config/" + id)) out.push_back(r.body);
    return out;
  }
};

// Shared by the get and remove tests. The message names "script." plus the bare id, so the bare
// identifier "none" in Removes gives this same text.
const std::string kWakeNotFound = R"({"success":false,"error":{"code":"ENTITY_NOT_FOUND",)"
                                  R"("message":"Entity 'script.none' not found","suggestion":"Verify script_id exists )"
                                  R"j(using ha_search_entities(domain_filter='script')"}})j";

// Only entity ids that start with "script." are kept. Here that means automation.b and the bare
// "script" are dropped, while "script." stays. Each entry is cut down to four members, with null
// where the attributes lack them or are not an object, so "id" is dropped and count is 2.
TEST_F(ScriptTools, ListsTheScriptEntities) {
  ha.on("GET", "/api/states", FakeHa::HttpReply::json(Json::parse(R"j([
    {"entity_id":"script.a","state":"off","attributes":{"last_triggered":null,"friendly_name":"A","id":"x"}},
    {"entity_id":"automation.b","state":"on"},{"entity_id":"script","state":"on"},
    {"entity_id":"script.","state":"on","attributes":[]}])j")));
  EXPECT_EQ(run("ha_config_get_script", {}),
            R"j({"success":true,"scripts":[{"entity_id":"script.a","state":"off","friendly_name":"A","last_triggered":null},)j"
            R"j({"entity_id":"script.","state":"on","friendly_name":null,"last_triggered":null}],"count":2})j");
}

TEST_F(ScriptTools, GetsTheStoredConfigurationAsItIs) {
  const std::string expected = R"({"success":true,"action":"get","script_id":"wake","config":)"
                               R"({"alias":"Wake","sequence":[{"action":"light.turn_on"}],"triggers":"kept"}})";
  // The renamed entity, its bare id, and the id of the stored script all lead to "wake".
  for (const char* identifier : {"script.morning", "morning", "script.wake", "wake"})
    EXPECT_EQ(run("ha_config_get_script", {{"identifier", identifier}}), expected) << identifier;
  // Four calls make four GETs of "wake" and none of "morning", so each identifier is resolved to
  // the stored id before the configuration is fetched.
  EXPECT_EQ(bodies("GET", "wake").size(), 4u);

  // The category of the script's entity goes last.
  store.add_script("night", {{"sequence", Json::array()}});
  // The category is taken from the "script" key of the registry entry's categories and appended
  // after the stored configuration.
  auto entry = *store.registry_entry("script.night");
  entry["categories"] = {{"script", "evenings"}};
  store.set_registry_entry(entry);
  EXPECT_EQ(run("ha_config_get_script", {{"identifier", "script.night"}}),
            R"({"success":true,"action":"get","script_id":"night","config":{"sequence":[],"category":"evenings"}})");

  // Unknown to the registry: the bare id is used, and its 404 is ENTITY_NOT_FOUND.
  EXPECT_EQ(run("ha_config_get_script", {{"identifier", "script.none"}}), kWakeNotFound);

  // The id is one path segment, and only the status says "not found".
  ha.clear_records();
  // The bare id "../404" is sent with its slash encoded as %2F, so it stays one path segment. The
  // reply body mentions 404, but its status is 500.
  ha.on("GET", "/api/config/script/config/..%2F404", FakeHa::HttpReply::text("no 404 here", 500));
  // Because only the status decides "not found", the 500 is reported as a -32603 error carrying
  // the body text.
  EXPECT_EQ(run("ha_config_get_script", {{"identifier", "script.../404"}}),
            "error -32603: HTTP 500 from GET /api/config/script/config/..%2F404: no 404 here");
  // The failed GET is the only request recorded: nothing is retried and no other lookup follows
  // it.
  EXPECT_EQ(ha.requests().size(), 1u);
}

// Only a registry that answers "not found" makes the bare id the script's id; another failure could
// point the bare id at a different script.
TEST_F(ScriptTools, ARegistryFailureIsReportedAndNothingIsTouched) {
  // Every tool resolves its identifier through the registry first, so an error reply there must
  // stop get, set and remove alike.
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("home_assistant_error", "Registry busy"));
  const std::string failure =
      "error -32603: " + ws_failed("config/entity_registry/get", "home_assistant_error", "Registry busy");
  EXPECT_EQ(run("ha_config_get_script", {{"identifier", "script.morning"}}), failure);
  // The set tool resolves script_id through the registry too, so "morning" fails here instead of
  // being saved as a new script.
  EXPECT_EQ(run("ha_config_set_script", {{"script_id", "morning"}, {"config", {{"sequence", Json::array()}}}}), failure);
  // With no reply at all, the exact message is not checked, only that the call ends as a -32603
  // error.
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::drop());
  EXPECT_THAT(run("ha_config_remove_script", {{"identifier", "script.morning"}}), HasSubstr("error -32603: "));
  // None of the three calls reached a script config endpoint.
  for (const auto& r : ha.requests()) EXPECT_FALSE(r.path.starts_with("/api/config/script/")) << r.method << " " << r.path;
  // The stored script survives the failed remove.
  EXPECT_TRUE(store.script("wake"));
}

TEST_F(ScriptTools, SavesWithAliasCategoryAndWarnings) {
  const Json config = Json::parse(R"({"sequence":[{"wait_template":"x"}],"triggers":[],"category":"c"})");
  // The "script." prefix is stripped to give the id "night_light". The category is echoed in the
  // result, and the wait_template step adds a best-practice warning.
  EXPECT_EQ(run("ha_config_set_script", {{"script_id", "script.night_light"}, {"config", config}}),
            R"({"success":true,"script_id":"night_light","result":{"result":"ok"},"category":"c",)"
            R"("best_practice_warnings":["Action uses `wait_template` — consider `wait_for_trigger` with a state )"
            R"(trigger (note: different semantics — `wait_for_trigger` waits for a *change*, `wait_template` passes )"
            R"(immediately if already true). See skill://home-assistant-best-practices/references/)"
            R"(automation-patterns.md#wait-actions"]})");
  // No re-keying for scripts; the alias is the id as the caller gave it.
  EXPECT_THAT(bodies("POST", "night_light"),
              ElementsAre(R"({"sequence":[{"wait_template":"x"}],"triggers":[],"alias":"script.night_light"})"));
  // The save waits on the fake clock; here it recorded no sleeps, unlike the delayed entity in
  // WaitOutcomesAfterASaveAreWarnings.
  EXPECT_TRUE(clock->sleeps().empty());

  // Through a renamed entity, to the stored script it names; empty sections of a blueprint script
  // dropped.
  const Json blueprint = Json::parse(R"({"use_blueprint":{"path":"a.yaml"},"sequence":[],"alias":"W"})");
  // script.morning resolves to "wake". The result carries no category member because none was
  // given.
  EXPECT_EQ(run("ha_config_set_script", {{"script_id", "script.morning"}, {"config", blueprint}, {"wait", false}}),
            R"({"success":true,"script_id":"wake","result":{"result":"ok"}})");
  // For a blueprint script the empty "sequence" is dropped from the body, and the caller's alias
  // "W" is kept rather than replaced.
  EXPECT_THAT(bodies("POST", "wake"), ElementsAre(R"({"use_blueprint":{"path":"a.yaml"},"alias":"W"})"));
  // The category applies without waiting.
  store.add_script("night", {{"sequence", Json::array()}});
  // Given as a tool parameter rather than inside config, the category still reaches the registry
  // even with wait false.
  EXPECT_EQ(run("ha_config_set_script",
                {{"script_id", "night"}, {"config", {{"sequence", Json::array()}}}, {"category", "c2"}, {"wait", false}}),
            R"({"success":true,"script_id":"night","result":{"result":"ok"},"category":"c2"})");
  EXPECT_EQ(store.registry_entry("script.night")->at("categories"), Json({{"script", "c2"}}));
}

TEST_F(ScriptTools, RequiredMembers) {
  for (const auto& [config, missing] : std::vector<std::pair<Json, std::string>>{
           {"text", "config must be a JSON object"}, {{{"alias", "a"}}, "sequence"}, {Json::object(), "sequence"}}) {
    EXPECT_EQ(run("ha_config_set_script", {{"script_id", "s"}, {"config", config}}),
              R"({"success":false,"error":{"code":"VALIDATION_MISSING_PARAMETER","message":"config must include either )"
              R"('sequence' field (for regular scripts) or 'use_blueprint' field (for blueprint-based scripts). )"
              R"(Missing: )" + missing + R"(","suggestion":"Ensure config includes either 'sequence' field (regular )"
              R"j(scripts) or 'use_blueprint' field (blueprint-based scripts)"}})j");
  }
  // Validation fails before any request is made.
  EXPECT_TRUE(ha.requests().empty());
  // Leaving out config altogether fails parameter deserialization (-32602), not the tool's own
  // validation.
  EXPECT_EQ(run("ha_config_set_script", Json::object()),
            "error -32602: failed to deserialize parameters: missing field `config`");
}

// A save that went through is reported as saved, whatever the wait after it finds.
TEST_F(ScriptTools, WaitOutcomesAfterASaveAreWarnings) {
  // Entities become visible only after an hour, so the new script.slow never appears while the
  // save waits.
  delay_entities(1h);
  Json out = result_json(call_tool("ha_config_set_script", {{"script_id", "slow"}, {"config", {{"sequence", Json::array()}}}}));
  EXPECT_EQ(out["warning"], "Script created but script.slow not yet queryable. It may take a moment to become available.");
  // The whole wait before giving up takes 5100 ms on the fake clock.
  EXPECT_EQ(clock->elapsed(), 5100ms);

  // The state check after the save fails with 401. The save is still reported as success, with the
  // authentication failure as a warning.
  ha.on("GET", "/api/states/script.wake", FakeHa::HttpReply::text("401: Unauthorized", 401));
  out = result_json(call_tool("ha_config_set_script", {{"script_id", "wake"}, {"config", kWake}}));
  EXPECT_EQ(text(out), R"({"success":true,"script_id":"wake","result":{"result":"ok"},"warning":"Script saved but )"
                       R"(script.wake could not be checked: Authentication failed (401) — check your access token"})");
  // One POST only: a failed check does not repeat the save.
  EXPECT_EQ(bodies("POST", "wake").size(), 1u);
}

TEST_F(ScriptTools, Removes) {
  // The renamed entity resolves to the stored "wake", which is deleted.
  EXPECT_EQ(run("ha_config_remove_script", {{"identifier", "script.morning"}}),
            R"({"success":true,"action":"delete","deleted":true,"script_id":"wake","result":{"result":"ok"}})");
  EXPECT_FALSE(store.script("wake"));
  EXPECT_EQ(run("ha_config_remove_script", {{"identifier", "none"}}), kWakeNotFound);

  store.add_script("wake", kWake);
  // The state keeps answering after the delete, so the check waits the full 5100 ms and then only
  // warns.
  ha.on("GET", "/api/states/script.wake", FakeHa::HttpReply::json(state("script.wake")));
  EXPECT_EQ(result_json(call_tool("ha_config_remove_script", {{"identifier", "wake"}}))["warning"],
            "Deletion confirmed by API but script.wake may still appear briefly.");
  EXPECT_EQ(clock->elapsed(), 5100ms);

  store.add_script("wake", kWake);
  ha.on("GET", "/api/states/script.wake", FakeHa::HttpReply::text("401: Unauthorized", 401));
  EXPECT_EQ(result_json(call_tool("ha_config_remove_script", {{"identifier", "wake"}}))["warning"],
            "Deletion confirmed by API but script.wake could not be checked: "
            "Authentication failed (401) — check your access token");

  store.add_script("wake", kWake);
  // With DELETE blocked, the result is a SERVICE_CALL_FAILED error that lists workarounds, not an
  // HTTP error.
  store.set_delete_blocked(true);
  EXPECT_EQ(run("ha_config_remove_script", {{"identifier", "wake"}, {"wait", false}}),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Cannot delete script 'wake': The )"
            R"(HTTP DELETE method is blocked. This typically occurs when running domobridge as a Home Assistant )"
            R"(add-on, because the Supervisor ingress proxy only allows GET and POST requests. WORKAROUNDS: (1) Run )"
            R"(domobridge as an external MCP server instead of the add-on. (2) Use a long-lived access token to )"
            R"(connect directly to Home Assistant's API. (3) As a fallback, rename the script with a 'DELETE_' prefix )"
            R"(so you can identify and manually delete it later via Settings > Scripts.","suggestion":"Run )"
            R"(domobridge as an external MCP server instead of the add-on, or rename with 'DELETE_' prefix"}})");

  // A 502 whose body mentions 405, for an id containing 404, is still a plain HTTP error: the
  // blocked and not-found cases depend on the status alone.
  ha.on("DELETE", "/api/config/script/config/x404", FakeHa::HttpReply::text("bad gateway 405", 502));
  EXPECT_EQ(run("ha_config_remove_script", {{"identifier", "x404"}}),
            "error -32603: HTTP 502 from DELETE /api/config/script/config/x404: bad gateway 405");
}

}  // namespace
}  // namespace domobridge::testing
