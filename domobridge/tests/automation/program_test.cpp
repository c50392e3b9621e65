// The automation, script, blueprint and trace tools through the real program over pipes, against the
// fake Home Assistant's stores: the answers as the client reads them.
#include <string>

#include <gtest/gtest.h>

#include "automation_fixture.hpp"
#include "support/server_process.hpp"

namespace domobridge::testing {
namespace {

// Each test seeds the store first and only then starts the program, so the running program sees
// that state.
class Program : public AutomationFixture {};

TEST_F(Program, Automations) {
  // Stored with plural keys and a trigger key; the get answer shows them normalised.
  store.add_automation(Json::parse(R"({"id":"1700","alias":"Night","triggers":[{"trigger":"state","entity_id":"x"}],)"
                                   R"("actions":[{"action":"light.turn_off"}]})"));
  ServerProcess program(ha);
  // result_text gives the answer as pretty JSON with two-space indents, and the entity id
  // automation.night leads to the config with id 1700.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_config_get_automation", {{"identifier", "automation.night"}})),
            R"({
  "success": true,
  "action": "get",
  "identifier": "automation.night",
  "config": {
    "id": "1700",
    "alias": "Night",
    "trigger": [
      {
        "entity_id": "x",
        "platform": "state"
      }
    ],
    "action": [
      {
        "action": "light.turn_off"
      }
    ]
  }
})");

  const Json config = Json::parse(R"({"alias":"Night","trigger":[{"platform":"device","device_id":"d"}],"action":[]})");
  // With an identifier the existing unique_id is reused, so created is false. Category is echoed,
  // and the device trigger brings W11.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool(
                "ha_config_set_automation",
                {{"identifier", "automation.night"}, {"config", config}, {"category", "evening"}, {"wait", false}})),
            R"({
  "success": true,
  "unique_id": "1700",
  "created": false,
  "result": {
    "result": "ok"
  },
  "category": "evening",
  "best_practice_warnings": [
    "Trigger uses `device` platform with `device_id` — prefer `state` or `event` trigger with `entity_id` when possible (device_id breaks on re-add). See skill://home-assistant-best-practices/references/device-control.md#entity-id-vs-device-id"
  ]
})");
  const auto posts = ha.requests("POST", "/api/config/automation/config/1700");
  ASSERT_EQ(posts.size(), 1u);
  // The posted body is the config as given with id appended last; the trigger is not renamed.
  EXPECT_EQ(posts[0].body, R"({"alias":"Night","trigger":[{"platform":"device","device_id":"d"}],"action":[],"id":"1700"})");

  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_config_remove_automation", {{"identifier", "automation.night"}})),
            R"({
  "success": true,
  "deleted": true,
  "unique_id": "1700",
  "action": "delete",
  "result": {
    "result": "ok"
  }
})");
  EXPECT_EQ(ha.requests("DELETE", "/api/config/automation/config/1700").size(), 1u);

  // Once deleted, the same identifier is not found.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_get_automation", {{"identifier", "automation.night"}})),
            R"({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Automation 'automation.night' not found",)"
            R"("suggestion":"Check the ID and try again"},"resource_type":"Automation","resource_id":"automation.night",)"
            R"("action":"get","reason":"not_found"})");
  // A non-object config is refused as missing required fields.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_set_automation", {{"config", "x"}})),
            R"({"success":false,"error":{"code":"CONFIG_MISSING_REQUIRED_FIELDS","message":"Missing required fields: )"
            R"(config must be a JSON object","suggestion":"Ensure required fields: alias, trigger, action (or alias + )"
            R"j(use_blueprint for blueprint automations)"}})j");
  // With deletes blocked, a re-added automation under id 1800 cannot be removed, and the failure
  // is SERVICE_CALL_FAILED.
  store.set_delete_blocked(true);
  Json again = config;
  again["id"] = "1800";
  store.add_automation(again);
  EXPECT_EQ(Json::parse(ServerProcess::result_text(program.call_tool("ha_config_remove_automation", {{"identifier", "automation.night"}})))
                ["error"]["code"],
            "SERVICE_CALL_FAILED");
}

TEST_F(Program, Scripts) {
  store.add_script("wake", {{"alias", "Wake"}, {"sequence", Json::array()}});
  ServerProcess program(ha);
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_config_get_script", {{"identifier", "script.wake"}})),
            R"({
  "success": true,
  "action": "get",
  "script_id": "wake",
  "config": {
    "alias": "Wake",
    "sequence": []
  }
})");
  // A config without alias is saved with the script_id as alias, appended after sequence.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool(
                "ha_config_set_script", {{"script_id", "wake"}, {"config", Json::parse(R"({"sequence":[{"delay":1}]})")}})),
            R"({
  "success": true,
  "script_id": "wake",
  "result": {
    "result": "ok"
  }
})");
  EXPECT_EQ(ha.requests("POST", "/api/config/script/config/wake").at(0).body, R"({"sequence":[{"delay":1}],"alias":"wake"})");
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_config_remove_script", {{"identifier", "script.wake"}})),
            R"({
  "success": true,
  "action": "delete",
  "deleted": true,
  "script_id": "wake",
  "result": {
    "result": "ok"
  }
})");
  // After removal both get and remove answer ENTITY_NOT_FOUND.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_get_script", {{"identifier", "script.wake"}})),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Entity 'script.wake' not found",)j"
            R"j("suggestion":"Verify script_id exists using ha_search_entities(domain_filter='script')"}})j");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_remove_script", {{"identifier", "script.wake"}})),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Entity 'script.wake' not found",)j"
            R"j("suggestion":"Verify script_id exists using ha_search_entities(domain_filter='script')"}})j");
}

// Lists, imports, shows the imported blueprint with its source_url, refuses the plural domain, and
// refuses a second import of the same URL because the path now exists.
TEST_F(Program, Blueprints) {
  store.add_blueprint("automation", "homeassistant/motion_light.yaml",
                      {{"metadata", {{"name", "Motion"}, {"author", "HA"}}}});
  store.set_import("https://example.com/b.yaml", {{"suggested_filename", "me/b"}, {"raw_data", "blueprint: {}"}});
  ServerProcess program(ha);
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_get_blueprint", Json::object())),
            R"({
  "success": true,
  "domain": "automation",
  "count": 1,
  "blueprints": [
    {
      "path": "homeassistant/motion_light.yaml",
      "domain": "automation",
      "name": "motion_light",
      "author": "HA"
    }
  ]
})");
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_import_blueprint", {{"url", "https://example.com/b.yaml"}})),
            R"({
  "success": true,
  "imported": true,
  "url": "https://example.com/b.yaml",
  "imported_blueprint": {
    "path": "me/b.yaml",
    "domain": "automation",
    "name": null,
    "description": null
  },
  "overrides_existing": false,
  "message": "Blueprint imported successfully. Use ha_get_blueprint() to see all installed blueprints."
})");
  // The saved name comes from the path me/b.yaml minus .yaml, since the import gave no metadata
  // name.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_blueprint", {{"path", "me/b.yaml"}})),
            R"({"success":true,"path":"me/b.yaml","domain":"automation","name":"b","metadata":{"name":null,)"
            R"("description":null,"source_url":"https://example.com/b.yaml","author":null,"domain":"automation",)"
            R"("homeassistant":null}})");
  EXPECT_EQ(Json::parse(ServerProcess::result_text(program.call_tool("ha_get_blueprint", {{"domain", "scripts"}})))
                ["error"]["code"],
            "VALIDATION_INVALID_PARAMETER");
  EXPECT_EQ(Json::parse(ServerProcess::result_text(program.call_tool("ha_import_blueprint", {{"url", "https://example.com/b.yaml"}})))
                ["error"]["suggestion"],
            "A blueprint with this path already exists");
}

// With run_id, the trace detail flattens each trace step into action_trace with a path key.
// timestamp and state are null because the stored detail lacks them.
TEST_F(Program, Traces) {
  store.add_automation({{"id", "1700"}, {"alias", "Night"}, {"trigger", Json::array()}, {"action", Json::array()}});
  store.set_traces("automation", "1700", Json::parse(R"([{"run_id":"r1","timestamp":{"start":"t"},"state":"stopped"}])"));
  store.set_trace("automation", "1700", "r1",
                  Json::parse(R"({"trace":{"action/0":[{"timestamp":"t","result":{"done":true}}]},"error":"Stopped"})"));
  ServerProcess program(ha);
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_get_automation_traces", {{"automation_id", "automation.night"}})),
            R"({
  "success": true,
  "automation_id": "automation.night",
  "item_id": "1700",
  "trace_count": 1,
  "total_available": 1,
  "traces": [
    {
      "run_id": "r1",
      "timestamp": {
        "start": "t"
      },
      "state": "stopped"
    }
  ],
  "hint": "Use run_id with this tool to get detailed trace information"
})");
  // entity_id is accepted in place of automation_id.
  EXPECT_EQ(ServerProcess::result_text(
                program.call_tool("ha_get_automation_traces", {{"entity_id", "automation.night"}, {"run_id", "r1"}})),
            R"({
  "success": true,
  "automation_id": "automation.night",
  "run_id": "r1",
  "timestamp": null,
  "state": null,
  "action_trace": [
    {
      "path": "action/0",
      "timestamp": "t",
      "result": {
        "done": true
      }
    }
  ],
  "error": "Stopped"
})");
  // An unknown script gives success with empty traces plus diagnostics, not an error.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_automation_traces", {{"entity_id", "script.none"}})),
            R"({"success":true,"automation_id":"script.none","item_id":"none","trace_count":0,"total_available":0,)"
            R"("traces":[],"hint":"Use run_id with this tool to get detailed trace information","diagnostics":)"
            R"({"automation_exists":false,"automation_enabled":false,"trace_storage_enabled":true,"last_triggered":null,)"
            R"("suggestion":"Could not find script.none. Verify the entity_id is correct using ha_search_entities()."}})");
  // Only automation. and script. ids are accepted.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_automation_traces", {{"entity_id", "sensor.x"}})),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid entity_id format: )"
            R"(sensor.x. Must start with 'automation.' or 'script.'","suggestion":"Provide a valid automation or script )"
            R"(entity_id"}})");
}

}  // namespace
}  // namespace domobridge::testing
