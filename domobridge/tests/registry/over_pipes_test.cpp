// The 22 tools' main paths through the real program over pipes, against the fake's registries,
// config entries, zones, groups and companion component.
#include <string>

#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "registry_test_support.hpp"
#include "support/server_process.hpp"

namespace domobridge::testing {
namespace {

// Each test starts a ServerProcess against ha, and the members below add registries, config
// entries, zones, groups and companion answers to what ha serves. Members are built in declaration
// order, so ha exists before the members that take it by reference.
class OverPipes : public ::testing::Test {
 protected:
  // The compact JSON text of the answer's one content item, or "error <code>: <message>".
  static std::string call(ServerProcess& program, const char* tool, Json arguments = Json::object()) {
    // The whole answer becomes one string, so each expectation pins the exact key order, the null
    // fields and the messages; any reordered key or new field fails the test.
    return ServerProcess::result_compact(program.call_tool(tool, std::move(arguments)));
  }

  // ha records every request the program sends, with its method, target and body, which is how the
  // tests check what reached it and what did not.
  FakeHa ha;
  // Each of these is built with ha and reaches the program only through what it adds to ha;
  // registries and zones are never named in the tests below.
  FakeRegistries registries{ha};
  ConfigFlows flows{ha};
  HelperStore zones{ha};
  FakeGroups groups{ha};
  vexa::testing::FakeCompanion companion{ha};
};

// Two config entries are seeded: e1 supports options and has a scripted options form, e2 has
// neither.
TEST_F(OverPipes, IntegrationTools) {
  // The seeded entries omit source, supports_unload and disabled_by, and the first answer shows
  // them filled in as null, false and null.
  flows.set_entries(Json::array({{{"entry_id", "e1"}, {"domain", "hue"}, {"title", "Hue Bridge"}, {"state", "loaded"},
                                  {"supports_options", true}},
                                 {{"entry_id", "e2"}, {"domain", "met"}, {"title", "Home"}, {"state", "loaded"}}}));
  // The options form has an empty data_schema, which the include_schema call returns as
  // options_schema [].
  flows.script_options("e1", {{{"type", "form"}, {"data_schema", Json::array()}}});
  ServerProcess program(ha);
  // The query "HUE" matches e1's domain "hue" regardless of case, while e2 (domain "met", title
  // "Home") does not match. That gives total 1, returned 1, state_summary {"loaded":1}, and the
  // default paging of offset 0 and limit 50.
  EXPECT_EQ(call(program, "ha_get_integration", {{"query", "HUE"}}),
            R"j({"success":true,"total":1,"offset":0,"limit":50,"returned":1,"has_more":false,"entries":[{"entry_id":"e1",)j"
            R"j("domain":"hue","title":"Hue Bridge","state":"loaded","source":null,"supports_options":true,"supports_unload":false,)j"
            R"j("disabled_by":null}],"state_summary":{"loaded":1},"query":"HUE"})j");
  // With entry_id the single entry comes back, and include_schema adds the schema from e1's
  // scripted options form.
  EXPECT_EQ(call(program, "ha_get_integration", {{"entry_id", "e1"}, {"include_schema", true}}),
            R"j({"success":true,"entry_id":"e1","entry":{"entry_id":"e1","domain":"hue","title":"Hue Bridge","state":"loaded",)j"
            R"j("supports_options":true},"options_schema":[]})j");
  // Fetching the schema must leave no options flow open in flows.
  EXPECT_TRUE(flows.open_flows().empty());
  // Disabling e2 reports require_restart false and the unloaded note.
  EXPECT_EQ(call(program, "ha_set_integration_enabled", {{"entry_id", "e2"}, {"enabled", false}}),
            R"j({"success":true,"message":"Integration disabled successfully","entry_id":"e2","enabled":false,)j"
            R"j("require_restart":false,"note":"Integration has been unloaded."})j");
  // Without confirm the delete is refused as a validation error, the warning is repeated at top
  // level, and e2 stays.
  EXPECT_EQ(call(program, "ha_delete_config_entry", {{"entry_id", "e2"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Deletion not confirmed. Set confirm=true to proceed.",)j"
            R"j("suggestion":"This will permanently delete the config entry. This cannot be undone."},"entry_id":"e2",)j"
            R"j("warning":"This will permanently delete the config entry. This cannot be undone."})j");
  // With confirm true, e2 is deleted, so of the two seeded entries only e1 is left.
  EXPECT_EQ(call(program, "ha_delete_config_entry", {{"entry_id", "e2"}, {"confirm", true}}),
            R"j({"success":true,"message":"Config entry deleted successfully","entry_id":"e2","deleted":true,)j"
            R"j("require_restart":false,"note":"The integration has been permanently removed."})j");
  EXPECT_EQ(flows.entries().size(), 1u);
}

// Ids come from names: "Ground" becomes floor_id "ground" and "Hall" becomes area_id "hall".
TEST_F(OverPipes, AreaAndFloorTools) {
  ServerProcess program(ha);
  EXPECT_EQ(call(program, "ha_config_set_floor", {{"name", "Ground"}, {"level", 0}}),
            R"j({"success":true,"floor":{"floor_id":"ground","name":"Ground","aliases":[],"icon":null,"level":0},)j"
            R"j("floor_id":"ground","created":true,"message":"Successfully created floor: Ground"})j");
  // The new area is placed on the floor created just before, so floor_id "ground" must already
  // exist.
  EXPECT_EQ(call(program, "ha_config_set_area", {{"name", "Hall"}, {"floor_id", "ground"}}),
            R"j({"success":true,"area":{"area_id":"hall","name":"Hall","aliases":[],"floor_id":"ground","icon":null,"labels":[],)j"
            R"j("picture":null},"area_id":"hall","created":true,"message":"Successfully created area: Hall"})j");
  // Passing area_id takes the update path (created false), and an empty floor_id clears the floor,
  // which is answered as null.
  EXPECT_EQ(call(program, "ha_config_set_area", {{"area_id", "hall"}, {"floor_id", ""}}),
            R"j({"success":true,"area":{"area_id":"hall","name":"Hall","aliases":[],"floor_id":null,"icon":null,"labels":[],)j"
            R"j("picture":null},"area_id":"hall","created":false,"message":"Successfully updated area: Hall"})j");
  // The list reflects the cleared floor, so the update was stored and not only echoed.
  EXPECT_EQ(call(program, "ha_config_list_areas"),
            R"j({"success":true,"areas":[{"area_id":"hall","name":"Hall","aliases":[],"floor_id":null,"icon":null,"labels":[],)j"
            R"j("picture":null}],"count":1,"message":"Found 1 area(s)"})j");
  EXPECT_EQ(call(program, "ha_config_list_floors"),
            R"j({"success":true,"floors":[{"floor_id":"ground","name":"Ground","aliases":[],"icon":null,"level":0}],)j"
            R"j("count":1,"message":"Found 1 floor(s)"})j");
  // The area is removed before its floor, and both messages name the id, not the display name.
  EXPECT_EQ(call(program, "ha_config_remove_area", {{"area_id", "hall"}}),
            R"j({"success":true,"area_id":"hall","message":"Successfully deleted area: hall"})j");
  EXPECT_EQ(call(program, "ha_config_remove_floor", {{"floor_id", "ground"}}),
            R"j({"success":true,"floor_id":"ground","message":"Successfully deleted floor: ground"})j");
  // With neither area_id nor name, the call is treated as a create and fails for the missing name,
  // tagged operation create_area.
  EXPECT_EQ(call(program, "ha_config_set_area", Json::object()),
            R"j({"success":false,"error":{"code":"VALIDATION_MISSING_PARAMETER","message":"name is required when creating a new area",)j"
            R"j("suggestion":"Provide a name for the new area"},"operation":"create_area"})j");
}

// Zone lifecycle: create, update, read, a rejected update, remove, then list and lookup on the now
// empty store.
TEST_F(OverPipes, ZoneTools) {
  ServerProcess program(ha);
  // Unset fields take defaults: radius 100.0 and passive false; the id "office" comes from the
  // name.
  EXPECT_EQ(call(program, "ha_set_zone", {{"name", "Office"}, {"latitude", 48.85}, {"longitude", 2.35}}),
            R"j({"success":true,"zone_data":{"id":"office","name":"Office","latitude":48.85,"longitude":2.35,"radius":100.0,)j"
            R"j("passive":false},"zone_id":"office","message":"Successfully created zone: Office"})j");
  // The radius given as the string "250" is accepted and stored as the number 250.0, and
  // updated_fields lists only what was passed.
  EXPECT_EQ(call(program, "ha_set_zone", {{"zone_id", "office"}, {"radius", "250"}}),
            R"j({"success":true,"zone_data":{"id":"office","name":"Office","latitude":48.85,"longitude":2.35,"radius":250.0,)j"
            R"j("passive":false},"zone_id":"office","updated_fields":["radius"],"message":"Successfully updated zone: Office"})j");
  EXPECT_EQ(call(program, "ha_get_zone", {{"zone_id", "office"}}),
            R"j({"success":true,"zone_id":"office","zone":{"id":"office","name":"Office","latitude":48.85,"longitude":2.35,)j"
            R"j("radius":250.0,"passive":false}})j");
  // Latitude 91 is outside -90..90, so the update is refused and the answer names the parameter.
  EXPECT_EQ(call(program, "ha_set_zone", {{"zone_id", "office"}, {"latitude", 91}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid parameter 'latitude': )j"
            R"j(Invalid latitude: 91. Must be between -90 and 90.","suggestion":"Check the parameter value and type"},"parameter":"latitude"})j");
  EXPECT_EQ(call(program, "ha_remove_zone", {{"zone_id", "office"}}),
            R"j({"success":true,"zone_id":"office","message":"Successfully removed zone: office"})j");
  // Without zone_id the tool lists zones; after the removal the count is 0.
  EXPECT_EQ(call(program, "ha_get_zone"), R"j({"success":true,"count":0,"zones":[],"message":"Found 0 zone(s)"})j");
  // A missing zone is ENTITY_NOT_FOUND and carries the known ids, which are empty here.
  EXPECT_EQ(call(program, "ha_get_zone", {{"zone_id", "office"}}),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Zone not found: office",)j"
            R"j("suggestion":"Use ha_get_zone() without zone_id to see all available zones"},"zone_id":"office","available_zone_ids":[]})j");
}

TEST_F(OverPipes, LabelAndCategoryTools) {
  ServerProcess program(ha);
  // The label id comes from the name, and the unset icon and description come back as null.
  EXPECT_EQ(call(program, "ha_config_set_label", {{"name", "Energy"}, {"color", "green"}}),
            R"j({"success":true,"label_id":"energy","label_data":{"label_id":"energy","name":"Energy","color":"green","icon":null,)j"
            R"j("description":null},"message":"Successfully created label: Energy"})j");
  EXPECT_EQ(call(program, "ha_config_get_label", {{"label_id", "energy"}}),
            R"j({"success":true,"label_id":"energy","label":{"label_id":"energy","name":"Energy","color":"green","icon":null,)j"
            R"j("description":null},"message":"Found label: Energy"})j");
  EXPECT_EQ(call(program, "ha_config_remove_label", {{"label_id", "energy"}}),
            R"j({"success":true,"label_id":"energy","message":"Successfully deleted label: energy"})j");
  // Without label_id the tool lists labels, and the list is empty after the removal.
  EXPECT_EQ(call(program, "ha_config_get_label"), R"j({"success":true,"labels":[],"count":0,"message":"Found 0 label(s)"})j");

  // Categories are kept per scope, and every answer echoes the scope it was asked for.
  EXPECT_EQ(call(program, "ha_config_set_category", {{"scope", "automation"}, {"name", "Security"}, {"icon", "mdi:lock"}}),
            R"j({"success":true,"category_id":"security","category_data":{"category_id":"security","name":"Security",)j"
            R"j("icon":"mdi:lock"},"scope":"automation","message":"Successfully created category: Security"})j");
  EXPECT_EQ(call(program, "ha_config_get_category", {{"scope", "automation"}}),
            R"j({"success":true,"categories":[{"category_id":"security","name":"Security","icon":"mdi:lock"}],)j"
            R"j("scope":"automation","count":1,"message":"Found 1 category(ies) for scope 'automation'"})j");
  EXPECT_EQ(call(program, "ha_config_remove_category", {{"scope", "automation"}, {"category_id", "security"}}),
            R"j({"success":true,"category_id":"security","scope":"automation","message":"Successfully deleted category: security"})j");
  // The lookup of the removed category is ENTITY_NOT_FOUND, with a suggestion naming the scope and
  // an empty id list.
  EXPECT_EQ(call(program, "ha_config_get_category", {{"scope", "automation"}, {"category_id", "security"}}),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Category not found: security",)j"
            R"j("suggestion":"Use ha_config_get_category('automation') without category_id to see all categories"},)j"
            R"j("category_id":"security","scope":"automation","available_category_ids":[]})j");
}

TEST_F(OverPipes, GroupTools) {
  ServerProcess program(ha);
  // The set call on a new object_id still answers "updated". entity_id is "group." plus object_id,
  // and updated_fields lists name before entities.
  EXPECT_EQ(call(program, "ha_config_set_group", {{"object_id", "porch"}, {"entities", {"light.a"}}, {"name", "Porch"}}),
            R"j({"success":true,"entity_id":"group.porch","object_id":"porch","updated_fields":["name","entities"],)j"
            R"j("message":"Successfully updated group: group.porch"})j");
  // The listed group shows the stored name and members, with state "off", order 0 and all null.
  EXPECT_EQ(call(program, "ha_config_list_groups"),
            R"j({"success":true,"count":1,"groups":[{"entity_id":"group.porch","object_id":"porch","state":"off",)j"
            R"j("friendly_name":"Porch","icon":null,"entity_ids":["light.a"],"all":null,"order":0}],"message":"Found 1 group(s)"})j");
  EXPECT_EQ(call(program, "ha_config_remove_group", {{"object_id", "porch"}}),
            R"j({"success":true,"entity_id":"group.porch","object_id":"porch","message":"Successfully removed group: group.porch"})j");
  // After removal the list is empty.
  EXPECT_EQ(call(program, "ha_config_list_groups"), R"j({"success":true,"count":0,"groups":[],"message":"Found 0 group(s)"})j");
}

TEST_F(OverPipes, YamlToolOnlyWhenEnabled) {
  {
    // The inner scope ends this program, which runs without ENABLE_YAML_CONFIG_EDITING, before the
    // second one starts.
    ServerProcess program(ha);
    EXPECT_EQ(call(program, "ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "x"}}),
              R"j({"success":false,"error":{"code":"RESOURCE_PERMISSION_DENIED","message":"YAML configuration editing is disabled. )j"
              R"j(It is allowed only when the server runs with ENABLE_YAML_CONFIG_EDITING=true.",)j"
              R"j("suggestion":"Ask the user to set ENABLE_YAML_CONFIG_EDITING=true in the server's environment and restart )j"
              R"j(the server, or make the change through Home Assistant's UI-based tools"}})j");
  }
  // The refusal happens before any request, not even the check for the companion component.
  EXPECT_TRUE(ha.requests().empty());

  // The second program runs with the variable set in its environment.
  ServerProcess program(ha, {{"ENABLE_YAML_CONFIG_EDITING", "true"}});
  // The companion's reply is scripted, and the tool answer is exactly
  // {"success":true,"action":"add"}.
  companion.answer("edit_yaml_config", {{"success", true}, {"action", "add"}});
  EXPECT_EQ(call(program, "ha_config_set_yaml", {{"yaml_path", "input_boolean.guest"}, {"action", "add"},
                                                 {"content", {{"name", "Guest"}, {"initial", "off"}}},
                                                 {"file", "packages/guests.yaml"}}),
            R"j({"success":true,"action":"add"})j");
  // The object content is sent as YAML text with 'off' quoted, so it stays a string. file is
  // passed through, backup defaults to true, and the key order is fixed.
  EXPECT_EQ(ha.requests("POST", "/api/services/domobridge_tools/edit_yaml_config").at(0).body,
            R"j({"yaml_path":"input_boolean.guest","action":"add","file":"packages/guests.yaml","backup":true,)j"
            R"j("content":"name: Guest\ninitial: 'off'\n"})j");
  // secrets.yaml is refused by name, with the full path rules in the message.
  EXPECT_EQ(call(program, "ha_config_set_yaml", {{"yaml_path", "a"}, {"action", "remove"}, {"file", "secrets.yaml"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid parameter 'file': )j"
            R"j(\"secrets.yaml\" holds secrets and cannot be edited. The file must be a path relative to Home Assistant's )j"
            R"j(configuration folder, made of plain names (no absolute path, no '.', '..', empty or hidden parts, no backslashes )j"
            R"j(or control characters), ending in .yaml or .yml; secrets.yaml cannot be edited.",)j"
            R"j("suggestion":"Check the parameter value and type"},"parameter":"file"})j");
  // Still one POST: the refused call never reached the component.
  EXPECT_EQ(ha.requests("POST", "/api/services/domobridge_tools/edit_yaml_config").size(), 1u);
}

}  // namespace
}  // namespace domobridge::testing
