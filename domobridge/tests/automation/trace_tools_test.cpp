// ha_get_automation_traces against the fake Home Assistant's traces, registry and states.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "automation_fixture.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

// The automation's id "1700" is not the object id "night", so trace commands only find its traces
// if the item id comes from the registry. stored_traces 5 leaves trace storage on.
const Json kNight = Json::parse(R"({"id":"1700","alias":"Night","trigger":[],"action":[],"trace":{"stored_traces":5}})");

class TraceTools : public AutomationFixture {
 protected:
  TraceTools() { store.add_automation(kNight); }

  // Makes automation.night's state read `state` with these attributes.
  void night_state(const char* value, Json last_triggered) {
    // Replaces automation.night's state, keeping the id attribute "1700".
    ha.set_state({{"entity_id", "automation.night"},
                  {"state", value},
                  {"attributes", {{"id", "1700"}, {"last_triggered", std::move(last_triggered)}}}});
  }

  Json diagnostics(const std::string& entity_id) {
    return result_json(call_tool("ha_get_automation_traces", {{"entity_id", entity_id}}))["diagnostics"];
  }
};

TEST_F(TraceTools, RefusesOtherDomains) {
  // Entity ids outside the automation and script domains are refused before any WebSocket command
  // is sent.
  EXPECT_EQ(run("ha_get_automation_traces", {{"entity_id", "light.kitchen"}}),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid entity_id format: )"
            R"(light.kitchen. Must start with 'automation.' or 'script.'","suggestion":"Provide a valid automation or )"
            R"(script entity_id"}})");
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

TEST_F(TraceTools, ListsTheFirstRunsInHomeAssistantsOrder) {
  Json runs = Json::array();
  runs.push_back(Json::parse(R"({"run_id":"r0","timestamp":{"start":"t0"},"state":"stopped","trigger":"state of x",)"
                             R"("script_execution":"finished","last_step":"action/0","error":"boom"})"));
  runs.push_back("odd");
  for (int i = 2; i < 25; ++i) runs.push_back({{"run_id", "r" + std::to_string(i)}});
  store.set_traces("automation", "1700", runs);

  // The 25 runs keep Home Assistant's order and are cut to the limit, while total_available counts
  // them all, "odd" included. A non-object run gives null run_id, timestamp and state.
  // script_execution becomes "execution", last_step is dropped, and trigger and error appear only
  // when present.
  EXPECT_EQ(run("ha_get_automation_traces", {{"entity_id", "automation.night"}, {"limit", 3}}),
            R"({"success":true,"automation_id":"automation.night","item_id":"1700","trace_count":3,"total_available":25,)"
            R"("traces":[{"run_id":"r0","timestamp":{"start":"t0"},"state":"stopped","trigger":"state of x",)"
            R"("error":"boom","execution":"finished"},{"run_id":null,"timestamp":null,"state":null},)"
            R"({"run_id":"r2","timestamp":null,"state":null}],)"
            R"("hint":"Use run_id with this tool to get detailed trace information"})");
  // The registry is read first to get the item id, and only then is trace/list sent.
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"({"id":1,"type":"config/entity_registry/get","entity_id":"automation.night"})",
                          R"({"id":2,"type":"trace/list","domain":"automation","item_id":"1700"})"));

  // automation_id is accepted in place of entity_id. The default limit of 10 takes entries 0 to 9,
  // which are r0, the odd run and r2 to r9, so r9 is last.
  Json out = result_json(call_tool("ha_get_automation_traces", {{"automation_id", "automation.night"}}));
  EXPECT_EQ(out["trace_count"], 10);
  EXPECT_EQ(out["traces"].back()["run_id"], "r9");
  // Runs exist, so a limit of 0 yields an empty list without diagnostics.
  out = result_json(call_tool("ha_get_automation_traces", {{"entity_id", "automation.night"}, {"limit", 0}}));
  EXPECT_EQ(text(out["traces"]), "[]");
  EXPECT_FALSE(out.contains("diagnostics"));
}

TEST_F(TraceTools, TheItemIdComesFromTheRegistryOrTheObjectId) {
  // A registry entry without a unique_id falls back to the object id.
  store.set_registry_entry({{"entity_id", "script.no_unique"}, {"platform", "script"}});
  for (const auto& [entity, item] : std::vector<std::pair<std::string, std::string>>{
           {"script.unknown", "unknown"}, {"script.", ""}, {"script.no_unique", "no_unique"}, {"automation.a.b", "a"}}) {
    ha.clear_records();
    Json out = result_json(call_tool("ha_get_automation_traces", {{"entity_id", entity}}));
    EXPECT_EQ(out["item_id"], item) << entity;
    // The second command is trace/list, and it carries the same item id as the result.
    EXPECT_EQ(Json::parse(ha.ws_commands_raw().at(1))["item_id"], item) << entity;
  }
}

TEST_F(TraceTools, DiagnosticsSayWhyThereAreNoRuns) {
  // An unknown automation is reported as neither existing nor enabled, trace storage is assumed
  // on, and last_triggered is null.
  EXPECT_EQ(text(diagnostics("automation.ghost")),
            R"({"automation_exists":false,"automation_enabled":false,"trace_storage_enabled":true,"last_triggered":null,)"
            R"("suggestion":"Could not find automation.ghost. Verify the entity_id is correct using ha_search_entities()."})");

  // A state of off yields the disabled suggestion, which takes precedence even though the
  // automation has run.
  night_state("off", "2024-01-01T00:00:00+00:00");
  EXPECT_EQ(text(diagnostics("automation.night")),
            R"({"automation_exists":true,"automation_enabled":false,"trace_storage_enabled":true,)"
            R"("last_triggered":"2024-01-01T00:00:00+00:00","suggestion":"The automation is currently disabled )"
            R"((state: off). Enable it to start recording traces."})");

  // Enabled but with a null last_triggered, the automation is reported as never triggered.
  night_state("on", nullptr);
  EXPECT_EQ(diagnostics("automation.night")["suggestion"],
            "The automation has never been triggered. Wait for it to trigger or manually trigger it to generate traces.");

  // Enabled and triggered before, the missing runs are put down to cleared or expired traces.
  night_state("on", "2024-01-01T00:00:00+00:00");
  EXPECT_EQ(diagnostics("automation.night")["suggestion"],
            "Traces may have been cleared or expired. Home Assistant only keeps a limited number of recent traces.");

  // Home Assistant answers {"config": {...}}: the setting is read inside the configuration.
  Json config = kNight;
  // Storing the automation again replaces its configuration, now with stored_traces 0.
  config["trace"]["stored_traces"] = 0;
  store.add_automation(config);
  night_state("on", "2024-01-01T00:00:00+00:00");
  // Clearing the records makes back() the last command of the next call.
  ha.clear_records();
  EXPECT_EQ(text(diagnostics("automation.night")),
            R"({"automation_exists":true,"automation_enabled":true,"trace_storage_enabled":false,)"
            R"("last_triggered":"2024-01-01T00:00:00+00:00","suggestion":"Trace storage is disabled for this )"
            R"(automation. Set 'stored_traces' to a positive number in the automation config."})");
  // The storage setting is read with an automation/config command, and stored_traces 0 gives the
  // storage-disabled suggestion.
  EXPECT_THAT(ha.ws_commands_raw().back(), EndsWith(R"(,"type":"automation/config","entity_id":"automation.night"})"));

  // A failed read of the configuration changes nothing.
  ha.on_command("automation/config", FakeHa::WsReply::error("not_found", "Entity not found"));
  // When the configuration read fails, trace storage stays reported as enabled.
  EXPECT_EQ(diagnostics("automation.night")["trace_storage_enabled"], true);

  // Scripts are named in the suggestion; their configuration is not read.
  store.add_script("wake", {{"sequence", Json::array()}});
  ha.clear_records();
  EXPECT_EQ(diagnostics("script.wake")["suggestion"],
            "The script is currently disabled (state: off). Enable it to start recording traces.");
  // Only two commands are sent for a script, so no automation/config read is made.
  EXPECT_EQ(ha.ws_commands_raw().size(), 2u);
}

TEST_F(TraceTools, CondensesOneRun) {
  store.set_trace("automation", "1700", "r1", Json::parse(R"({"timestamp":{"start":"t"},"state":"stopped",
    "trace":{"trigger/0":[{"timestamp":"1","changed_variables":{"trigger":{"platform":"time","description":"time"}}}],
             "action/0":[{"timestamp":"2","changed_variables":{"x":1}}]},
    "config":{"alias":"Night"},"script_execution":"finished","context":{"id":"c"}})"));
  // The run is fetched with trace/get and condensed with de-duplication. Without an alias mode,
  // config_summary falls back to "single", and context is left out unless detailed is set.
  EXPECT_EQ(run("ha_get_automation_traces", {{"entity_id", "automation.night"}, {"run_id", "r1"}}),
            R"({"success":true,"automation_id":"automation.night","run_id":"r1","timestamp":{"start":"t"},)"
            R"("state":"stopped","trigger":{"platform":"time","description":"time"},)"
            R"("action_trace":[{"path":"action/0","timestamp":"2","variables":{"x":1}}],)"
            R"("config_summary":{"alias":"Night","mode":"single"},"script_execution":"finished"})");
  EXPECT_EQ(ha.ws_commands_raw().at(1), R"({"id":2,"type":"trace/get","domain":"automation","item_id":"1700","run_id":"r1"})");

  // The string "yes" turns on detailed, so context appears. The sections still come out in the
  // fixed order, trigger before context.
  EXPECT_EQ(run("ha_get_automation_traces",
                {{"entity_id", "automation.night"}, {"run_id", "r1"}, {"sections", "context, trigger"}, {"detailed", "yes"}}),
            R"({"success":true,"automation_id":"automation.night","run_id":"r1","timestamp":{"start":"t"},)"
            R"("state":"stopped","trigger":{"platform":"time","description":"time"},"script_execution":"finished",)"
            R"("context":{"id":"c"}})");

  // A failed trace/get or trace/list becomes a -32603 error carrying the WebSocket failure, not a
  // tool result.
  EXPECT_EQ(run("ha_get_automation_traces", {{"entity_id", "automation.night"}, {"run_id", "r404"}}),
            "error -32603: " + ws_failed("trace/get", "not_found", "The trace could not be found"));
  ha.on_command("trace/list", FakeHa::WsReply::error("home_assistant_error", "Boom"));
  EXPECT_EQ(run("ha_get_automation_traces", {{"entity_id", "automation.night"}}),
            "error -32603: " + ws_failed("trace/list", "home_assistant_error", "Boom"));
}

}  // namespace
}  // namespace domobridge::testing
