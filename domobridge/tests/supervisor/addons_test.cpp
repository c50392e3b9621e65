// ha_get_addon against the fake Supervisor: the installed listing with its figures, the store
// listing with its filters, one add-on, and the refusals.
#include <algorithm>
#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "supervisor_fixture.hpp"
#include "tools/supervisor/addons.hpp"
#include "util/addon_slug.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for ha_get_addon tests; it adds one helper on top of SupervisorFixture to read back the
// Supervisor requests the tool made.
class GetAddon : public SupervisorFixture {
 protected:
  // Turns each recorded Supervisor request into "method endpoint" text, e.g.
  // {"method":"get","endpoint":"/addons"} becomes "get /addons". It sorts the list because stats
  // requests run concurrently and can arrive in any order, which would otherwise make ElementsAre
  // checks flaky.
  std::vector<std::string> endpoints() const {
    std::vector<std::string> out;
    for (const auto& r : supervisor.requests()) out.push_back(r["method"].get<std::string>() + " " + r["endpoint"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Valid slugs hold only ASCII letters, digits, '_' and '-'. The rejected set covers empty text,
// dots, a slash, a query mark, a space, a percent escape and non-ASCII bytes, since each could
// change or break the endpoint path.
TEST(AddonSlug, LettersDigitsUnderscoreAndDash) {
  // Streaming the slug into the expectation makes a failing case name itself in the test output.
  for (const char* good : {"core_mosquitto", "a0d7b954_vscode", "Local-Addon"}) EXPECT_TRUE(util::is_valid_addon_slug(good)) << good;
  for (const char* bad : {"", "..", "a/b", "a?b", "a b", "x%2F", "a.b", "caf\xC3\xA9"})
    EXPECT_FALSE(util::is_valid_addon_slug(bad)) << bad;
}

// Each installed entry is reshaped into the same eight fields. A missing name, description,
// version or repository becomes null. A slug or state that is not a string becomes "".
// update_available is true only for a JSON boolean true, so the string "true" counts as false.
// Entries that are not objects are still listed and counted. In the summary only "started" counts
// as running, so stopped is 3 here: "stopped", and two empty states.
TEST_F(GetAddon, InstalledListingWithoutFigures) {
  // Scripts the fake Supervisor's reply to GET /addons; the tool reaches it through the
  // supervisor/api WebSocket command.
  supervisor.on("get", "/addons",
                Json::parse(R"({"addons":[
                  {"name":"Mosquitto","slug":"core_mosquitto","description":"MQTT","version":"6.4","state":"started",
                   "update_available":true,"repository":"core"},
                  {"slug":"ssh","state":"stopped","update_available":"true"},
                  {"name":"Odd","slug":7},
                  "not an object"]})"));
  EXPECT_EQ(result_text(call_tool("ha_get_addon")), R"j({
  "success": true,
  "addons": [
    {
      "name": "Mosquitto",
      "slug": "core_mosquitto",
      "description": "MQTT",
      "version": "6.4",
      "installed": true,
      "state": "started",
      "update_available": true,
      "repository": "core"
    },
    {
      "name": null,
      "slug": "ssh",
      "description": null,
      "version": null,
      "installed": true,
      "state": "stopped",
      "update_available": false,
      "repository": null
    },
    {
      "name": "Odd",
      "slug": "",
      "description": null,
      "version": null,
      "installed": true,
      "state": "",
      "update_available": false,
      "repository": null
    },
    {
      "name": null,
      "slug": "",
      "description": null,
      "version": null,
      "installed": true,
      "state": "",
      "update_available": false,
      "repository": null
    }
  ],
  "summary": {
    "total_installed": 4,
    "running": 1,
    "stopped": 3,
    "updates_available": 1
  }
})j");
  // The listing is a single supervisor/api command with the endpoint and method as fields; it has
  // id 1 because it is the first command of the test.
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"({"id":1,"type":"supervisor/api","endpoint":"/addons","method":"get"})");
  // Without include_stats no per-add-on stats request is made, so exactly one command goes out.
  EXPECT_EQ(ha.ws_commands_raw().size(), 1u);
}

// Stats are fetched only for started add-ons whose slug passes validation. A stopped add-on and a
// started one with an empty slug get no "stats" key at all. A failed request and a slug that fails
// validation both give "stats": null, and the invalid slug causes no request.
TEST_F(GetAddon, FiguresOfRunningAddonsOnly) {
  supervisor.on("get", "/addons", Json::parse(R"({"addons":[
      {"name":"A","slug":"a","state":"started"},
      {"name":"B","slug":"b","state":"stopped"},
      {"name":"C","slug":"","state":"started"},
      {"name":"D","slug":"d","state":"started"},
      {"name":"E","slug":"e/../x","state":"started"}]})"));
  // This reply has no memory_limit, which shows in the result as null rather than being dropped.
  supervisor.on("get", "/addons/a/stats", Json{{"cpu_percent", 1.5}, {"memory_percent", 2}, {"memory_usage", 300}});
  // The stats failure for d is swallowed into a null stats value; the listing as a whole still
  // succeeds.
  supervisor.on("get", "/addons/d/stats", FakeHa::WsReply::error("unknown_error", "stats failed"));
  const Json out = result_json(call_tool("ha_get_addon", {{"include_stats", true}}));
  // The stats object always carries these four keys in this order, whatever the reply holds.
  EXPECT_EQ(text(out["addons"][0]["stats"]),
            R"({"cpu_percent":1.5,"memory_percent":2,"memory_usage":300,"memory_limit":null})");
  EXPECT_FALSE(out["addons"][1].contains("stats"));
  EXPECT_FALSE(out["addons"][2].contains("stats"));  // a started add-on without a slug
  EXPECT_EQ(out["addons"][3]["stats"], nullptr);     // its request failed
  EXPECT_EQ(out["addons"][4]["stats"], nullptr);     // a slug that would change the endpoint is never sent
  // Running is counted from state alone: A, C, D and E are started, even though only A got
  // figures.
  EXPECT_EQ(text(out["summary"]), R"({"total_installed":5,"running":4,"stopped":1,"updates_available":0})");
  // The e/../x slug never reaches the Supervisor, and b (stopped) and C (no slug) are not asked
  // either.
  EXPECT_THAT(endpoints(), ElementsAre("get /addons", "get /addons/a/stats", "get /addons/d/stats"));
}

// Twenty started add-ons with slow stats handlers; the test records the peak number of handlers
// running at once. The peak must stay within kStatsInFlight but exceed 1, so the requests run in
// parallel yet in bounded batches.
TEST_F(GetAddon, FigureRequestsAreBoundedInFlight) {
  Json addons = Json::array();
  // Slugs s0 to s19, all started, so every one qualifies for a stats request.
  for (int i = 0; i < 20; ++i) addons.push_back({{"slug", "s" + std::to_string(i)}, {"state", "started"}});
  supervisor.on("get", "/addons", Json{{"addons", addons}});
  // in_flight is the number of handlers running now and most is the highest seen. They are atomic
  // because the handlers run on several threads at once.
  std::atomic<int> in_flight{0}, most{0};
  for (int i = 0; i < 20; ++i) {
    supervisor.on("get", "/addons/s" + std::to_string(i) + "/stats", [&, i](const FakeHa::WsCommand&) {
      const int now = ++in_flight;
      int seen = most.load();
      // Raises most to now only when now is larger. compare_exchange_weak reloads seen when it
      // fails, including spurious failures, so the loop retries until most is at least now.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(5ms);  // the fake Supervisor answering slowly
      --in_flight;
      return FakeHa::WsReply::result({{"cpu_percent", i}});
    });
  }
  const Json out = result_json(call_tool("ha_get_addon", {{"include_stats", true}}));
  // Add-on i must report cpu_percent i: results keep listing order even though the replies finish
  // out of order.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out["addons"][i]["stats"]["cpu_percent"], i);
  EXPECT_LE(most.load(), static_cast<int>(tools::addons::kStatsInFlight));
  EXPECT_GT(most.load(), 1);
}

// The source word is matched without case ("Available"). The repository filter is exact, so "Core"
// drops Other. Zigbee2MQTT is dropped for being in "community", leaving only Mosquitto. Summary
// counts are taken after filtering, except repository_count, which counts every repository entry,
// including the non-object "odd" shown with all fields null. url, icon and logo are passed through
// as given.
TEST_F(GetAddon, StoreListingWithFilters) {
  supervisor.on("get", "/store", Json::parse(R"({
    "repositories":[{"slug":"core","name":"Official","source":"https://x","maintainer":"HA"},"odd"],
    "addons":[
      {"name":"Mosquitto broker","slug":"mosquitto","description":"An MQTT broker","repository":"core","installed":true,
       "url":"u","icon":true,"logo":false,"version":"6"},
      {"name":"Zigbee2MQTT","slug":"z2m","description":"Zigbee","repository":"community"},
      {"name":"Other","slug":"o","description":"mqtt tools","repository":"Core","available":false}]})"));
  EXPECT_EQ(result_text(call_tool("ha_get_addon", {{"source", "Available"}, {"query", "MQTT"}, {"repository", "core"}})),
            R"j({
  "success": true,
  "repositories": [
    {
      "slug": "core",
      "name": "Official",
      "source": "https://x",
      "maintainer": "HA"
    },
    {
      "slug": null,
      "name": null,
      "source": null,
      "maintainer": null
    }
  ],
  "addons": [
    {
      "name": "Mosquitto broker",
      "slug": "mosquitto",
      "description": "An MQTT broker",
      "version": "6",
      "available": true,
      "installed": true,
      "repository": "core",
      "url": "u",
      "icon": true,
      "logo": false
    }
  ],
  "summary": {
    "total_available": 1,
    "installed": 1,
    "not_installed": 0,
    "repository_count": 2
  },
  "filters_applied": {
    "query": "MQTT",
    "repository": "core"
  }
})j");
  // An empty query keeps everything; the repository filter is exact, with case.
  const Json all = result_json(call_tool("ha_get_addon", {{"source", "available"}, {"query", ""}}));
  // With no filter all three store add-ons count; only Mosquitto has installed true, so
  // not_installed is 2.
  EXPECT_EQ(text(all["summary"]), R"({"total_available":3,"installed":1,"not_installed":2,"repository_count":2})");
  // An explicit "available": false is kept; Mosquitto, which had no such field, came out as true.
  EXPECT_EQ(all["addons"][2]["available"], false);
  // The empty query is echoed as "" rather than null, while the absent repository filter is null.
  EXPECT_EQ(text(all["filters_applied"]), R"({"query":"","repository":null})");
  // Unlike an empty query, an empty repository is still an exact filter, and no add-on has
  // repository "", so nothing is left.
  const Json empty_repository = result_json(call_tool("ha_get_addon", {{"source", "available"}, {"repository", ""}}));
  EXPECT_EQ(empty_repository["summary"]["total_available"], 0);
}

// A /store reply that is not an object yields empty lists and zero counts with success true,
// rather than an error.
TEST_F(GetAddon, StoreThatIsNotAnObject) {
  supervisor.on("get", "/store", Json::array());
  EXPECT_EQ(text(result_json(call_tool("ha_get_addon", {{"source", "available"}}))),
            R"({"success":true,"repositories":[],"addons":[],)"
            R"("summary":{"total_available":0,"installed":0,"not_installed":0,"repository_count":0},)"
            R"("filters_applied":{"query":null,"repository":null}})");
}

// The source word is lower-cased before it is checked: "INSTALLED" is accepted, and "Foo" is
// reported as 'foo' in the error. With a slug, the /info reply is returned unchanged under
// "addon".
TEST_F(GetAddon, SourceWordsAndOneAddon) {
  supervisor.on("get", "/addons", Json{{"addons", Json::array()}});
  // An empty installed list gives a zero total, not an error.
  EXPECT_EQ(result_json(call_tool("ha_get_addon", {{"source", "INSTALLED"}}))["summary"]["total_installed"], 0);
  EXPECT_EQ(text(result_json(call_tool("ha_get_addon", {{"source", "Foo"}}))),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)"
            R"("message":"Invalid source: 'foo'. Must be 'installed' or 'available'.",)"
            R"("suggestion":"Valid sources: installed, available"}})");
  // With a slug the source is ignored and the store is not asked.
  supervisor.on("get", "/addons/core_ssh/info", Json{{"name", "SSH"}, {"state", "started"}});
  // The slug wins over source, so no /store request is made.
  EXPECT_EQ(text(result_json(call_tool("ha_get_addon", {{"slug", "core_ssh"}, {"source", "available"}}))),
            R"({"success":true,"addon":{"name":"SSH","state":"started"}})");
  // Over the whole test only two Supervisor requests were made; the rejected "Foo" call sent none.
  EXPECT_THAT(endpoints(), ElementsAre("get /addons", "get /addons/core_ssh/info"));
}

// Each slug that fails validation is refused with its own text echoed back, and nothing reaches
// the Supervisor. An empty slug is refused too instead of falling back to the listing.
TEST_F(GetAddon, SlugsThatWouldChangeTheEndpointAreRefused) {
  for (const char* slug : {"../backups", "x/uninstall", "a?b", ""}) {
    // The slug is spliced raw into the expected JSON; this works because none of these slugs
    // contains a quote or backslash.
    EXPECT_EQ(text(result_json(call_tool("ha_get_addon", {{"slug", slug}}))),
              R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid add-on slug ')" +
                  std::string(slug) +
                  R"(': use only letters, digits, '_' and '-'","suggestion":"Use ha_get_addon() to list the installed )"
                  R"(add-ons and their slugs"},"slug":")" + slug + R"("})");
  }
  EXPECT_THAT(supervisor.requests(), IsEmpty());
}

// With nothing scripted the fake Supervisor answers 404. The tool passes that on as a JSON-RPC
// error (-32603) carrying Home Assistant's error object, not as a success:false body.
TEST_F(GetAddon, FailedSupervisorRequestsAreErrors) {
  EXPECT_EQ(result_text(call_tool("ha_get_addon", {{"slug", "missing"}})),
            "error -32603: WS command 'supervisor/api' failed: {\n  \"code\": \"unknown_error\",\n"
            "  \"message\": \"404: Not Found /addons/missing/info\"\n}");
  // A failed listing is an error too; no partial listing is returned.
  EXPECT_EQ(result_text(call_tool("ha_get_addon")),
            "error -32603: WS command 'supervisor/api' failed: {\n  \"code\": \"unknown_error\",\n"
            "  \"message\": \"404: Not Found /addons\"\n}");
}

// Home Assistant without a Supervisor (Core, Container) does not know the command at all.
class CoreInstall : public HaFixture {};

// With no Supervisor, Home Assistant's reply to the unknown supervisor/api command becomes
// COMPONENT_NOT_INSTALLED for every Supervisor tool and every argument form, ha_call_addon_api
// included. A reply with the code unknown_error is passed through untranslated, even when its text
// says "Unknown command.".
TEST_F(CoreInstall, SupervisorToolsSayASupervisorIsNeeded) {
  // The first suggestion is repeated as the head of the suggestions list.
  const std::string missing =
      R"(error -32603: {"success":false,"error":{"code":"COMPONENT_NOT_INSTALLED","message":"The Home Assistant )"
      R"(Supervisor is not available: this installation has none.","suggestion":"Add-ons and the Supervisor's API )"
      R"(need Home Assistant OS or a Supervised installation","suggestions":["Add-ons and the Supervisor's API need )"
      R"(Home Assistant OS or a Supervised installation","Home Assistant Core and Container installations run )"
      R"(without a Supervisor"]}})";
  EXPECT_EQ(result_text(call_tool("ha_get_addon")), missing);
  EXPECT_EQ(result_text(call_tool("ha_get_addon", {{"source", "available"}})), missing);
  EXPECT_EQ(result_text(call_tool("ha_get_addon", {{"slug", "core_mosquitto"}})), missing);
  EXPECT_EQ(result_text(call_tool("ha_call_addon_api", {{"slug", "core_mosquitto"}, {"path", "/status"}})), missing);
  // Decided from the code: another failure of the command keeps Home Assistant's own text.
  ha.on_command("supervisor/api", FakeHa::WsReply::error("unknown_error", "Unknown command."));
  EXPECT_EQ(result_text(call_tool("ha_get_addon")),
            "error -32603: WS command 'supervisor/api' failed: {\n  \"code\": \"unknown_error\",\n"
            "  \"message\": \"Unknown command.\"\n}");
}

}  // namespace
}  // namespace domobridge::testing
