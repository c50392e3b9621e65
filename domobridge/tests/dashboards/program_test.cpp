// The dashboard and dashboard resource tools through the real program over pipes, against the fake
// Home Assistant's Lovelace store: the answers as a client reads them.
#include <string>

#include <gtest/gtest.h>

#include "dashboard_fixture.hpp"
#include "support/server_process.hpp"
#include "tools/automation/dashboards.hpp"

namespace domobridge::testing {
namespace {

class Program : public DashboardFixture {};

TEST_F(Program, Dashboards) {
  ServerProcess program(ha);
  const Json config = Json::parse(R"j({"views":[{"title":"Main","cards":[{"type":"tile","entity":"light.kitchen"}]}]})j");
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_config_set_dashboard",
                                                         {{"url_path", "wall-tablet"}, {"config", config}})),
            R"j({
  "success": true,
  "action": "create",
  "url_path": "wall-tablet",
  "dashboard_created": true,
  "config_updated": true,
  "metadata_updated": false,
  "message": "Dashboard wall-tablet created successfully",
  "dashboard_id": "wall_tablet"
})j");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_get_dashboard", {})),
            R"j({"success":true,"action":"list","dashboards":[{"id":"wall_tablet","url_path":"wall-tablet",)j"
            R"j("title":"Wall Tablet","show_in_sidebar":true,"require_admin":false,"mode":"storage"}],"count":1})j");

  const std::string hash = *tools::dashboards::compute_config_hash(config);
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_get_dashboard", {{"dashboard_id", "wall-tablet"}})),
            R"j({"success":true,"action":"get","url_path":"wall-tablet","config":)j" + text(config) +
                R"j(,"config_hash":")j" + hash + R"j(","config_size_bytes":)j" + std::to_string(text(config).size()) + "}");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_get_dashboard", {{"dashboard_id", "wall-tablet"}, {"entity_id", "light.*"}})),
            R"j({"success":true,"action":"find_card","url_path":"wall-tablet","config_hash":")j" + hash +
                R"j(","search_criteria":{"entity_id":"light.*","card_type":null,"heading":null},"matches":[{"view_index":0,)j"
                R"j("section_index":null,"card_index":0,"jq_path":".views[0].cards[0]","card_type":"tile"}],"match_count":1,)j"
                R"j("hint":"Fetch full config with ha_config_get_dashboard(), modify the matched card, then send the full )j"
                R"j(config back via ha_config_set_dashboard(config=...)"})j");

  // A transform under the hash; the hash it reports is the one the next read gives.
  const Json transformed = Json::parse(ServerProcess::result_text(program.call_tool(
      "ha_config_set_dashboard",
      {{"dashboard_id", "wall-tablet"}, {"python_transform", "config['views'][0]['cards'].append({'type': 'clock', 'size': 1.5})"},
       {"config_hash", hash}})));
  EXPECT_EQ(transformed["message"], "Dashboard wall-tablet updated via Python transform");
  const Json read = Json::parse(
      ServerProcess::result_text(program.call_tool("ha_config_get_dashboard", {{"dashboard_id", "wall-tablet"}})));
  EXPECT_EQ(text(read["config"]), R"j({"views":[{"title":"Main","cards":[{"type":"tile","entity":"light.kitchen"},)j"
                                  R"j({"type":"clock","size":1.5}]}]})j");
  EXPECT_EQ(read["config_hash"], transformed["config_hash"]);
  EXPECT_NE(read["config_hash"], hash);

  // The old hash is stale now.
  EXPECT_EQ(Json::parse(ServerProcess::result_text(program.call_tool(
                "ha_config_set_dashboard", {{"dashboard_id", "wall-tablet"}, {"config", config}, {"config_hash", hash}})))
                ["error"]["message"],
            "Dashboard modified since last read (conflict)");

  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_delete_dashboard", {{"dashboard_id", "wall-tablet"}})),
            R"j({"success":true,"action":"delete","dashboard_id":"wall-tablet","message":"Dashboard deleted successfully",)j"
            R"j("resolved_id":"wall_tablet"})j");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_delete_dashboard", {{"dashboard_id", "wall-tablet"}})),
            R"j({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"No dashboard found with ID or URL path )j"
            R"j('wall-tablet'. Use ha_config_get_dashboard() to see available dashboards.","suggestion":"Use )j"
            R"j(ha_config_get_dashboard() to see available dashboards"},"action":"delete","dashboard_id":"wall-tablet"})j");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_set_dashboard", {{"dashboard_id", "wall_tablet"}})),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"url_path must contain a hyphen )j"
            R"j((-)","suggestion":"Try 'wall-tablet' instead","suggestions":["Try 'wall-tablet' instead","Use format like )j"
            R"j('my-dashboard' or 'mobile-view'","Use 'lovelace' or 'default' to edit the default dashboard"]},)j"
            R"j("action":"set","url_path":"wall_tablet"})j");
}

TEST_F(Program, Resources) {
  ServerProcess program(ha, {{"INLINE_RESOURCE_BASE_URL", "https://inline.example/"}});
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_set_dashboard_resource", {{"content", "export const x = 1;"}})),
            R"j({"success":true,"action":"created","resource_id":"r1","resource_type":"module","note":"Clear browser )j"
            R"j(cache or hard refresh to load changes","size":19})j");
  EXPECT_EQ(lovelace.resources()[0]["url"], "https://inline.example/ZXhwb3J0IGNvbnN0IHggPSAxOw==?type=module");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_set_dashboard_resource", {{"url", "/local/b.css"}, {"resource_type", "css"}})),
            R"j({"success":true,"action":"created","resource_id":"r2","resource_type":"css","note":"Clear browser )j"
            R"j(cache or hard refresh to load changes","url":"/local/b.css"})j");
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_config_list_dashboard_resources", {})), R"j({
  "success": true,
  "action": "list",
  "resources": [
    {
      "id": "r1",
      "type": "module",
      "url": "[inline]",
      "_inline": true,
      "_size": 19,
      "_preview": "export const x = 1;"
    },
    {
      "id": "r2",
      "type": "css",
      "url": "/local/b.css"
    }
  ],
  "count": 2,
  "inline_count": 1,
  "by_type": {
    "module": 1,
    "js": 0,
    "css": 1
  }
})j");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_delete_dashboard_resource", {{"resource_id", "r2"}})),
            R"j({"success":true,"action":"delete","resource_id":"r2","message":"Resource deleted successfully"})j");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_delete_dashboard_resource", {{"resource_id", "r2"}})),
            R"j({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Resource 'r2' not found. Use )j"
            R"j(ha_config_list_dashboard_resources() to see available resources.","suggestion":"Verify resource ID using )j"
            R"j(ha_config_list_dashboard_resources()"},"action":"delete","resource_id":"r2"})j");
}

TEST_F(Program, AnOriginThatIsNoHttpsOriginIsIgnored) {
  ServerProcess program(ha, {{"INLINE_RESOURCE_BASE_URL", "http://inline.example"}});
  EXPECT_EQ(Json::parse(ServerProcess::result_text(
                program.call_tool("ha_config_set_dashboard_resource", {{"content", "x"}})))["error"]["code"],
            "RESOURCE_PERMISSION_DENIED");
  EXPECT_TRUE(program.wait_for_stderr("INLINE_RESOURCE_BASE_URL ignored"));
  EXPECT_TRUE(lovelace.resources().empty());
}

}  // namespace
}  // namespace domobridge::testing
