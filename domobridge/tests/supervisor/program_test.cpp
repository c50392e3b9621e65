// The Supervisor tools through the real program over pipes, against the fake Home Assistant and the
// fake web named by DOMOBRIDGE_TEST_LOOPBACK: main paths, refusals and JSON-RPC failures as a client
// sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vexa/http.hpp"
#include "config.hpp"
#include "fake_ha/supervisor.hpp"
#include "support/server_process.hpp"
#include "vexa/fake/web.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::testing {
namespace {

using Json = nlohmann::ordered_json;
using vexa::fake::FakeWeb;
using vexa::fake::Reply;
using vexa::testing::FakeBackupManager;
using vexa::testing::FakeHa;
using vexa::testing::FakeSupervisor;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built program as a child process over pipes through ServerProcess and checks
// Supervisor, HACS, update and backup tools as a client sees them. FakeHa stands in for Home
// Assistant, and FakeWeb is the loopback web target that env() names, so the program's outgoing
// web requests stay local. Each test registers replies on the fixture's fakes, starts a
// ServerProcess, then compares the compacted or pretty result text. Tool refusals come back as
// success:false objects, while failed WS commands and HTTP errors surface as JSON-RPC -32603
// errors. Replies registered after a process starts still apply to its later calls.
class Program : public ::testing::Test {
 protected:
  // Points the program's loopback override at the fake web server;
  // ProgramSettings.OnlyLoopbackAddressesAreTaken shows that a non-loopback value here would be
  // ignored.
  std::map<std::string, std::string> env() const { return {{"DOMOBRIDGE_TEST_LOOPBACK", web.base_url()}}; }

  // Shared by every ServerProcess in a test, so replies registered on it are seen by processes
  // started later.
  FakeHa ha;
  FakeWeb web;
};

// Addon listing, validation and ingress proxying; Supervisor paths without a registered reply
// answer 404.
TEST_F(Program, Addons) {
  FakeSupervisor supervisor(ha);
  supervisor.on("get", "/addons", Json{{"addons", Json::array({{{"name", "Web"}, {"slug", "web"}, {"state", "started"}}})}});
  supervisor.on("get", "/addons/web/stats", Json{{"cpu_percent", 3}});
  supervisor.on("get", "/addons/web/info", Json{{"name", "Web"},
                                                {"ingress", true},
                                                {"state", "started"},
                                                {"ip_address", "127.0.0.1"},
                                                {"ingress_port", web.server.port()},
                                                {"ingress_entry", "/api/hassio_ingress/t"}});
  web.server.on("GET", "/api/ping", Reply::json(200, R"({"pong":1})"));
  ServerProcess program(ha, env());

  // include_stats merges the /addons/web/stats reply under "stats", filling absent stat fields
  // with null; the summary counts the one addon as running because its state is "started".
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_addon", {{"include_stats", true}})),
            R"({"success":true,"addons":[{"name":"Web","slug":"web","description":null,"version":null,"installed":true,)"
            R"("state":"started","update_available":false,"repository":null,"stats":{"cpu_percent":3,"memory_percent":null,)"
            R"("memory_usage":null,"memory_limit":null}}],"summary":{"total_installed":1,"running":1,"stopped":0,)"
            R"("updates_available":0}})");
  // An unknown source is refused as a tool error with a suggestion, not as a JSON-RPC error.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_addon", {{"source", "nope"}})),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid source: 'nope'. Must be )"
            R"('installed' or 'available'.","suggestion":"Valid sources: installed, available"}})");
  // No info route exists for "other", so the fake answers 404 and the failed 'supervisor/api' WS
  // command becomes error -32603 carrying the pretty-printed error object.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_addon", {{"slug", "other"}})),
            "error -32603: WS command 'supervisor/api' failed: {\n  \"code\": \"unknown_error\",\n"
            "  \"message\": \"404: Not Found /addons/other/info\"\n}");

  // result_text keeps the two-space pretty form; the ping's JSON body is parsed into "result", and
  // status_code and content_type come from the ingress reply.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_call_addon_api", {{"slug", "web"}, {"path", "api/ping"}})),
            R"j({
  "success": true,
  "result": {
    "pong": 1
  },
  "slug": "web",
  "path": "api/ping",
  "addon_name": "Web",
  "status_code": 200,
  "content_type": "application/json"
})j");
  // The ingress_entry from the info reply is forwarded as the X-Ingress-Path header of the proxied
  // request.
  EXPECT_EQ(web.server.requests().at(0).header("X-Ingress-Path"), "/api/hassio_ingress/t");
  // The method is checked against the allowed list, and the rejected method is echoed at top level
  // next to the error.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_call_addon_api", {{"slug", "web"}, {"path", "x"}, {"method", "TRACE"}})),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid HTTP method: TRACE",)"
            R"("suggestion":"Use one of: GET, POST, PUT, DELETE, PATCH"},"method":"TRACE"})");
  // An unknown slug fails on the info lookup with the same -32603 shape as the ha_get_addon case
  // above.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_call_addon_api", {{"slug", "gone"}, {"path", "x"}})),
            "error -32603: WS command 'supervisor/api' failed: {\n  \"code\": \"unknown_error\",\n"
            "  \"message\": \"404: Not Found /addons/gone/info\"\n}");
}

// HACS detection, search, repository lookup, format checks and download.
TEST_F(Program, Hacs) {
  ServerProcess without(ha, env());
  // Without HACS commands registered, the refusal arrives as a -32603 error whose text is the
  // tool's own error object.
  EXPECT_THAT(ServerProcess::result_compact(without.call_tool("ha_hacs_search", {{"query", "x"}})),
              HasSubstr(R"(error -32603: {"success":false,"error":{"code":"COMPONENT_NOT_INSTALLED","message":"HACS is not installed.")"));

  // Registering these commands before the second process starts makes HACS appear installed to
  // that process.
  ha.on_command("hacs/info", FakeHa::WsReply::result(Json::object()));
  ha.on_command("hacs/repositories/list",
                FakeHa::WsReply::result(Json::parse(R"([{"name":"Cards","full_name":"o/cards","id":9,"category":"plugin"}])")));
  ha.on_command("hacs/repository/info", FakeHa::WsReply::result({{"name", "Cards"}, {"stars", 4}}));
  ha.on_command("hacs/repository/download", FakeHa::WsReply::result(nullptr));
  ServerProcess program(ha, env());
  // The repository's "plugin" category is reported as "lovelace", matching the requested filter;
  // pagination defaults show offset 0 and limit 10.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_hacs_search", {{"query", "card"}, {"category", "lovelace"}})),
            R"({"success":true,"query":"card","category_filter":"lovelace","installed_only":false,"total_matches":1,)"
            R"("offset":0,"limit":10,"count":1,"has_more":false,"next_offset":null,"results":[{"name":"Cards",)"
            R"("full_name":"o/cards","description":null,"category":"lovelace","id":9,"stars":0,"downloads":0,"authors":[],)"
            R"("installed":false,"installed_version":null,"available_version":null,"score":150}]})");
  // "O/Cards" still finds full_name "o/cards", and repository_id is echoed exactly as given while
  // stars come from the info reply.
  const Json info = Json::parse(ServerProcess::result_text(program.call_tool("ha_hacs_repository_info", {{"repository_id", "O/Cards"}})));
  EXPECT_EQ(vexa::json::dump(info["repository_id"]) + vexa::json::dump(info["stars"]), R"("O/Cards"4)");
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_hacs_repository_info", {{"repository_id", "o/none"}})),
              HasSubstr(R"("code":"RESOURCE_NOT_FOUND","message":"Repository 'o/none' not found in HACS")"));
  // A repository without an owner/repo slash is refused before any HACS command.
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_hacs_add_repository", {{"repository", "cards"}, {"category", "plugin"}})),
              HasSubstr(R"("message":"Invalid repository format. Must be 'owner/repo'")"));
  // The full name resolves to the numeric id 9, returned as the string "9"; version defaults to
  // "latest", and the null download reply appears as "data".
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_hacs_download", {{"repository_id", "o/cards"}})),
            R"({"success":true,"downloaded":true,"repository_id":"9","repository":"Cards","version":"latest",)"
            R"("message":"Successfully installed Cards","note":"For integrations, restart Home Assistant to activate. )"
            R"(For Lovelace cards, clear browser cache.","data":null})");
}

// Update listing, detailed update info with release notes and breaking changes, entity_id
// validation and an authentication failure.
TEST_F(Program, Updates) {
  // The release_url points at the fake web server, so release notes for this entity are fetched
  // locally.
  ha.set_state({{"entity_id", "update.home_assistant_core_update"},
                {"state", "on"},
                {"attributes",
                 {{"title", "Home Assistant Core"},
                  {"installed_version", "2024.11.1"},
                  {"latest_version", "2024.12.2"},
                  {"release_url", web.base_url() + "/home-assistant/core/releases/tag/2024.12.2"}}}});
  // The config entries supply installed_integrations, here ["hue"].
  ha.on("GET", "/api/config/config_entries/entry", FakeHa::HttpReply::json(Json::parse(R"([{"domain":"hue"}])")));
  // This release body becomes release_notes, reported with release_notes_source "github_api".
  web.release("home-assistant", "core", "2024.12.2", "Patch notes");
  // From installed 2024.11.1 to latest 2024.12.2, 2024.12.0 is the only monthly release checked;
  // its body names this blog page.
  web.core_release("2024.12.0", web.base_url() + "/blog/2024/12/04/release-202412/");
  // The page's backward-incompatible section yields one breaking change, "Hue" with "Gone.", and
  // its plain text becomes the multi-version notes content.
  web.page("/blog/2024/12/04/release-202412/",
           R"(<article><p>Hello</p><h2 id="backward-incompatible-changes">B</h2><h3>Hue</h3><p>Gone.</p></article>)");
  ServerProcess program(ha, env());
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_get_updates", Json::object())),
              HasSubstr(R"("updates_available":1,"skipped_count":0)"));
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_updates", {{"entity_id", "update.home_assistant_core_update"},
                                                         {"include_release_notes", true}})),
            R"({"success":true,"entity_id":"update.home_assistant_core_update","title":"Home Assistant Core","state":"on",)"
            R"("update_available":true,"installed_version":"2024.11.1","latest_version":"2024.12.2","release_summary":null,)"
            R"("release_url":")" + web.base_url() + R"(/home-assistant/core/releases/tag/2024.12.2","can_install":true,)"
            R"("in_progress":false,"skipped_version":null,"auto_update":false,"category":"core",)"
            R"("supports_release_notes":true,"release_notes":"Patch notes","release_notes_source":"github_api",)"
            R"("installed_integrations":["hue"],"multi_version_release_notes":[{"version":"2024.12.0","content":)"
            R"("Hello\nBHue\nGone.","source_url":")" + web.base_url() + R"(/blog/2024/12/04/release-202412/"}],)"
            R"("breaking_changes":{"entries":[{"integration":"Hue","description":"Gone.","version":"2024.12.0"}],)"
            R"("count":1,"versions_checked":["2024.12.0"]}})");
  // Any entity_id outside the update domain is refused by a prefix check.
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_get_updates", {{"entity_id", "sensor.x"}})),
              HasSubstr(R"("message":"Invalid entity_id format. Must start with 'update.'")"));
  // Replacing the states reply while the program runs makes the next listing fail as a -32603
  // authentication error.
  ha.on("GET", "/api/states", FakeHa::HttpReply::text("no", 401));
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_updates", Json::object())),
            "error -32603: Authentication failed (401) \u2014 check your access token");
}

// Backup creation and restore refusals, with trace logging that must not expose the configured
// password.
TEST_F(Program, Backups) {
  FakeBackupManager backups(ha);
  backups.add_backup({{"backup_id", "abc"}, {"name", "Weekly"}});
  std::map<std::string, std::string> variables = env();
  // Trace is the most detailed log level here, so the final check that the password is absent
  // covers everything the program logs.
  variables["DOMOBRIDGE_LOG"] = "trace";
  ServerProcess program(ha, variables);
  // With no default password set, creation is refused as SERVICE_CALL_FAILED before any generate
  // command.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_backup_create", Json::object())),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"No default backup password configured )"
            R"(in Home Assistant","suggestion":"Configure automatic backups in Home Assistant settings to set a default )"
            R"(password"}})");
  backups.set_password("pw-never-shown");
  backups.set_generate_reply(FakeHa::WsReply::error("home_assistant_error", "Backup manager busy"));
  // With the password set, the busy error from 'backup/generate' becomes error -32603.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_backup_create", {{"name", "n"}})),
            "error -32603: WS command 'backup/generate' failed: {\n  \"code\": \"home_assistant_error\",\n"
            "  \"message\": \"Backup manager busy\"\n}");
  // Restore needs confirm=true; next an unknown id is refused, and for a known id the safety
  // backup fails because generate still answers with an error.
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_backup_restore", {{"backup_id", "abc"}})),
              HasSubstr(R"("message":"Restore not confirmed. Set confirm=true to proceed. This is a DESTRUCTIVE operation.")"));
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_backup_restore", {{"backup_id", "zzz"}, {"confirm", true}})),
              HasSubstr(R"("message":"Backup 'zzz' not found")"));
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}})),
              HasSubstr(R"("message":"No safety backup could be created before restore (WS command 'backup/generate' failed)"));
  // The child writes stderr on its own schedule, so the test waits for this line before reading
  // the log.
  ASSERT_TRUE(program.wait_for_stderr("No safety backup created before restore"));
  const std::string log = program.stderr_text();
  EXPECT_THAT(log, HasSubstr("backup/generate"));
  EXPECT_THAT(log, Not(HasSubstr("pw-never-shown")));
}

TEST(ProgramSettings, LoopbackBase) {
  for (const char* good : {"http://127.0.0.1:8080", "http://localhost:1", "http://[::1]:65535"})
    EXPECT_EQ(vexa::http::loopback_base(good), good);
  for (const char* bad : {"https://127.0.0.1:8080", "http://127.0.0.1", "http://127.0.0.1:0", "http://127.0.0.1:65536",
                          "http://127.0.0.1:80/x", "http://127.0.0.1.example.com:80", "http://10.0.0.1:80", ""})
    EXPECT_EQ(vexa::http::loopback_base(bad), std::nullopt) << bad;
}

// A non-loopback override is dropped with a stderr notice rather than used.
TEST(ProgramSettings, OnlyLoopbackAddressesAreTaken) {
  FakeHa ha;
  ServerProcess program(ha, {{"DOMOBRIDGE_TEST_LOOPBACK", "http://example.com:80"}});
  EXPECT_TRUE(program.wait_for_stderr(
      "DOMOBRIDGE_TEST_LOOPBACK ignored: only http://127.0.0.1:<port>, localhost or [::1] is accepted"));
}

}  // namespace
}  // namespace domobridge::testing
