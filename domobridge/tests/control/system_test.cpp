// ha_get_system_health, ha_check_config, ha_restart, ha_reload_core and ha_eval_template against the
// fake Home Assistant.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "support/server_process.hpp"
#include "tools/control/system.hpp"
#include "util/restart.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;

// Three top-level components, so the tool reports `component_count` 3.
const Json kHealthData = Json::parse(R"j({"homeassistant": {"version": "2024.1.0"}, "recorder": {"oldest": "x"}, "cloud": {}})j");

// How an indented answer of ha_get_system_health shows kHealthData, with its count and message.
const std::string kHealthShown = R"j(  "health_info": {
    "homeassistant": {
      "version": "2024.1.0"
    },
    "recorder": {
      "oldest": "x"
    },
    "cloud": {}
  },
  "component_count": 3,
  "message": "Retrieved health info for 3 components")j";

// The members of a command after its id (ids restart on every connection).
std::string after_id(const std::string& raw) { return raw.substr(raw.find(",\"type\"") + 1); }

// Each test runs against the fake Home Assistant from `HaFixture`, which provides `ha`,
// `call_tool` and the result helpers.
class SystemTools : public HaFixture {
 protected:
  // The reply is null, so the data can only come from the "initial" event. The later "update" and
  // "finish" events leave the answer unchanged: `cloud` still shows as `{}` in `kHealthShown`.
  SystemTools() {
    // As Home Assistant answers: a result, then the initial event with the data, then updates.
    ha.on_command("system_health/info", FakeHa::WsReply::result(nullptr)
                                            .then_event({{"type", "initial"}, {"data", kHealthData}})
                                            .then_event({{"type", "update"}, {"domain", "cloud"}, {"key", "x"}})
                                            .then_event({{"type", "finish"}}));
  }

  // Ids change between connections, so commands are compared without them.
  std::vector<std::string> commands_after_ids() const {
    std::vector<std::string> out;
    for (const auto& raw : ha.ws_commands_raw()) out.push_back(after_id(raw));
    return out;
  }
};

// ---- system health ----

TEST_F(SystemTools, HealthWithoutSections) {
  // The answer is indented by two spaces, with "success" placed before the health fields.
  EXPECT_EQ(result_text(call_tool("ha_get_system_health")), R"j({
  "success": true,
)j" + kHealthShown + "\n}");
  // With no sections asked for, the single health command is the only WebSocket traffic.
  EXPECT_EQ(ha.ws_commands_raw(), std::vector<std::string>{R"({"id":1,"type":"system_health/info"})"});
}

TEST_F(SystemTools, HealthFallsBackToRestAndThenToUnknown) {
  // When the WebSocket command fails, the tool falls back to the REST endpoint.
  ha.on_command("system_health/info", FakeHa::WsReply::error("unknown_command", "Unknown command."));
  ha.on("GET", "/api/system_health/info", FakeHa::HttpReply::json({{"a", 1}}));
  EXPECT_EQ(text(result_json(call_tool("ha_get_system_health"))),
            R"j({"success":true,"health_info":{"a":1},"component_count":1,"message":"Retrieved health info for 1 components"})j");
  ha.on("GET", "/api/system_health/info", FakeHa::HttpReply::text("404: Not Found", 404));
  // A failing REST call as well gives a fixed placeholder, and its two keys make the count 2.
  EXPECT_EQ(text(result_json(call_tool("ha_get_system_health"))),
            R"j({"success":true,"health_info":{"status":"unknown","message":"System health not available"},)j"
            R"j("component_count":2,"message":"Retrieved health info for 2 components"})j");
}

TEST_F(SystemTools, SectionsAreTrimmedLowerCasedAndUnknownOnesNamed) {
  ha.on_command("repairs/list_issues", FakeHa::WsReply::result({{"issues", {{{"issue_id", "i1"}}}}}));
  ha.on_command("zha/devices", FakeHa::WsReply::result(Json::parse(R"j([
    {"ieee": "00:11", "user_given_name": null, "name": "Plug", "manufacturer": "IKEA", "model": "P1", "lqi": 200, "rssi": -60, "available": true, "extra": 1},
    {"ieee": "00:22", "user_given_name": "Desk lamp", "name": "Lamp"},
    5
  ])j")));
  // The include list is split on commas, and each entry is trimmed and lower-cased. The empty
  // entry between ",," is skipped without a warning, and only the unknown "zigbee" is named.
  const Json out = result_json(call_tool("ha_get_system_health", {{"include", " Repairs ,ZHA_NETWORK ,, zigbee"}}));
  // Each ZHA device is cut down to seven fields, and `extra` is dropped. `user_given_name`
  // replaces `name` unless it is null. A non-object entry such as 5 becomes all nulls but still
  // counts toward the 3.
  EXPECT_EQ(text(out).substr(text(out).find("\"message\"")),
            R"j("message":"Retrieved health info for 3 components","warning":"Unknown include sections ignored: zigbee",)j"
            R"j("repairs":{"issues":[{"issue_id":"i1"}],"count":1},)j"
            R"j("zha_network":{"devices":[)j"
            R"j({"ieee":"00:11","name":"Plug","manufacturer":"IKEA","model":"P1","lqi":200,"rssi":-60,"available":true},)j"
            R"j({"ieee":"00:22","name":"Desk lamp","manufacturer":null,"model":null,"lqi":null,"rssi":null,"available":null},)j"
            R"j({"ieee":null,"name":null,"manufacturer":null,"model":null,"lqi":null,"rssi":null,"available":null}],)j"
            R"j("count":3,"total_count":3}})j");
  // Section commands follow the health command in the order the include list names them.
  EXPECT_EQ(commands_after_ids(), (std::vector<std::string>{R"("type":"system_health/info"})", R"("type":"repairs/list_issues"})",
                                                            R"("type":"zha/devices"})"}));
}

TEST_F(SystemTools, ZigbeeListingsAreCapped) {
  Json devices = Json::array();
  for (int i = 0; i < 120; ++i) devices.push_back({{"ieee", std::to_string(i)}, {"name", "D"}, {"quirk", "q"}});
  ha.on_command("zha/devices", FakeHa::WsReply::result(devices));
  // 120 devices are more than the cap, so only 50 are shown, with `truncated` and a hint.
  Json zha = result_json(call_tool("ha_get_system_health", {{"include", "zha_network"}}))["zha_network"];
  EXPECT_EQ(zha["count"], 50);
  EXPECT_EQ(zha["total_count"], 120);
  EXPECT_EQ(zha["truncated"], true);
  EXPECT_EQ(zha["hint"], "Showing 50 of 120 devices. Use ha_get_device(integration='zha') for full device list.");

  // Adding `zha_network_full` halves the cap to 25 but leaves each device whole, including fields
  // such as "quirk".
  zha = result_json(call_tool("ha_get_system_health", {{"include", "zha_network,zha_network_full"}}))["zha_network"];
  EXPECT_EQ(zha["count"], 25);
  EXPECT_EQ(zha["devices"][0], devices[0]);  // whole, as Home Assistant sent it
  EXPECT_EQ(zha["hint"], "Showing 25 of 120 devices. Use ha_get_device(integration='zha') for full device list.");

  // With exactly 50 devices nothing is cut, and the answer ends at `total_count` with no
  // `truncated` or `hint`.
  devices.erase(devices.begin() + 50, devices.end());
  ha.on_command("zha/devices", FakeHa::WsReply::result(devices));
  zha = result_json(call_tool("ha_get_system_health", {{"include", "zha_network"}}))["zha_network"];
  EXPECT_EQ(text(zha).substr(text(zha).find("\"count\"")), R"j("count":50,"total_count":50})j");
}

TEST_F(SystemTools, FailingSectionsAreFoldedIntoTheAnswer) {
  // A failing section command does not fail the tool. Each section keeps its empty shape and gains
  // an "error" that wraps the WebSocket failure.
  ha.on_command("repairs/list_issues", FakeHa::WsReply::error("unknown_command", "Unknown command."));
  ha.on_command("zha/devices", FakeHa::WsReply::error("unknown_command", "Unknown command."));
  const Json out = result_json(call_tool("ha_get_system_health", {{"include", "repairs,zha_network,zwave_network"}}));
  EXPECT_EQ(text(out["repairs"]["issues"]), "[]");
  EXPECT_EQ(out["repairs"]["count"], 0);
  EXPECT_TRUE(out["repairs"]["error"].get<std::string>().starts_with(
      "Repairs data not available: WS command 'repairs/list_issues' failed:"));
  EXPECT_TRUE(text(out["zha_network"]).starts_with(
      R"j({"devices":[],"count":0,"total_count":0,"error":"ZHA integration not available or error: WS command 'zha/devices' failed:)j"));
  // No config entries answer (the command fails): no Z-Wave JS, and no status request.
  EXPECT_EQ(text(out["zwave_network"]),
            R"j({"controller":{},"nodes":[],"count":0,"total_count":0,"error":"Z-Wave JS integration not found"})j");
  // Without a zwave_js config entry, the network status command is never sent.
  for (const auto& command : commands_after_ids()) EXPECT_EQ(command.find("zwave_js/network_status"), std::string::npos);
}

TEST_F(SystemTools, ZWaveNodesComeFromTheController) {
  // The zwave_js entry is found by its domain among the config entries, and its `entry_id` "abc"
  // is sent with the status command.
  ha.on_command("config_entries/get", FakeHa::WsReply::result(Json::parse(
                                          R"j([{"domain": "zha", "entry_id": "z"}, {"domain": "zwave_js", "entry_id": "abc"}])j")));
  Json nodes = Json::array();
  for (int i = 1; i <= 60; ++i)
    nodes.push_back({{"node_id", i}, {"status", "alive"}, {"is_routing", true}, {"is_secure", false}, {"zwave_plus_version", 2},
                     {"is_controller_node", i == 1}, {"manufacturer_id", 99}});
  ha.on_command("zwave_js/network_status",
                FakeHa::WsReply::result({{"client", {{"state", "connected"}}},
                                         {"controller", {{"home_id", 7}, {"nodes", nodes}, {"is_primary", true}}}}));
  const Json zwave = result_json(call_tool("ha_get_system_health", {{"include", "zwave_network"}}))["zwave_network"];
  // The controller object is shown without its `nodes` list, keeping `home_id` and `is_primary`.
  EXPECT_EQ(text(zwave["controller"]), R"j({"home_id":7,"is_primary":true})j");
  EXPECT_EQ(text(zwave["nodes"][0]),
            R"j({"node_id":1,"status":"alive","is_routing":true,"is_secure":false,"zwave_plus_version":2,"is_controller_node":true})j");
  // 60 nodes are capped to 50, just as ZHA devices are.
  EXPECT_EQ(zwave["count"], 50);
  EXPECT_EQ(zwave["total_count"], 60);
  EXPECT_EQ(zwave["hint"], "Showing 50 of 60 nodes. Use ha_get_device(integration='zwave_js') for full device list.");
  EXPECT_EQ(commands_after_ids(), (std::vector<std::string>{R"("type":"system_health/info"})", R"("type":"config_entries/get"})",
                                                            R"("type":"zwave_js/network_status","entry_id":"abc"})"}));

  // A failing status command folds into the section as an error with a count of 0.
  ha.on_command("zwave_js/network_status", FakeHa::WsReply::error("not_loaded", "Config entry not loaded"));
  const Json failed = result_json(call_tool("ha_get_system_health", {{"include", "zwave_network"}}))["zwave_network"];
  EXPECT_TRUE(failed["error"].get<std::string>().starts_with("Z-Wave JS integration not available or error: WS command"));
  EXPECT_EQ(failed["count"], 0);
}

// ---- configuration check and restart ----

TEST_F(SystemTools, ConfigurationCheckAnswers) {
  struct Case {
    FakeHa::HttpReply reply;
    const char* data;
  };
  // `errors` is taken as follows: null becomes `[]`; a list is counted; a string is quoted in the
  // message; any other value, such as 7, is shown as sent but counted as 0. A body that is not an
  // object gives "invalid" with no errors.
  const std::vector<Case> cases = {
      {FakeHa::HttpReply::json({{"result", "valid"}, {"errors", nullptr}}),
       R"j("result":"valid","is_valid":true,"errors":[],"message":"Configuration is valid")j"},
      {FakeHa::HttpReply::json({{"result", "invalid"}, {"errors", {"a", "b"}}}),
       R"j("result":"invalid","is_valid":false,"errors":["a","b"],"message":"Configuration has 2 error(s)")j"},
      {FakeHa::HttpReply::json({{"result", "invalid"}, {"errors", "bad yaml"}}),
       R"j("result":"invalid","is_valid":false,"errors":"bad yaml","message":"Configuration has errors: bad yaml")j"},
      {FakeHa::HttpReply::json({{"result", "invalid"}, {"errors", 7}}),
       R"j("result":"invalid","is_valid":false,"errors":7,"message":"Configuration has 0 error(s)")j"},
      {FakeHa::HttpReply::json("valid"), R"j("result":"invalid","is_valid":false,"errors":[],"message":"Configuration has 0 error(s)")j"},
  };
  for (const auto& c : cases) {
    ha.on("POST", "/api/config/core/check_config", c.reply);
    EXPECT_EQ(text(result_json(call_tool("ha_check_config"))), std::string(R"({"success":true,)") + c.data + "}");
  }
  // The check is a POST with an empty JSON object as its body.
  EXPECT_EQ(ha.requests("POST", "/api/config/core/check_config").at(0).body, "{}");
  ha.on("POST", "/api/config/core/check_config", FakeHa::HttpReply::text("boom", 500));
  // An HTTP failure is not folded into a `success:false` answer. It becomes a tool error with code
  // −32603 and the status, method, path and body.
  EXPECT_EQ(result_text(call_tool("ha_check_config")), "error -32603: HTTP 500 from POST /api/config/core/check_config: boom");
}

TEST_F(SystemTools, RestartNeedsConfirmationAndAValidConfiguration) {
  EXPECT_EQ(result_text(call_tool("ha_restart")), R"j({
  "success": false,
  "error": {
    "code": "VALIDATION_INVALID_PARAMETER",
    "message": "Restart not confirmed",
    "suggestion": "Run ha_check_config() first to validate configuration",
    "suggestions": [
      "Run ha_check_config() first to validate configuration",
      "Call ha_restart(confirm=True) to proceed with restart",
      "Consider using ha_reload_core() for config-only changes"
    ]
  },
  "details": "You must set confirm=True to restart Home Assistant. This is a safety measure to prevent accidental restarts."
})j");
  // Without confirmation, nothing at all is sent to Home Assistant, not even the configuration
  // check.
  EXPECT_TRUE(ha.requests().empty());

  ha.on("POST", "/api/config/core/check_config", FakeHa::HttpReply::json({{"result", "invalid"}, {"errors", "bad yaml"}}));
  // The string "yes" counts as confirmation here, since the check runs. An invalid configuration
  // stops the restart and passes the raw errors through as `config_errors`.
  EXPECT_EQ(text(result_json(call_tool("ha_restart", {{"confirm", "yes"}}))),
            R"j({"success":false,"error":{"code":"CONFIG_INVALID","message":"Configuration is invalid - restart aborted",)j"
            R"j("suggestion":"Fix the configuration errors before restarting","suggestions":["Fix the configuration errors before restarting",)j"
            R"j("Run ha_check_config() to see the errors"]},"details":"Home Assistant configuration has errors. Fix the errors before restarting.",)j"
            R"j("config_errors":"bad yaml"})j");
  // After a failed check, the restart service is never called.
  EXPECT_TRUE(ha.requests("POST", "/api/services/homeassistant/restart").empty());

  ha.on("POST", "/api/config/core/check_config", FakeHa::HttpReply::json({{"result", "valid"}}));
  EXPECT_EQ(text(result_json(call_tool("ha_restart", {{"confirm", true}}))),
            R"j({"success":true,"message":"Home Assistant restart initiated. The system will be unavailable for 1-5 minutes.",)j"
            R"j("warning":"Connection will be lost during restart. Wait for Home Assistant to become available again."})j");
  // With a valid configuration, the restart service is posted with an empty JSON body.
  EXPECT_EQ(ha.requests("POST", "/api/services/homeassistant/restart").at(0).body, "{}");
}

TEST_F(SystemTools, RestartThatLosesItsConnectionHasStarted) {
  ha.on("POST", "/api/config/core/check_config", FakeHa::HttpReply::json({{"result", "valid"}}));
  const std::string started =
      R"j({"success":true,"message":"Home Assistant restart initiated. Connection was closed as expected during restart.",)j"
      R"j("warning":"Wait 1-5 minutes for Home Assistant to restart."})j";
  struct Case {
    FakeHa::HttpReply reply;
    std::string answer;
  };
  // A dropped connection, 502 and 504 are all read as a restart under way. A 500 or a 403 stays an
  // error, whatever its body says.
  const std::vector<Case> cases = {
      {FakeHa::HttpReply::dropping(), started},
      {FakeHa::HttpReply::text("Bad Gateway", 502), started},
      {FakeHa::HttpReply::text("Gateway Timeout", 504), started},
      // Words in a failure say nothing about the connection.
      {FakeHa::HttpReply::text("could not connect: socket closed (EOF)", 500),
       "error -32603: HTTP 500 from POST /api/services/homeassistant/restart: could not connect: socket closed (EOF)"},
      {FakeHa::HttpReply::text("no", 403), "error -32603: HTTP 403 from POST /api/services/homeassistant/restart: no"},
  };
  for (const auto& c : cases) {
    ha.on("POST", "/api/services/homeassistant/restart", c.reply);
    const auto outcome = call_tool("ha_restart", {{"confirm", true}});
    // A successful call is compared through its JSON text, and a failed one through its error
    // text. The status is printed if the check fails.
    EXPECT_EQ(outcome ? text(result_json(outcome)) : result_text(outcome), c.answer) << c.reply.status;
  }

  // A restart that goes unanswered past the time limit has started too.
  ha.on("POST", "/api/services/homeassistant/restart", FakeHa::HttpReply::hanging());
  // The fixture's REST client is replaced by one on the fake clock with a 200 ms request limit, so
  // the hanging request runs out of time.
  RestOptions options;
  options.clock = clock;
  options.request_timeout = 200ms;
  rest = std::make_shared<RestClient>(ha.url(), ha.token(), 5, std::make_shared<vexa::http::Client>(), 0, options);
  EXPECT_EQ(text(result_json(call_tool("ha_restart", {{"confirm", true}}))), started);

  // Nothing was sent when the connection could not be made: that is a failure.
  vexa::Error refused("HTTP request could not be sent: Couldn't connect to server", vexa::ErrorKind::NotSent);
  EXPECT_FALSE(util::restart_probably_started(refused));
}

// ---- reload ----

TEST_F(SystemTools, ReloadOneTarget) {
  // The component is trimmed and lower-cased: "  Scripts " becomes "scripts", which maps to
  // `script.reload`.
  EXPECT_EQ(text(result_json(call_tool("ha_reload_core", {{"component", "  Scripts "}}))),
            R"j({"success":true,"message":"Successfully reloaded scripts","target":"scripts","service":"script.reload"})j");
  // `target` is accepted in place of `component`, and "core" maps to
  // `homeassistant.reload_core_config`.
  EXPECT_EQ(text(result_json(call_tool("ha_reload_core", {{"target", "core"}}))),
            R"j({"success":true,"message":"Successfully reloaded core","target":"core","service":"homeassistant.reload_core_config"})j");
  // Each single-target reload sends exactly one request.
  EXPECT_EQ(ha.requests().size(), 2u);
  EXPECT_EQ(ha.requests("POST", "/api/services/script/reload").at(0).body, "{}");

  // This is the suggestion text, listing all 18 targets in order.
  const std::string valid =
      "all, automations, scripts, scenes, groups, input_booleans, input_numbers, input_texts, input_selects, "
      "input_datetimes, input_buttons, timers, counters, templates, persons, zones, core, themes";
  // Both an empty component and the singular "input_boolean" are refused. The message repeats the
  // raw value, and there is no `suggestions` list.
  for (const std::string component : {"", "input_boolean"}) {
    const Json out = result_json(call_tool("ha_reload_core", {{"component", component}}));
    EXPECT_EQ(out["error"]["message"], "Invalid reload target: " + component);
    EXPECT_EQ(out["error"]["suggestion"], "Use one of: " + valid);
    EXPECT_FALSE(out["error"].contains("suggestions"));
    EXPECT_EQ(out["target"], component);
    EXPECT_EQ(out["valid_targets"].size(), 18u);
  }
  // A failing single reload becomes a tool error rather than a warning.
  ha.on("POST", "/api/services/zone/reload", FakeHa::HttpReply::text("nope", 500));
  EXPECT_EQ(result_text(call_tool("ha_reload_core", {{"component", "zones"}})),
            "error -32603: HTTP 500 from POST /api/services/zone/reload: nope");
}

TEST_F(SystemTools, ReloadAllLeavesOutServicesThatAreNotRegistered) {
  // Home Assistant answers a service that is not registered with 400.
  ha.on("POST", "/api/services/timer/reload", FakeHa::HttpReply::text("400: Bad Request", 400));
  ha.on("POST", "/api/services/counter/reload", FakeHa::HttpReply::text("gone", 404));
  // A failure whose text merely says "not found" is still a failure.
  ha.on("POST", "/api/services/person/reload", FakeHa::HttpReply::text("Storage Not Found", 500));
  // Eighteen targets less "all" make 17 services to call. The 400 for timers and the 404 for
  // counters drop those targets silently, while the 500 for persons becomes a warning, leaving 17
  // − 3 = 14 reloaded.
  EXPECT_EQ(result_text(call_tool("ha_reload_core")), R"j({
  "success": true,
  "message": "Reloaded 14 components",
  "reloaded": [
    "automations",
    "scripts",
    "scenes",
    "groups",
    "input_booleans",
    "input_numbers",
    "input_texts",
    "input_selects",
    "input_datetimes",
    "input_buttons",
    "templates",
    "zones",
    "core",
    "themes"
  ],
  "warnings": [
    "persons: HTTP 500 from POST /api/services/person/reload: Storage Not Found"
  ]
})j");
  const auto requests = ha.requests();
  // Every service is still called once, whatever the outcome of the others.
  ASSERT_EQ(requests.size(), 17u);
  EXPECT_EQ(requests.front().path, "/api/services/automation/reload");
  EXPECT_EQ(requests.back().path, "/api/services/frontend/reload_themes");
}

// ---- template ----

TEST_F(SystemTools, TemplatesAreRenderedOnce) {
  // A handler builds the reply for each command. The rendering comes in the event that follows the
  // null result.
  ha.on_command("render_template", [](const FakeHa::WsCommand&) {
    return FakeHa::WsReply::result(nullptr).then_event({{"result", 42}, {"listeners", {{"all", false}, {"entities", {"sun.sun"}}}}});
  });
  EXPECT_EQ(result_text(call_tool("ha_eval_template", {{"template", "{{ 40 + 2 }}"}})), R"j({
  "success": true,
  "template": "{{ 40 + 2 }}",
  "result": 42,
  "listeners": {
    "all": false,
    "entities": [
      "sun.sun"
    ]
  }
})j");
  // The defaults are a timeout of 3 and `report_errors` true.
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"j({"id":1,"type":"render_template","template":"{{ 40 + 2 }}","timeout":3,"report_errors":true})j");

  ha.on_command("render_template", FakeHa::WsReply::result(nullptr).then_event({{"other", 1}}));
  // The string "10" is sent as the number 10, and "off" as false.
  EXPECT_EQ(text(result_json(call_tool("ha_eval_template", {{"template", "x"}, {"timeout", "10"}, {"report_errors", "off"}}))),
            R"j({"success":true,"template":"x","result":null})j");
  EXPECT_EQ(after_id(ha.ws_commands_raw().back()), R"j("type":"render_template","template":"x","timeout":10,"report_errors":false})j");

  // A failing `render_template` command becomes a −32603 tool error.
  ha.on_command("render_template", FakeHa::WsReply::error("template_error", "unexpected '}'"));
  const auto refused = call_tool("ha_eval_template", {{"template", "{{ }"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, -32603);
  EXPECT_TRUE(refused.error().message.starts_with("WS command 'render_template' failed:")) << refused.error().message;
}

// With report_errors, Home Assistant sends {"error", "level"} events before its result and again
// before (or instead of) the rendering, as it does for an undefined variable or a failing filter.
TEST_F(SystemTools, TemplateReportsAreReadAsHomeAssistantSendsThem) {
  // The report is sent as a raw message using the command's own id, shaped as an event carrying
  // "error" and "level".
  auto report = [](const FakeHa::WsCommand& c, std::string_view level, std::string_view text) {
    return FakeHa::WsReply::message({{"id", c.id}, {"type", "event"}, {"event", {{"error", text}, {"level", level}}}});
  };
  const std::string undefined = "'x' is undefined";
  // WARNING reports before and after the result are passed over, and the empty rendering is
  // returned.
  ha.on_command("render_template", [&](const FakeHa::WsCommand& c) {
    return report(c, "WARNING", undefined)
        .then(FakeHa::WsReply::result(nullptr))
        .then(report(c, "WARNING", undefined))
        .then_event({{"result", ""}, {"listeners", {{"all", false}}}});
  });
  EXPECT_EQ(text(result_json(call_tool("ha_eval_template", {{"template", "{{ x }}"}}))),
            R"j({"success":true,"template":"{{ x }}","result":"","listeners":{"all":false}})j");

  const std::string failure = "ZeroDivisionError: division by zero";
  // Here ERROR reports arrive and no rendering follows. The tool fails with "Template error: "
  // plus the report's text.
  ha.on_command("render_template", [&](const FakeHa::WsCommand& c) {
    return report(c, "ERROR", failure).then(FakeHa::WsReply::result(nullptr)).then(report(c, "ERROR", failure));
  });
  const auto failed = call_tool("ha_eval_template", {{"template", "{{ 1 / 0 }}"}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, -32603);
  EXPECT_EQ(failed.error().message, "Template error: ZeroDivisionError: division by zero");
}

TEST_F(SystemTools, OverPipesTheProgramRunsEachTool) {
  ha.on_command("render_template", FakeHa::WsReply::result(nullptr).then_event({{"result", "on"}}));
  ha.on("POST", "/api/config/core/check_config", FakeHa::HttpReply::json({{"result", "valid"}, {"errors", nullptr}}));
  // The program is run as a separate process that talks over pipes, against the same fake Home
  // Assistant.
  ServerProcess program(ha);
  auto run = [&](std::string_view tool, Json arguments) {
    return ServerProcess::result_text(program.call_tool(tool, std::move(arguments)));
  };
  // An unknown section only adds a warning after the health fields.
  EXPECT_EQ(run("ha_get_system_health", {{"include", "bogus"}}), R"j({
  "success": true,
)j" + kHealthShown + R"j(,
  "warning": "Unknown include sections ignored: bogus"
})j");
  EXPECT_EQ(run("ha_check_config", Json::object()), R"j({
  "success": true,
  "result": "valid",
  "is_valid": true,
  "errors": [],
  "message": "Configuration is valid"
})j");
  EXPECT_EQ(run("ha_restart", {{"confirm", true}}), R"j({
  "success": true,
  "message": "Home Assistant restart initiated. The system will be unavailable for 1-5 minutes.",
  "warning": "Connection will be lost during restart. Wait for Home Assistant to become available again."
})j");
  EXPECT_EQ(run("ha_reload_core", {{"component", "automations"}}), R"j({
  "success": true,
  "message": "Successfully reloaded automations",
  "target": "automations",
  "service": "automation.reload"
})j");
  EXPECT_EQ(run("ha_eval_template", {{"template", "{{ states('sun.sun') }}"}}), R"j({
  "success": true,
  "template": "{{ states('sun.sun') }}",
  "result": "on"
})j");
  // A missing required argument fails with −32602 before any request is made.
  EXPECT_EQ(run("ha_eval_template", Json::object()), "error -32602: failed to deserialize parameters: missing field `template`");
  // Tool-level refusals still come back as JSON answers, which is why they can be parsed.
  EXPECT_EQ(Json::parse(run("ha_restart", Json::object()))["error"]["message"], "Restart not confirmed");
  EXPECT_EQ(Json::parse(run("ha_reload_core", {{"component", "everything"}}))["error"]["message"],
            "Invalid reload target: everything");
  ha.on("POST", "/api/config/core/check_config", FakeHa::HttpReply::text("boom", 500));
  // HTTP failures reach the program's client as −32603 errors carrying the status and body.
  EXPECT_EQ(run("ha_check_config", Json::object()), "error -32603: HTTP 500 from POST /api/config/core/check_config: boom");
  ha.on("POST", "/api/services/automation/reload", FakeHa::HttpReply::text("down", 503));
  EXPECT_EQ(run("ha_reload_core", {{"component", "automations"}}),
            "error -32603: HTTP 503 from POST /api/services/automation/reload: down");
}

}  // namespace
}  // namespace domobridge::testing
