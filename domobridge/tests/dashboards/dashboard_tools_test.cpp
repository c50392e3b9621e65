// ha_config_get_dashboard, ha_config_set_dashboard and ha_config_delete_dashboard against the fake
// Home Assistant's Lovelace store, through the catalogue (binding included).
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dashboard_fixture.hpp"
#include "tools/automation/dashboards.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using WsReply = FakeHa::WsReply;

// One stored configuration reused across the tests. It has one view holding two cards. Card 0 is a
// tile for light.kitchen. Card 1 is an entities card titled "Lights" that lists light.hall. Both
// cards mention a light entity, so searches that also filter on card type or heading can tell them
// apart.
const char* const kKitchenConfig =
    R"j({"title":"Kitchen","views":[{"title":"Main","cards":[{"type":"tile","entity":"light.kitchen"},)j"
    R"j({"type":"entities","title":"Lights","entities":["light.hall"]}]}]})j";

// A configuration whose compact text has exactly `bytes` bytes (at least 30).
Json config_of_size(std::size_t bytes) {
  // An empty title is measured first, so that base is the whole compact overhead of the object
  // around the title.
  Json config = {{"views", Json::array({{{"title", ""}}})}};
  // The size is measured as compact text, the same measure the tool reports. FindsCards shows
  // {"views":[]} coming back with config_size_bytes 12, which is exactly its compact length.
  const std::size_t base = vexa::json::dump(config).size();
  // 'x' needs no escaping, so each added character adds exactly one byte. For
  // config_of_size(10000), the title gets 10000 minus base characters, and the dump is then 10000
  // bytes long.
  config["views"][0]["title"] = std::string(bytes - base, 'x');
  return config;
}

// The optional result is dereferenced without a check. The expectations only call it on object
// configurations, which are the ones the tool reports a hash for; a non-object comes back with
// config_hash null.
std::string hash_of(const Json& config) { return *tools::dashboards::compute_config_hash(config); }

// Adds a seeding helper on top of DashboardFixture. The tests reach the fake Lovelace store
// through lovelace and the recorded WebSocket traffic through ha.
class DashboardTools : public DashboardFixture {
 protected:
  // A stored dashboard "kitchen-tablet" (storage id kitchen_tablet) with kKitchenConfig.
  void add_kitchen() {
    // The storage id kitchen_tablet is not passed here. The list output shows it as the url path
    // with its hyphen turned into an underscore.
    lovelace.add_dashboard("kitchen-tablet", "Kitchen");
    // The configuration is stored only after the dashboard is registered, so the same url path
    // addresses both.
    lovelace.set_config("kitchen-tablet", Json::parse(kKitchenConfig));
  }
};

// ---- ha_config_get_dashboard ----

TEST_F(DashboardTools, ListsWithoutIdOrWhenAskedTo) {
  // The pretty-printed answer with two-space indents comes from result_text. The later checks
  // compare run's output against compact text.
  add_kitchen();
  // With no arguments the tool lists dashboards. The single entry carries storage mode and the
  // sidebar and admin flags as the fake stores them.
  EXPECT_EQ(result_text(call_tool("ha_config_get_dashboard", {})), R"j({
  "success": true,
  "action": "list",
  "dashboards": [
    {
      "id": "kitchen_tablet",
      "url_path": "kitchen-tablet",
      "title": "Kitchen",
      "show_in_sidebar": true,
      "require_admin": false,
      "mode": "storage"
    }
  ],
  "count": 1
})j");
  // list_only wins over an id and search filters.
  EXPECT_EQ(run("ha_config_get_dashboard", {{"list_only", "yes"}, {"url_path", "kitchen-tablet"}, {"entity_id", "a.b"}}),
            R"j({"success":true,"action":"list","dashboards":[{"id":"kitchen_tablet","url_path":"kitchen-tablet",)j"
            R"j("title":"Kitchen","show_in_sidebar":true,"require_admin":false,"mode":"storage"}],"count":1})j");
  // Both calls sent only a list command. The url_path and entity_id given next to list_only never
  // led to a config read, and "yes" was taken as true.
  EXPECT_THAT(command_types(), ElementsAre("lovelace/dashboards/list", "lovelace/dashboards/list"));

  // fail_next makes only the next list command fail. The answer wraps the WebSocket error text
  // inside its message and adds two suggestions.
  lovelace.fail_next("lovelace/dashboards/list", WsReply::error("unknown_error", "down"));
  // This failure answer, unlike the get failures below, carries no action or url_path fields.
  EXPECT_EQ(run("ha_config_get_dashboard", {}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to list dashboards: )j" +
                ws_failed_json("lovelace/dashboards/list", "unknown_error", "down") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify WebSocket connection is active"]}})j");
}

// A single get returns the stored configuration and its hash. The size is measured on compact text
// even though the answer itself is pretty-printed.
TEST_F(DashboardTools, GetsAConfigurationWithItsHash) {
  add_kitchen();
  const Json config = Json::parse(kKitchenConfig);
  // dashboard_id is enough to read one dashboard. The action becomes "get" and url_path echoes the
  // id that was given.
  EXPECT_EQ(result_text(call_tool("ha_config_get_dashboard", {{"dashboard_id", "kitchen-tablet"}})), R"j({
  "success": true,
  "action": "get",
  "url_path": "kitchen-tablet",
  "config": {
    "title": "Kitchen",
    "views": [
      {
        "title": "Main",
        "cards": [
          {
            "type": "tile",
            "entity": "light.kitchen"
          },
          {
            "type": "entities",
            "title": "Lights",
            "entities": [
              "light.hall"
            ]
          }
        ]
      }
    ]
  },
  "config_hash": ")j" + hash_of(config) + R"j(",
  "config_size_bytes": )j" + std::to_string(vexa::json::dump(config).size()) + R"j(
})j");
  // force only when asked; the default dashboard under either name has no url_path.
  lovelace.set_config(std::nullopt, Json::parse(R"j({"views":[]})j"));
  // Only this call asks for force_reload, so it is the only one of the four reads that carries
  // "force":true.
  run("ha_config_get_dashboard", {{"dashboard_id", "kitchen-tablet"}, {"force_reload", true}});
  // "default" is echoed back as the url_path in the answer, yet the command sent for it has no
  // url_path at all. The 12 bytes are the compact length of {"views":[]}.
  EXPECT_EQ(run("ha_config_get_dashboard", {{"url_path", "default"}}),
            R"j({"success":true,"action":"get","url_path":"default","config":{"views":[]},"config_hash":")j" +
                hash_of(Json::parse(R"j({"views":[]})j")) + R"j(","config_size_bytes":12})j");
  // "lovelace" addresses the same default dashboard, so its command is equally bare. This is the
  // fourth entry in the list checked below.
  run("ha_config_get_dashboard", {{"dashboard_id", "lovelace"}});
  // The four commands line up one for one with the four calls above, in order: plain read, forced
  // read, and two bare reads of the default dashboard.
  EXPECT_THAT(commands_sent(), ElementsAre(R"j({"type":"lovelace/config","url_path":"kitchen-tablet"})j",
                                           R"j({"type":"lovelace/config","force":true,"url_path":"kitchen-tablet"})j",
                                           R"j({"type":"lovelace/config"})j", R"j({"type":"lovelace/config"})j"));
}

// The size hint begins at exactly 10000 bytes. 9999 bytes gives none.
TEST_F(DashboardTools, LargeConfigHintFromTenThousandBytes) {
  lovelace.add_dashboard("big-one", "Big");
  lovelace.set_config("big-one", config_of_size(9999));
  // The size reported is the compact length of the stored configuration, as built by
  // config_of_size.
  const Json small = result_json(call_tool("ha_config_get_dashboard", {{"dashboard_id", "big-one"}}));
  EXPECT_EQ(small["config_size_bytes"], 9999);
  EXPECT_FALSE(small.contains("hint"));
  // One more byte crosses the threshold, and the hint about targeted edits appears.
  lovelace.set_config("big-one", config_of_size(10000));
  const Json large = result_json(call_tool("ha_config_get_dashboard", {{"dashboard_id", "big-one"}}));
  EXPECT_EQ(large["config_size_bytes"], 10000);
  EXPECT_EQ(large["hint"],
            "Large config detected. To make targeted edits: (1) fetch current config, (2) modify it, (3) send the full "
            "modified config back via 'config' parameter.");
  // A configuration that is no object has no hash and no size.
  lovelace.set_config("big-one", "views: []");
  // For a string configuration the get still succeeds and returns the raw string. The hash becomes
  // null and the size 0, rather than the length of the string.
  EXPECT_EQ(run("ha_config_get_dashboard", {{"dashboard_id", "big-one"}}),
            R"j({"success":true,"action":"get","url_path":"big-one","config":"views: []","config_hash":null,)j"
            R"j("config_size_bytes":0})j");
}

// Read failures keep action and url_path in the answer, next to the error.
TEST_F(DashboardTools, GetFailures) {
  // The dashboard is registered but never given a configuration, so the fake answers the read with
  // config_not_found.
  lovelace.add_dashboard("never-saved", "Never");
  EXPECT_EQ(run("ha_config_get_dashboard", {{"dashboard_id", "never-saved"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to get dashboard: )j" +
                ws_failed_json("lovelace/config", "config_not_found", "No config found.") +
                R"j(","suggestion":"Verify dashboard exists with ha_config_get_dashboard()","suggestions":[)j"
                R"j("Verify dashboard exists with ha_config_get_dashboard()","Check HA connection"]},)j"
                R"j("action":"get","url_path":"never-saved"})j");
  // A card_type with no id turns the call into a search of the default dashboard. That dashboard
  // has no configuration in this test, so the search fails.
  const Json search = result_json(call_tool("ha_config_get_dashboard", {{"card_type", "tile"}}));
  // The WebSocket error object is embedded as two-space pretty JSON with newlines.
  EXPECT_EQ(search["error"]["message"], "Failed to get dashboard: WS command 'lovelace/config' failed: {\n  \"code\": "
                                        "\"config_not_found\",\n  \"message\": \"No config found.\"\n}");
  EXPECT_EQ(search["action"], "find_card");
  // Without a dashboard id the search reports url_path null, not "lovelace" or "default".
  EXPECT_EQ(search["url_path"], nullptr);
}

// Searches filter cards by entity pattern, card type and heading, and report where each match sits
// as view, section and card indexes plus a jq path.
TEST_F(DashboardTools, FindsCards) {
  // Only the default dashboard holds a configuration here, so the search without an id has
  // something to find.
  lovelace.set_config(std::nullopt, Json::parse(kKitchenConfig));
  // Without an id the default dashboard is searched, always read with force.
  EXPECT_EQ(result_text(call_tool("ha_config_get_dashboard", {{"entity_id", "light.*"}, {"card_type", "tile"}})), R"j({
  "success": true,
  "action": "find_card",
  "url_path": null,
  "config_hash": ")j" + hash_of(Json::parse(kKitchenConfig)) + R"j(",
  "search_criteria": {
    "entity_id": "light.*",
    "card_type": "tile",
    "heading": null
  },
  "matches": [
    {
      "view_index": 0,
      "section_index": null,
      "card_index": 0,
      "jq_path": ".views[0].cards[0]",
      "card_type": "tile"
    }
  ],
  "match_count": 1,
  "hint": "Fetch full config with ha_config_get_dashboard(), modify the matched card, then send the full config back via ha_config_set_dashboard(config=...)"
})j");
  // Even without force_reload, the search read was sent with force and without a url_path.
  EXPECT_THAT(commands_sent(), ElementsAre(R"j({"type":"lovelace/config","force":true})j"));

  // The heading "LIGHT" finds card 1, whose title is "Lights". The match ignores case and accepts
  // part of the title. include_config adds each matched card's own configuration as card_config.
  const Json with_config = result_json(
      call_tool("ha_config_get_dashboard", {{"dashboard_id", "lovelace"}, {"heading", "LIGHT"}, {"include_config", true}}));
  // Card 1 lists light.hall and would match the pattern "light.*" on its own. It was left out of
  // the first search only because that search also required type tile, so all given criteria must
  // hold together.
  EXPECT_EQ(text(with_config["matches"]),
            R"j([{"view_index":0,"section_index":null,"card_index":1,"jq_path":".views[0].cards[1]","card_type":"entities",)j"
            R"j("card_config":{"type":"entities","title":"Lights","entities":["light.hall"]}}])j");
  // When the default dashboard is named explicitly, the search echoes that name as url_path
  // instead of null.
  EXPECT_EQ(with_config["url_path"], "lovelace");

  // A search with no match is still a success: match_count is 0 and a different hint is given.
  const Json none = result_json(call_tool("ha_config_get_dashboard", {{"heading", "garage"}}));
  EXPECT_EQ(none["match_count"], 0);
  EXPECT_EQ(none["hint"], "No matches found. Try broader search criteria.");
}

// Strategy dashboards store a strategy instead of views, so there are no cards to search.
TEST_F(DashboardTools, SearchRefusesStrategyAndInvalidConfigs) {
  lovelace.add_dashboard("auto-gen", "Auto");
  lovelace.set_config("auto-gen", Json::parse(R"j({"strategy":{"type":"original-states"}})j"));
  // The refusal uses VALIDATION_FAILED, not a service failure, and keeps action find_card and the
  // url_path.
  EXPECT_EQ(run("ha_config_get_dashboard", {{"dashboard_id", "auto-gen"}, {"card_type", "tile"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_FAILED","message":"Strategy dashboards have no explicit )j"
            R"j(cards to search","suggestion":"Use 'Take Control' in HA UI to convert to editable","suggestions":[)j"
            R"j("Use 'Take Control' in HA UI to convert to editable","Or create a non-strategy dashboard"]},)j"
            R"j("action":"find_card","url_path":"auto-gen"})j");
  // The same dashboard read plainly comes back with its hash.
  EXPECT_EQ(result_json(call_tool("ha_config_get_dashboard", {{"dashboard_id", "auto-gen"}}))["config_hash"],
            hash_of(Json::parse(R"j({"strategy":{"type":"original-states"}})j")));

  // A string configuration is no object, so the search cannot walk it.
  lovelace.set_config("auto-gen", "views: []");
  // An empty entity_id still switches the call into search mode. That is why the action is
  // find_card and the invalid-configuration error appears. This error has a single suggestion and
  // no suggestions list.
  EXPECT_EQ(run("ha_config_get_dashboard", {{"dashboard_id", "auto-gen"}, {"entity_id", ""}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Dashboard config is empty or invalid",)j"
            R"j("suggestion":"Initialize dashboard with ha_config_set_dashboard"},"action":"find_card","url_path":"auto-gen"})j");
}

// ---- ha_config_set_dashboard: checks before anything is sent ----

TEST_F(DashboardTools, SetRefusalsBeforeAnyRequest) {
  // A correct hash for the third case shows that the config/python_transform conflict is refused
  // even when the hash would pass.
  const std::string hash = hash_of(Json::parse(kKitchenConfig));
  struct Case {
    Json arguments;
    std::string answer;
  };
  // Each case is refused locally, and each answer echoes the action and the url_path it was given.
  const std::vector<Case> cases = {
      {{{"dashboard_id", "my_dash"}, {"config", Json::object()}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"url_path must contain a hyphen (-)",)j"
       R"j("suggestion":"Try 'my-dash' instead","suggestions":["Try 'my-dash' instead","Use format like 'my-dashboard' )j"
       R"j(or 'mobile-view'","Use 'lovelace' or 'default' to edit the default dashboard"]},"action":"set",)j"
       R"j("url_path":"my_dash"})j"},
      {{{"dashboard_id", ""}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"url_path must contain a hyphen (-)",)j"
       R"j("suggestion":"Try '' instead","suggestions":["Try '' instead","Use format like 'my-dashboard' )j"
       R"j(or 'mobile-view'","Use 'lovelace' or 'default' to edit the default dashboard"]},"action":"set",)j"
       R"j("url_path":""})j"},
      {{{"url_path", "kitchen-tablet"}, {"config", Json::object()}, {"python_transform", "x = 1"}, {"config_hash", hash}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Cannot use both config and )j"
       R"j(python_transform simultaneously","suggestion":"Use only ONE of: config or python_transform","suggestions":[)j"
       R"j("Use only ONE of: config or python_transform","config: Full replacement","python_transform: Targeted edits )j"
       R"j((recommended)"]},"action":"set","url_path":"kitchen-tablet"})j"},
      {{{"dashboard_id", "default"}, {"python_transform", "x = 1"}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"config_hash is required for )j"
       R"j(python_transform","suggestion":"Call ha_config_get_dashboard() first","suggestions":["Call )j"
       R"j(ha_config_get_dashboard() first","Use the config_hash from that response"]},"action":"python_transform",)j"
       R"j("url_path":"lovelace"})j"},
  };
  // The arguments are streamed after a failed expectation, to show which case broke.
  for (const auto& c : cases) EXPECT_EQ(run("ha_config_set_dashboard", c.arguments), c.answer) << text(c.arguments);
  // None of the four refusals sent a single WebSocket command.
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

// ---- ha_config_set_dashboard: configuration mode ----

TEST_F(DashboardTools, CreatesADashboardWithADerivedTitle) {
  // Setting a configuration on an unknown url path creates the dashboard first and then saves the
  // configuration into it.
  const Json config = Json::parse(kKitchenConfig);
  // The bogus config_hash "0123" does not block creation. The answer sets dashboard_created and
  // reports the new storage id.
  EXPECT_EQ(result_text(call_tool("ha_config_set_dashboard",
                                  {{"dashboard_id", "kitchen-tablet"}, {"config", config}, {"config_hash", "0123"}})),
            R"j({
  "success": true,
  "action": "create",
  "url_path": "kitchen-tablet",
  "dashboard_created": true,
  "config_updated": true,
  "metadata_updated": false,
  "message": "Dashboard kitchen-tablet created successfully",
  "dashboard_id": "kitchen_tablet"
})j");
  // The hash of a dashboard that did not exist is not checked: nothing is read before the save.
  EXPECT_THAT(commands_sent(),
              ElementsAre(R"j({"type":"lovelace/dashboards/list"})j",
                          R"j({"type":"lovelace/dashboards/create","url_path":"kitchen-tablet","title":"Kitchen Tablet",)j"
                          R"j("mode":"storage","require_admin":false,"show_in_sidebar":true})j",
                          R"j({"type":"lovelace/dashboards/list"})j",
                          R"j({"type":"lovelace/config/save","config":)j" + text(config) + R"j(,"url_path":"kitchen-tablet"})j"));
  // The saved configuration is exactly what was sent. Creation used the list, create, list, save
  // order checked just above.
  EXPECT_EQ(lovelace.config("kitchen-tablet"), config);

  // Titles: every piece between hyphens starts upper-case; given metadata is sent in its place.
  run("ha_config_set_dashboard", {{"dashboard_id", "ßig--über-dash"}, {"icon", "mdi:tablet"}, {"require_admin", "on"}});
  // Index 1 is the second registered dashboard. Each hyphen becomes an underscore in the id. In
  // the title, ß upper-cases to "SS", ü to "Ü", and the empty piece between the two hyphens leaves
  // two spaces. The explicit icon and require_admin go into the create command.
  EXPECT_EQ(text(lovelace.dashboards()[1]),
            R"j({"id":"ßig__über_dash","url_path":"ßig--über-dash","title":"SSig  Über Dash","icon":"mdi:tablet",)j"
            R"j("show_in_sidebar":true,"require_admin":true,"mode":"storage"})j");
}

// A stored dashboard is updated in place: its metadata goes through dashboards/update under its
// storage id, and nothing is created.
TEST_F(DashboardTools, UpdatesMetadataOfAStoredDashboard) {
  add_kitchen();
  // With no metadata and no configuration, the call still succeeds as an update. Both updated
  // flags stay false.
  EXPECT_EQ(run("ha_config_set_dashboard", {{"dashboard_id", "kitchen-tablet"}}),
            R"j({"success":true,"action":"update","url_path":"kitchen-tablet","dashboard_created":false,)j"
            R"j("config_updated":false,"metadata_updated":false,"message":"Dashboard kitchen-tablet updated successfully",)j"
            R"j("dashboard_id":"kitchen_tablet"})j");
  // metadata_updated turns true only when metadata fields are actually given.
  EXPECT_EQ(run("ha_config_set_dashboard",
                {{"dashboard_id", "kitchen-tablet"}, {"require_admin", true}, {"title", "Cuisine"}}),
            R"j({"success":true,"action":"update","url_path":"kitchen-tablet","dashboard_created":false,)j"
            R"j("config_updated":false,"metadata_updated":true,"message":"Dashboard kitchen-tablet updated successfully",)j"
            R"j("dashboard_id":"kitchen_tablet"})j");
  // The update command carries the storage id and only the fields that were given.
  EXPECT_EQ(commands_sent().back(),
            R"j({"type":"lovelace/dashboards/update","dashboard_id":"kitchen_tablet","title":"Cuisine","require_admin":true})j");
  EXPECT_EQ(lovelace.dashboards()[0]["title"], "Cuisine");

  // A failed metadata update saves no configuration.
  lovelace.fail_next("lovelace/dashboards/update", WsReply::error("unauthorized", "Unauthorized"));
  // The metadata update fails, and the call stops there with action update. The configuration
  // passed in the same call is never saved.
  EXPECT_EQ(run("ha_config_set_dashboard", {{"dashboard_id", "kitchen-tablet"}, {"icon", "mdi:x"}, {"config", Json::object()}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to update dashboard metadata: )j" +
                ws_failed_json("lovelace/dashboards/update", "unauthorized", "Unauthorized") +
                R"j(","suggestion":"Check that you have admin permissions","suggestions":["Check that you have admin )j"
                R"j(permissions","Verify dashboard is in storage mode (not YAML mode)"]},"action":"update",)j"
                R"j("url_path":"kitchen-tablet"})j");
  // The stored configuration is still the original kitchen one.
  EXPECT_EQ(lovelace.config("kitchen-tablet"), Json::parse(kKitchenConfig));
}

TEST_F(DashboardTools, FailedCreateSavesNothing) {
  // The create failure is injected before the call, on the first create command.
  lovelace.fail_next("lovelace/dashboards/create", WsReply::error("invalid_format", "Panel url path needs to be unique"));
  EXPECT_EQ(run("ha_config_set_dashboard", {{"dashboard_id", "new-one"}, {"config", Json::object()}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to create dashboard: )j" +
                ws_failed_json("lovelace/dashboards/create", "invalid_format", "Panel url path needs to be unique") +
                R"j(","suggestion":"Check that you have admin permissions","suggestions":["Check that you have admin )j"
                R"j(permissions","Ensure url_path is unique"]},"action":"create","url_path":"new-one"})j");
  // After the create was refused, no second list and no save were sent.
  EXPECT_THAT(command_types(), ElementsAre("lovelace/dashboards/list", "lovelace/dashboards/create"));
}

// The default dashboard has no storage id, so a title given for it cannot be applied.
TEST_F(DashboardTools, DefaultDashboardIsNeverCreated) {
  lovelace.set_config(std::nullopt, Json::parse(R"j({"views":[]})j"));
  // The title is dropped with a hint, while the configuration is still saved. The answer reports
  // url_path "lovelace" for the id "default".
  EXPECT_EQ(run("ha_config_set_dashboard", {{"dashboard_id", "default"}, {"title", "Home"}, {"config", {{"views", {1}}}}}),
            R"j({"success":true,"action":"update","url_path":"lovelace","dashboard_created":false,"config_updated":true,)j"
            R"j("metadata_updated":false,"message":"Dashboard lovelace updated successfully","hint":"Metadata fields were )j"
            R"j(provided but could not be applied: dashboard has no storage ID (likely the built-in default dashboard). )j"
            R"j(Config changes were still saved."})j");
  // No create and no metadata update were sent. The save carries no url_path, which addresses the
  // default dashboard.
  EXPECT_THAT(commands_sent(), ElementsAre(R"j({"type":"lovelace/dashboards/list"})j",
                                           R"j({"type":"lovelace/config/save","config":{"views":[1]}})j"));
}

// A given config_hash makes the save read the current configuration with force first, and compare
// hashes.
TEST_F(DashboardTools, HashCheckGuardsTheSave) {
  add_kitchen();
  const Json current = Json::parse(kKitchenConfig);
  const Json replacement = {{"views", Json::array()}};
  // A stale hash: the conflict, nothing saved.
  EXPECT_EQ(run("ha_config_set_dashboard",
                {{"dashboard_id", "kitchen-tablet"}, {"config", replacement}, {"config_hash", "0000000000000000"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Dashboard modified since last read )j"
            R"j((conflict)","suggestion":"Call ha_config_get_dashboard() again","suggestions":["Call )j"
            R"j(ha_config_get_dashboard() again","Use the fresh config_hash, or omit config_hash to force replace"]},)j"
            R"j("action":"set","url_path":"kitchen-tablet"})j");
  // The stored configuration is unchanged after the conflict.
  EXPECT_EQ(lovelace.config("kitchen-tablet"), current);
  // The last command is the read, so no save followed the conflict.
  EXPECT_EQ(command_types().back(), "lovelace/config");

  // The right hash: read with force, then saved.
  ha.clear_records();
  // The correct hash lets the save go through, and config_updated is reported true.
  EXPECT_EQ(run("ha_config_set_dashboard",
                {{"dashboard_id", "kitchen-tablet"}, {"config", replacement}, {"config_hash", hash_of(current)}}),
            R"j({"success":true,"action":"update","url_path":"kitchen-tablet","dashboard_created":false,)j"
            R"j("config_updated":true,"metadata_updated":false,"message":"Dashboard kitchen-tablet updated successfully",)j"
            R"j("dashboard_id":"kitchen_tablet"})j");
  // The order is list, forced read with url_path, then save.
  EXPECT_THAT(commands_sent(),
              ElementsAre(R"j({"type":"lovelace/dashboards/list"})j",
                          R"j({"type":"lovelace/config","force":true,"url_path":"kitchen-tablet"})j",
                          R"j({"type":"lovelace/config/save","config":{"views":[]},"url_path":"kitchen-tablet"})j"));
  EXPECT_EQ(lovelace.config("kitchen-tablet"), replacement);

  // Without a hash nothing is read first.
  ha.clear_records();
  // Without config_hash the read is skipped and the configuration is replaced directly.
  run("ha_config_set_dashboard", {{"dashboard_id", "kitchen-tablet"}, {"config", current}});
  EXPECT_THAT(command_types(), ElementsAre("lovelace/dashboards/list", "lovelace/config/save"));
}

TEST_F(DashboardTools, AReadThatFailsRefusesTheSave) {
  // The time limit is shortened so that WsReply::none ends in a timeout quickly.
  shorten_command_time_limit();
  add_kitchen();
  const Json current = Json::parse(kKitchenConfig);
  const Json arguments = {{"dashboard_id", "kitchen-tablet"}, {"config", {{"views", Json::array()}}},
                          {"config_hash", hash_of(current)}};
  // An unanswered read and a refused one both leave the stored configuration alone.
  lovelace.fail_next("lovelace/config", WsReply::none());
  const Json timed_out = result_json(call_tool("ha_config_set_dashboard", arguments));
  EXPECT_EQ(timed_out["success"], false);
  // Only a substring is checked, because the message goes on with the time that elapsed.
  EXPECT_THAT(timed_out["error"]["message"].get<std::string>(),
              HasSubstr("Could not read the current dashboard config to check config_hash, so nothing was saved: "
                        "WS command 'lovelace/config' timed out after "));
  // A refused read with unknown_error gives the same refusal, and its message embeds the WebSocket
  // error.
  lovelace.fail_next("lovelace/config", WsReply::error("unknown_error", "Storage busy"));
  EXPECT_EQ(run("ha_config_set_dashboard", arguments),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Could not read the current dashboard )j"
            R"j(config to check config_hash, so nothing was saved: )j" +
                ws_failed_json("lovelace/config", "unknown_error", "Storage busy") +
                R"j(","suggestion":"Retry the call","suggestions":["Retry the call","Call ha_config_get_dashboard() again )j"
                R"j(and use the fresh config_hash","Omit config_hash to force replace"]},"action":"set",)j"
                R"j("url_path":"kitchen-tablet"})j");
  // Neither failed read changed the stored configuration.
  EXPECT_EQ(lovelace.config("kitchen-tablet"), current);
  // No save command was sent by either failing call.
  for (const auto& type : command_types()) EXPECT_NE(type, "lovelace/config/save");

  // A dashboard whose configuration was never saved has nothing to compare: the save goes on.
  lovelace.add_dashboard("empty-one", "Empty");
  EXPECT_EQ(result_json(call_tool("ha_config_set_dashboard", {{"dashboard_id", "empty-one"},
                                                              {"config", {{"views", Json::array()}}},
                                                              {"config_hash", "abcdabcdabcdabcd"}}))["config_updated"],
            true);
  // The configuration was saved into the dashboard that had none before.
  EXPECT_EQ(lovelace.config("empty-one"), Json::parse(R"j({"views":[]})j"));
}

// The size in this hint is the size of the configuration being replaced, not of the small
// replacement.
TEST_F(DashboardTools, ReplacingALargeConfigHints) {
  lovelace.add_dashboard("big-one", "Big");
  // The stored configuration is rebuilt each round, and each round passes the matching hash so
  // that the save goes through.
  for (std::size_t size : {9999u, 10000u}) {
    lovelace.set_config("big-one", config_of_size(size));
    const Json answer = result_json(call_tool(
        "ha_config_set_dashboard",
        {{"dashboard_id", "big-one"}, {"config", {{"views", Json::array()}}}, {"config_hash", hash_of(config_of_size(size))}}));
    // Only the 10000-byte round crosses the threshold. 9999 gets no hint.
    if (size < 10000) {
      EXPECT_FALSE(answer.contains("hint"));
    } else {
      EXPECT_EQ(answer["hint"], "Replaced large config (10000 bytes). For targeted edits, fetch current config, modify "
                                "it, and send the full modified config back.");
    }
  }
  // On the default dashboard it replaces the hint about metadata.
  lovelace.set_config(std::nullopt, config_of_size(12345));
  const Json answer = result_json(call_tool("ha_config_set_dashboard", {{"dashboard_id", "lovelace"},
                                                                       {"title", "Home"},
                                                                       {"config", Json::object()},
                                                                       {"config_hash", hash_of(config_of_size(12345))}}));
  // Only one hint is returned: the large-config hint with the old size takes the place of the
  // metadata hint.
  EXPECT_THAT(answer["hint"].get<std::string>(), HasSubstr("Replaced large config (12345 bytes)"));
}

TEST_F(DashboardTools, FailedSave) {
  add_kitchen();
  // The save is the step that fails here. No hash is given, so nothing else is read before it.
  lovelace.fail_next("lovelace/config/save", WsReply::error("home_assistant_error", "Not supported"));
  // The failure is reported with action set and three suggestions about format, permissions and
  // entities.
  EXPECT_EQ(run("ha_config_set_dashboard", {{"dashboard_id", "kitchen-tablet"}, {"config", Json::object()}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to save dashboard config: )j" +
                ws_failed_json("lovelace/config/save", "home_assistant_error", "Not supported") +
                R"j(","suggestion":"Verify config format is valid Lovelace JSON","suggestions":["Verify config format )j"
                R"j(is valid Lovelace JSON","Check that you have admin permissions","Ensure all entity IDs in config )j"
                R"j(exist"]},"action":"set","url_path":"kitchen-tablet"})j");
}

// ---- ha_config_set_dashboard: transform mode ----

TEST_F(DashboardTools, TransformsUnderTheHash) {
  // A transform needs the hash from a prior read. The program runs against the current
  // configuration, and its result is saved.
  add_kitchen();
  // The hash comes from a real read through the tool, so it matches the stored configuration.
  const std::string hash = result_json(call_tool("ha_config_get_dashboard", {{"dashboard_id", "kitchen-tablet"}}))["config_hash"];
  // Two Python statements on separate lines: the first adds a name to card 0, the second adds a
  // float field to the view.
  const std::string program = "config['views'][0]['cards'][0]['name'] = 'Island'\nconfig['views'][0]['max'] = 2.0";
  const Json answer = result_json(call_tool(
      "ha_config_set_dashboard", {{"dashboard_id", "kitchen-tablet"}, {"python_transform", program}, {"config_hash", hash}}));
  const Json saved = lovelace.config("kitchen-tablet");
  // The float stays 2.0 in the saved text, and keys that already existed keep their order.
  EXPECT_EQ(text(saved),
            R"j({"title":"Kitchen","views":[{"title":"Main","cards":[{"type":"tile","entity":"light.kitchen",)j"
            R"j("name":"Island"},{"type":"entities","title":"Lights","entities":["light.hall"]}],"max":2.0}]})j");
  // The answer repeats the program as python_expression, and returns the hash of the saved
  // configuration, not the one that was given.
  EXPECT_EQ(text(answer), R"j({"success":true,"action":"python_transform","url_path":"kitchen-tablet",)j"
                          R"j("python_expression":)j" + text(program) + R"j(,"config_hash":")j" + hash_of(saved) +
                              R"j(","message":"Dashboard kitchen-tablet updated via Python transform"})j");
  // The hash the transform reports is the one a read of the saved dashboard gives.
  EXPECT_EQ(result_json(call_tool("ha_config_get_dashboard", {{"dashboard_id", "kitchen-tablet"}}))["config_hash"],
            answer["config_hash"]);
  // Index 0 is the get's own read and index 1 the transform's forced read. No dashboard list
  // appears between them.
  EXPECT_EQ(commands_sent()[1], R"j({"type":"lovelace/config","force":true,"url_path":"kitchen-tablet"})j");
  // The save follows directly after the forced read.
  EXPECT_EQ(command_types()[2], "lovelace/config/save");
}

// Each refusal below leaves the stored kitchen configuration in place. Only the last case reaches
// a save.
TEST_F(DashboardTools, TransformRefusals) {
  add_kitchen();
  // The default dashboard gets a string configuration, for the invalid-configuration case.
  lovelace.set_config(std::nullopt, "views: []");
  const std::string hash = hash_of(Json::parse(kKitchenConfig));
  // Every call goes through the same three arguments: dashboard id, program and hash.
  auto transform = [&](const std::string& id, const std::string& program, const std::string& given_hash) {
    return result_json(
        call_tool("ha_config_set_dashboard", {{"dashboard_id", id}, {"python_transform", program}, {"config_hash", given_hash}}));
  };
  // A conflict in transform mode offers a fresh hash, but no option to omit the hash as config
  // mode does.
  const Json stale = transform("kitchen-tablet", "config['title'] = 'x'", "ffffffffffffffff");
  EXPECT_EQ(text(stale["error"]), R"j({"code":"SERVICE_CALL_FAILED","message":"Dashboard modified since last read )j"
                                  R"j((conflict)","suggestion":"Call ha_config_get_dashboard() again","suggestions":[)j"
                                  R"j("Call ha_config_get_dashboard() again","Use the fresh config_hash from that response"]})j");
  EXPECT_EQ(stale["action"], "python_transform");

  // A program that is cut off is refused as a parameter error, with a message prefix of
  // python_transform evaluation failed.
  const Json failing = transform("kitchen-tablet", "config['title'] = ", hash);
  EXPECT_EQ(failing["error"]["code"], "VALIDATION_INVALID_PARAMETER");
  EXPECT_THAT(failing["error"]["message"].get<std::string>(), HasSubstr("python_transform evaluation failed: "));
  EXPECT_EQ(text(failing["error"]["suggestions"]),
            R"j(["Verify the expression uses the supported Python subset","See ha_config_set_dashboard() docstring for )j"
            R"j(allowed operations","Fallback: fetch config, modify locally, send full config via 'config' parameter"])j");

  // Only an object is saved: a program that turns the configuration into anything else fails.
  const Json not_an_object = transform("kitchen-tablet", "config = [config]", hash);
  EXPECT_EQ(not_an_object["error"]["code"], "VALIDATION_INVALID_PARAMETER");
  EXPECT_THAT(not_an_object["error"]["message"].get<std::string>(), HasSubstr("python_transform evaluation failed: "));

  // The default dashboard's string configuration is reported as invalid even with the kitchen hash
  // given, so no conflict is reported first.
  const Json invalid = transform("lovelace", "x = 1", hash);
  EXPECT_EQ(text(invalid), R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Current dashboard )j"
                           R"j(config is invalid","suggestion":"Initialize dashboard with 'config' parameter first"},)j"
                           R"j("action":"python_transform","url_path":"lovelace"})j");

  // An unknown url path fails its read, and the answer says the dashboard was not found or is
  // inaccessible.
  const Json unread = transform("no-such-board", "x = 1", hash);
  EXPECT_EQ(unread["error"]["message"], "Dashboard not found or inaccessible: WS command 'lovelace/config' failed: "
                                        "{\n  \"code\": \"config_not_found\",\n  \"message\": \"Unknown config "
                                        "specified: no-such-board\"\n}");
  // The suggestions point to config mode, because a transform cannot create a dashboard.
  EXPECT_EQ(text(unread["error"]["suggestions"]),
            R"j(["python_transform requires an existing dashboard","Use 'config' parameter to create a new dashboard",)j"
            R"j("Verify dashboard exists with ha_config_get_dashboard()"])j");

  // None of the refusals above sent a save.
  for (const auto& type : command_types()) EXPECT_NE(type, "lovelace/config/save");
  EXPECT_EQ(lovelace.config("kitchen-tablet"), Json::parse(kKitchenConfig));

  // With the hash right and the program valid, a refused save is the only failure left.
  lovelace.fail_next("lovelace/config/save", WsReply::error("unauthorized", "Unauthorized"));
  EXPECT_EQ(text(transform("kitchen-tablet", "config['title'] = 'x'", hash)["error"]),
            R"j({"code":"SERVICE_CALL_FAILED","message":"Failed to save transformed config: )j" +
                ws_failed_json("lovelace/config/save", "unauthorized", "Unauthorized") +
                R"j(","suggestion":"Verify the expression produces a valid Lovelace config","suggestions":["Verify the )j"
                R"j(expression produces a valid Lovelace config","Check that you have admin permissions"]})j");
}

// ---- ha_config_delete_dashboard ----

TEST_F(DashboardTools, DeletesByUrlPathOrStorageId) {
  // A delete accepts either the url path or the storage id.
  add_kitchen();
  lovelace.add_dashboard("media-wall", "Media");
  // Given a url path, the tool deletes by the resolved storage id and reports it as resolved_id.
  EXPECT_EQ(result_text(call_tool("ha_config_delete_dashboard", {{"url_path", "kitchen-tablet"}})), R"j({
  "success": true,
  "action": "delete",
  "dashboard_id": "kitchen-tablet",
  "message": "Dashboard deleted successfully",
  "resolved_id": "kitchen_tablet"
})j");
  // The delete command carries the storage id, not the url path.
  EXPECT_EQ(commands_sent().back(), R"j({"type":"lovelace/dashboards/delete","dashboard_id":"kitchen_tablet"})j");
  // Given a storage id directly, nothing needs resolving, so no resolved_id is reported.
  EXPECT_EQ(run("ha_config_delete_dashboard", {{"dashboard_id", "media_wall"}}),
            R"j({"success":true,"action":"delete","dashboard_id":"media_wall","message":"Dashboard deleted successfully"})j");
  // Both dashboards are gone from the store.
  EXPECT_EQ(lovelace.dashboards(), Json::array());
  // Deleting a dashboard also drops the configuration that was stored for it.
  EXPECT_EQ(lovelace.config("kitchen-tablet"), nullptr);
}

// Delete outcomes depend on lookup and on the WebSocket error code.
TEST_F(DashboardTools, DeleteOutcomes) {
  add_kitchen();
  // An id matching neither a url path nor a storage id is RESOURCE_NOT_FOUND, with the id echoed
  // back.
  EXPECT_EQ(run("ha_config_delete_dashboard", {{"dashboard_id", "nowhere"}}),
            R"j({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"No dashboard found with ID or URL path )j"
            R"j('nowhere'. Use ha_config_get_dashboard() to see available dashboards.","suggestion":"Use )j"
            R"j(ha_config_get_dashboard() to see available dashboards"},"action":"delete","dashboard_id":"nowhere"})j");
  // Only the list was sent: no delete is attempted when lookup fails.
  EXPECT_THAT(command_types(), ElementsAre("lovelace/dashboards/list"));

  // Home Assistant's not_found code: gone already.
  lovelace.fail_next("lovelace/dashboards/delete", WsReply::error("not_found", "Unable to find dashboard_id kitchen_tablet"));
  // The not_found code is taken as success, with a message that the dashboard is already deleted
  // or does not exist.
  EXPECT_EQ(run("ha_config_delete_dashboard", {{"dashboard_id", "kitchen-tablet"}}),
            R"j({"success":true,"action":"delete","dashboard_id":"kitchen-tablet","message":"Dashboard already deleted or )j"
            R"j(does not exist"})j");
  // Another failure is one, whatever words its text holds.
  lovelace.fail_next("lovelace/dashboards/delete", WsReply::error("home_assistant_error", "Panel not found in storage"));
  EXPECT_EQ(run("ha_config_delete_dashboard", {{"dashboard_id", "kitchen-tablet"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete dashboard: )j" +
                ws_failed_json("lovelace/dashboards/delete", "home_assistant_error", "Panel not found in storage") +
                R"j(","suggestion":"Verify dashboard exists and is storage-mode","suggestions":["Verify dashboard exists )j"
                R"j(and is storage-mode","Check that you have admin permissions","Use ha_config_get_dashboard() to see )j"
                R"j(available dashboards","Cannot delete YAML-mode or default dashboard"]},"action":"delete",)j"
                R"j("dashboard_id":"kitchen-tablet"})j");
  // The failed delete left the kitchen dashboard in the store.
  EXPECT_EQ(lovelace.dashboards().size(), 1u);
}

}  // namespace
}  // namespace domobridge::testing
