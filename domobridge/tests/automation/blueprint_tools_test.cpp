// ha_get_blueprint and ha_import_blueprint against the fake Home Assistant's blueprints.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "automation_fixture.hpp"
#include "tools/automation/blueprints.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
namespace blueprints = tools::blueprints;

// Seeds four blueprints before each test. One has full metadata, one a .yml path with partial
// metadata, one no metadata, and a script whose metadata is a string.
class BlueprintTools : public AutomationFixture {
 protected:
  BlueprintTools() {
    // Metadata with name, description, source_url, domain and one input.
    store.add_blueprint("automation", "homeassistant/motion_light.yaml", Json::parse(R"j({"metadata":{
      "name":"Motion-activated Light","description":"Turn on a light","source_url":"https://x/motion.yaml",
      "domain":"automation","input":{"motion_entity":{"name":"Motion Sensor"}}},"blueprint":{"raw":1}})j"));
    // Only author and homeassistant are set, so the other metadata fields show as null.
    store.add_blueprint("automation", "me/b.yml", Json::parse(R"j({"metadata":{"author":"me","homeassistant":{"min_version":"2024.1"}}})j"));
    // An entry without metadata, used to show that such entries still list and load.
    store.add_blueprint("automation", "me/plain.yaml", Json::parse(R"j({"error":"broken"})j"));
    // A top-level name ending in .yaml, and metadata that is not an object.
    store.add_blueprint("script", "confirm.yaml", Json::parse(R"j({"name":"Confirmable.yaml","metadata":"odd"})j"));
  }
};

// Listed names come from the path minus .yaml, while .yml stays. A string entry name is preferred
// with its .yaml removed. Only description, source_url and author are copied, each when present,
// and count is the number listed.
TEST_F(BlueprintTools, ListsTheBlueprintsOfADomain) {
  const std::string automations =
      R"j({"success":true,"domain":"automation","count":3,"blueprints":[)j"
      R"j({"path":"homeassistant/motion_light.yaml","domain":"automation","name":"motion_light",)j"
      R"j("description":"Turn on a light","source_url":"https://x/motion.yaml"},)j"
      R"j({"path":"me/b.yml","domain":"automation","name":"b.yml","author":"me"},)j"
      R"j({"path":"me/plain.yaml","domain":"automation","name":"plain"}]})j";
  // Omitting domain gives the same answer as automation.
  EXPECT_EQ(run("ha_get_blueprint", {}), automations);
  EXPECT_EQ(run("ha_get_blueprint", {{"domain", "automation"}}), automations);
  EXPECT_EQ(run("ha_get_blueprint", {{"domain", "script"}}),
            R"j({"success":true,"domain":"script","count":1,"blueprints":[)j"
            R"j({"path":"confirm.yaml","domain":"script","name":"Confirmable"}]})j");
  // The first WebSocket command has id 1 and names automation even when no domain was passed.
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"j({"id":1,"type":"blueprint/list","domain":"automation"})j");

  // A list result that is not an object of blueprints yields an empty list, not an error.
  ha.on_command("blueprint/list", FakeHa::WsReply::result(Json::array({1})));
  EXPECT_EQ(run("ha_get_blueprint", {}), R"j({"success":true,"domain":"automation","count":0,"blueprints":[]})j");
  ha.on_command("blueprint/list", FakeHa::WsReply::error("home_assistant_error", "Boom"));
  // A WebSocket error is returned as a protocol error with code -32603, not as a success-false
  // answer.
  EXPECT_EQ(run("ha_get_blueprint", {}), "error -32603: " + ws_failed("blueprint/list", "home_assistant_error", "Boom"));
}

// For one blueprint, all six metadata fields are listed, with null where absent. Inputs come from
// metadata.input, and blueprint is passed through. An entry without metadata has no metadata key.
TEST_F(BlueprintTools, ShowsOneBlueprint) {
  EXPECT_EQ(run("ha_get_blueprint", {{"path", "homeassistant/motion_light.yaml"}}),
            R"j({"success":true,"path":"homeassistant/motion_light.yaml","domain":"automation","name":"motion_light",)j"
            R"j("metadata":{"name":"Motion-activated Light","description":"Turn on a light",)j"
            R"j("source_url":"https://x/motion.yaml","author":null,"domain":"automation","homeassistant":null},)j"
            R"j("inputs":{"motion_entity":{"name":"Motion Sensor"}},"blueprint":{"raw":1}})j");
  EXPECT_EQ(run("ha_get_blueprint", {{"path", "me/b.yml"}}),
            R"j({"success":true,"path":"me/b.yml","domain":"automation","name":"b.yml","metadata":{"name":null,)j"
            R"j("description":null,"source_url":null,"author":"me","domain":null,"homeassistant":{"min_version":"2024.1"}}})j");
  EXPECT_EQ(run("ha_get_blueprint", {{"path", "me/plain.yaml"}}),
            R"j({"success":true,"path":"me/plain.yaml","domain":"automation","name":"plain"})j");
}

// Domain is case-sensitive, and it is refused before any command is sent.
TEST_F(BlueprintTools, RefusesUnknownDomainsAndPaths) {
  EXPECT_EQ(run("ha_get_blueprint", {{"domain", "Automation"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid domain )j"
            R"j('Automation'. Must be one of: automation, script","suggestion":"Use domain='automation' or )j"
            R"j(domain='script'"},"domain":"Automation","valid_domains":["automation","script"]})j");
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  // Adds fifteen scripts, sixteen in all. available_blueprints holds ten, confirm.yaml and s0 to
  // s8, in the order added rather than sorted.
  for (int i = 0; i < 15; ++i) store.add_blueprint("script", "s" + std::to_string(i) + ".yaml", Json::object());
  EXPECT_EQ(run("ha_get_blueprint", {{"domain", "script"}, {"path", "missing.yaml"}}),
            R"j({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Blueprint not found: missing.yaml",)j"
            R"j("suggestion":"Use ha_get_blueprint() without path to see all available blueprints",)j"
            R"j("suggestions":["Use ha_get_blueprint() without path to see all available blueprints",)j"
            R"j("Check the path format (e.g., 'homeassistant/motion_light.yaml')"]},"path":"missing.yaml",)j"
            R"j("domain":"script","available_blueprints":["confirm.yaml","s0.yaml","s1.yaml","s2.yaml","s3.yaml",)j"
            R"j("s4.yaml","s5.yaml","s6.yaml","s7.yaml","s8.yaml"]})j");
}

// Only one trailing lowercase .yaml is removed, and .yml or .YAML stay. An empty stem gives an
// empty name. A string name in the entry wins, but a non-string name or a non-object entry falls
// back to the path.
TEST(BlueprintName, FromTheEntryOrThePath) {
  struct Case {
    const char* path;
    const char* entry;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"homeassistant/motion_light.yaml", "{}", "motion_light"},
      {"x/b.yml", "{}", "b.yml"},
      {"x/.yaml", "{}", ""},
      {"plain", "{}", "plain"},
      {"a.yaml.yaml", "{}", "a.yaml"},
      {"x/y.YAML", "{}", "y.YAML"},
      {"x/y.yaml", R"({"name":"Own.yaml"})", "Own"},
      {"x/y.yaml", R"({"name":5})", "y"},
      {"x/y.yaml", "[]", "y"},
  };
  for (const auto& c : cases) EXPECT_EQ(blueprints::blueprint_name(c.path, Json::parse(c.entry)), c.name) << c.path;
}

// The suggested filename has no extension, and the metadata names the script domain.
const Json kImported = Json::parse(R"j({"suggested_filename":"me/motion","raw_data":"blueprint:\n  name: M\n",
  "blueprint":{"metadata":{"name":"M","description":"D","domain":"script"}},"validation_errors":null})j");

// Import is followed by a save. .yaml is appended to the path, and the save carries the metadata
// domain, the raw YAML and the import URL as source_url.
TEST_F(BlueprintTools, ImportsThenSaves) {
  store.set_import("https://example.com/m.yaml", kImported);
  EXPECT_EQ(run("ha_import_blueprint", {{"url", "https://example.com/m.yaml"}}),
            R"j({"success":true,"imported":true,"url":"https://example.com/m.yaml","imported_blueprint":)j"
            R"j({"path":"me/motion.yaml","domain":"script","name":"M","description":"D"},"overrides_existing":false,)j"
            R"j("message":"Blueprint imported successfully. Use ha_get_blueprint() to see all installed blueprints."})j");
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"blueprint/import","url":"https://example.com/m.yaml"})j",
                          R"j({"id":2,"type":"blueprint/save","domain":"script","path":"me/motion.yaml",)j"
                          R"j("yaml":"blueprint:\n  name: M\n","source_url":"https://example.com/m.yaml"})j"));
  EXPECT_EQ(store.saved_blueprint("script", "me/motion.yaml"), "blueprint:\n  name: M\n");

  // Without a domain in the metadata: the automation domain; names kept with either extension.
  for (const char* filename : {"a.yml", "b.yaml"}) {
    // Without blueprint metadata the domain is automation and name and description are null.
    // Filenames already ending in .yml or .yaml are kept as given.
    Json answer = {{"suggested_filename", filename}, {"raw_data", "x"}};
    store.set_import("http://h/" + std::string(filename), answer);
    const Json out = result_json(call_tool("ha_import_blueprint", {{"url", "http://h/" + std::string(filename)}}));
    EXPECT_EQ(text(out["imported_blueprint"]),
              R"({"path":")" + std::string(filename) + R"(","domain":"automation","name":null,"description":null})");
  }
  // A save answer that says so.
  ha.on_command("blueprint/save", FakeHa::WsReply::result({{"overrides_existing", true}}));
  store.set_import("http://h/again", {{"suggested_filename", "a.yml"}, {"raw_data", "x"}});
  EXPECT_EQ(result_json(call_tool("ha_import_blueprint", {{"url", "http://h/again"}}))["overrides_existing"], true);
}

TEST_F(BlueprintTools, ImportFailures) {
  // The scheme check is case-sensitive, and a failing URL sends no command.
  for (const char* url : {"ftp://h/a.yaml", "HTTPS://h/a.yaml", "h/a.yaml"}) {
    EXPECT_EQ(run("ha_import_blueprint", {{"url", url}}),
              std::string(R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid URL )j") +
                  R"j(format. URL must start with http:// or https://","suggestion":"Provide a valid URL to a blueprint )j"
                  R"j(YAML file"},"url":")j" + url + R"j("})j");
  }
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  // The bare scheme passes the test and reaches Home Assistant, which refuses it.
  EXPECT_EQ(run("ha_import_blueprint", {{"url", "http://"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to import blueprint: )j"
            R"j(WS command 'blueprint/import' failed: {\n  \"code\": \"home_assistant_error\",\n  \"message\": )j"
            R"j(\"Unsupported URL\"\n}","suggestion":"Verify the URL is accessible","suggestions":["Verify the URL is )j"
            R"j(accessible","Ensure the URL points to a valid blueprint YAML file"]},"url":"http://"})j");

  // An "already exists" message, matched regardless of case, puts an extra suggestion first.
  ha.on_command("blueprint/import", FakeHa::WsReply::error("home_assistant_error", "Blueprint ALREADY Exists"));
  EXPECT_EQ(text(result_json(call_tool("ha_import_blueprint", {{"url", "http://h/x"}}))["error"]["suggestions"]),
            R"j(["Blueprint already exists - use ha_get_blueprint() to see installed blueprints",)j"
            R"j("Verify the URL is accessible","Ensure the URL points to a valid blueprint YAML file"])j");

  // Shared tail of the two failures below, with one suggestion only.
  const std::string retry = R"j("suggestion":"Retry the import, or report the issue with the blueprint URL"},"url":"http://h/x"})j";
  // An empty filename fails before any save.
  ha.on_command("blueprint/import", FakeHa::WsReply::result({{"suggested_filename", ""}, {"raw_data", "x"}}));
  EXPECT_EQ(run("ha_import_blueprint", {{"url", "http://h/x"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Blueprint validated but no filename )j"
            R"j(was returned",)j" + retry);
  // A non-string raw_data fails the same way.
  ha.on_command("blueprint/import", FakeHa::WsReply::result({{"suggested_filename", "x"}, {"raw_data", 5}}));
  EXPECT_EQ(run("ha_import_blueprint", {{"url", "http://h/x"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Blueprint validated but no YAML data )j"
            R"j(was returned",)j" + retry);
}

// The suggested path plus .yaml names a blueprint the fixture already holds, so the save is
// refused. The answer includes the path that was tried.
TEST_F(BlueprintTools, ASaveOverAnExistingPathFails) {
  store.set_import("https://h/m", {{"suggested_filename", "homeassistant/motion_light"}, {"raw_data", "y"},
                                   {"blueprint", {{"metadata", {{"domain", "automation"}}}}}});
  // Clears earlier records so the count below covers only this call: one import and one save.
  ha.clear_records();
  EXPECT_EQ(run("ha_import_blueprint", {{"url", "https://h/m"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"WS command 'blueprint/save' )j"
            R"j(failed: {\n  \"code\": \"already_exists\",\n  \"message\": \"File already exists\"\n}",)j"
            R"j("suggestion":"A blueprint with this path already exists","suggestions":["A blueprint with this path )j"
            R"j(already exists","The blueprint was validated but could not be saved to disk","Use ha_get_blueprint() )j"
            R"j(to check if it already exists"]},"url":"https://h/m","path":"homeassistant/motion_light.yaml"})j");
  EXPECT_EQ(ha.ws_commands_raw().size(), 2u);
}

// The fake refuses what Home Assistant's schemas refuse, so the tool tests above show that every
// command carries only accepted keys.
TEST_F(BlueprintTools, TheFakeRefusesKeysOutsideACommandsSchema) {
  // ws is the fixture's client. An extra force key is refused with invalid_format.
  auto extra = ws->command("blueprint/save", Json{{"domain", "automation"}, {"path", "p.yaml"}, {"yaml", "x"}, {"force", true}});
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().remote_code, "invalid_format");
  EXPECT_EQ(extra.error().message, ws_failed("blueprint/save", "invalid_format", "extra keys not allowed @ data['force']"));
  // A trace/get without run_id is refused for the missing required key.
  auto missing = ws->command("trace/get", Json{{"domain", "automation"}, {"item_id", "1"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, ws_failed("trace/get", "invalid_format", "required key not provided @ data['run_id']"));
}

}  // namespace
}  // namespace domobridge::testing
