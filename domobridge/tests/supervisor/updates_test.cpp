// ha_get_updates against the fake Home Assistant and the fake GitHub: the listing, the classifier,
// one entity with the release-notes chain, and the Core history step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "supervisor_fixture.hpp"
#include "tools/supervisor/updates.hpp"
#include "vexa/testing/log_capture.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace updates = tools::updates;

// The table fixes the keyword rules of classify_update as the rest of the tests rely on them. A
// core entity needs "core" and "home_assistant" across the id and title, matched without case, so
// the last case passes while a title of "Home Assistant Core" with spaces does not. "hacs" wins
// over an add-on title. "addon" counts in the title but not in the id. zha, Matter and ESPHome
// names land in devices.
TEST(ClassifyUpdate, KeywordTable) {
  struct Case {
    const char* id;
    // A null title leaves the attributes an empty object rather than a title of null, so the id
    // alone decides.
    const char* title;  // nullptr: no title attribute
    const char* category;
  };
  const Case cases[] = {
      {"update.home_assistant_core_update", "Anything", "core"},
      {"update.my_core", "home_assistant thing", "core"},
      {"update.my_core", "Home Assistant Core", "other"},
      {"update.home_assistant_operating_system_update", nullptr, "os"},
      {"update.haos", nullptr, "os"},
      {"update.home_assistant_supervisor_update", nullptr, "supervisor"},
      {"update.hacs_thing", "An add-on", "hacs"},
      {"update.something", "Mosquitto ADD-ON", "addons"},
      {"update.something", "an addon", "addons"},
      {"update.addon_thing", nullptr, "other"},
      {"update.zha_firmware", nullptr, "devices"},
      {"update.x", "Matter bridge", "devices"},
      {"update.esphome_node", "Garage", "devices"},
      {"update.sonos_update", "Sonos", "other"},
      {"update.Home_Assistant_Core", nullptr, "core"},
  };
  for (const auto& c : cases) {
    const Json attributes = c.title ? Json{{"title", c.title}} : Json::object();
    EXPECT_EQ(updates::classify_update(c.id, attributes), c.category) << c.id << " / " << (c.title ? c.title : "-");
  }
  // A title that is not text is read as no title, and the entity falls to "other" instead of
  // throwing.
  EXPECT_EQ(updates::classify_update("update.x", Json{{"title", 5}}), "other");
}

// Each call replaces the whole state of the entity in the fake, so later calls in a test drop
// attributes set earlier.
class Updates : public SupervisorFixture {
 protected:
  void update_entity(const std::string& id, const std::string& state, Json attributes) {
    ha.set_state({{"entity_id", id}, {"state", state}, {"attributes", std::move(attributes)}});
  }
};

// The six states cover each listing rule. Core and bare are "on" and unskipped, so they are
// counted available. mosquitto and zha carry a skipped_version, even the empty one, so
// skipped_count is 2. sonos is "off" and unskipped, so it is left out. sensor.update is not in the
// update domain.
TEST_F(Updates, Listing) {
  update_entity("update.home_assistant_core_update", "on",
                {{"title", "Home Assistant Core"}, {"installed_version", "2024.1.0"}, {"latest_version", "2024.2.0"},
                 {"release_url", "https://x"}, {"in_progress", 40}, {"supported_features", 15}});
  update_entity("update.mosquitto", "off", {{"title", "Mosquitto add-on"}, {"skipped_version", "6.4"}});
  update_entity("update.zha", "on", {{"skipped_version", ""}, {"supported_features", "16"}});
  update_entity("update.sonos", "off", {{"title", "Sonos"}});
  ha.set_state({{"entity_id", "update.bare"}, {"state", "on"}});
  ha.set_state({{"entity_id", "sensor.update"}, {"state", "on"}});
  // bare shows the fallbacks: the title becomes the entity id and the missing versions become
  // null. The core entry shows that an in_progress of 40 is reported as false, and that a
  // supported_features of 15 gives supports_release_notes true.
  EXPECT_EQ(text(result_json(call_tool("ha_get_updates"))),
            R"({"success":true,"updates_available":2,"skipped_count":2,"updates":[)"
            R"({"entity_id":"update.home_assistant_core_update","title":"Home Assistant Core","state":"on",)"
            R"("installed_version":"2024.1.0","latest_version":"2024.2.0","release_summary":null,"release_url":"https://x",)"
            R"("can_install":true,"in_progress":false,"skipped_version":null,"auto_update":false,"category":"core",)"
            R"("supports_release_notes":true},)"
            R"({"entity_id":"update.bare","title":"update.bare","state":"on","installed_version":null,"latest_version":null,)"
            R"("release_summary":null,"release_url":null,"can_install":true,"in_progress":false,"skipped_version":null,)"
            R"("auto_update":false,"category":"other","supports_release_notes":false}],)"
            R"("categories":{"core":[{"entity_id":"update.home_assistant_core_update","title":"Home Assistant Core",)"
            R"("state":"on","installed_version":"2024.1.0","latest_version":"2024.2.0","release_summary":null,)"
            R"("release_url":"https://x","can_install":true,"in_progress":false,"skipped_version":null,"auto_update":false,)"
            R"("category":"core","supports_release_notes":true}],"other":[{"entity_id":"update.bare","title":"update.bare",)"
            R"("state":"on","installed_version":null,"latest_version":null,"release_summary":null,"release_url":null,)"
            R"("can_install":true,"in_progress":false,"skipped_version":null,"auto_update":false,"category":"other",)"
            R"("supports_release_notes":false}]},"include_skipped":false})");

  const Json with_skipped = result_json(call_tool("ha_get_updates", {{"include_skipped", true}}));
  std::vector<std::string> listed;
  for (const auto& u : with_skipped["updates"]) listed.push_back(u["entity_id"]);
  // Skipped entries come after the available ones, not in the order the states were set.
  EXPECT_THAT(listed, ElementsAre("update.home_assistant_core_update", "update.bare", "update.mosquitto", "update.zha"));
  std::vector<std::string> groups;
  for (const auto& [name, members] : with_skipped["categories"].items()) groups.push_back(name);
  // The groups come in a fixed order, core, addons, devices, other, not the order the entries were
  // met; categories with no members are left out.
  EXPECT_THAT(groups, ElementsAre("core", "addons", "devices", "other"));
  EXPECT_EQ(with_skipped["updates"][3]["supports_release_notes"], false);  // "16" as text does not count
}

TEST_F(Updates, FailedStateReadIsAnError) {
  // The fake answers the state read with a 500, which both the listing and the single-entity path
  // must report as an error.
  ha.on("GET", "/api/states", FakeHa::HttpReply::text("boom", 500));
  // Both paths surface the failure as a JSON-RPC internal error (-32603), not as a success:false
  // answer.
  for (Json arguments : {Json::object(), Json{{"entity_id", "update.x"}}})
    EXPECT_THAT(result_text(call_tool("ha_get_updates", arguments)), ::testing::StartsWith("error -32603: "));
}

TEST_F(Updates, EntityRefusals) {
  update_entity("update.foo", "on", Json::object());
  // The prefix check is exact and case-sensitive: "update" lacks the dot and "Update.foo" has the
  // wrong case, so neither is looked up.
  for (const char* id : {"sensor.foo", "update", "Update.foo"}) {
    EXPECT_EQ(text(result_json(call_tool("ha_get_updates", {{"entity_id", id}}))),
              R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid entity_id format. )"
              R"(Must start with 'update.'","suggestion":"Use ha_get_updates() without entity_id to see all available )"
              R"(updates"},"entity_id":")" + std::string(id) + R"("})");
  }
  EXPECT_EQ(text(result_json(call_tool("ha_get_updates", {{"entity_id", "update.missing"}}))),
            R"({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Update entity not found: update.missing",)"
            R"("suggestion":"Use ha_get_updates() without entity_id to see all available updates"},)"
            R"("entity_id":"update.missing"})");
  // A refusal and a missing entity are both settled from the states alone, before any WebSocket
  // command is sent.
  EXPECT_THAT(ha.ws_commands_raw(), IsEmpty());
}

TEST_F(Updates, NotesFromHomeAssistant) {
  // latest_version is null, so the answer reports "unknown"; the release_url points at the fake
  // web only to prove that it is never fetched.
  update_entity("update.x", "on", {{"latest_version", nullptr}, {"release_url", web.base_url() + "/o/r/releases/tag/1"}});
  // An empty string from Home Assistant still counts as notes, so the chain stops at the WebSocket
  // step.
  ha.on_command("update/release_notes", FakeHa::WsReply::result(""));
  EXPECT_EQ(result_text(call_tool("ha_get_updates", {{"entity_id", "update.x"}})), R"j({
  "success": true,
  "entity_id": "update.x",
  "title": "update.x",
  "state": "on",
  "update_available": true,
  "installed_version": null,
  "latest_version": "unknown",
  "release_summary": null,
  "release_url": ")j" + web.base_url() + R"j(/o/r/releases/tag/1",
  "can_install": true,
  "in_progress": false,
  "skipped_version": null,
  "auto_update": false,
  "category": "other",
  "supports_release_notes": true,
  "release_notes": "",
  "release_notes_source": "websocket"
})j");
  // The first command on the fixture's pool carries id 1.
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"({"id":1,"type":"update/release_notes","entity_id":"update.x"})");
  // The web is untouched because the WebSocket step already gave notes.
  EXPECT_THAT(web.server.requests(), IsEmpty());
}

TEST_F(Updates, NotesFromTheEntitysGithubRelease) {
  // The query string after the tag is dropped, so the API is asked for tag 1.2.3.
  const std::string url = web.base_url() + "/owner/repo/releases/tag/1.2.3?x=1";
  update_entity("update.card", "on", {{"release_url", url}});
  // A null result from Home Assistant means no notes, and the chain moves on to GitHub.
  ha.on_command("update/release_notes", FakeHa::WsReply::result(nullptr));
  web.release("owner", "repo", "1.2.3", "## Fixed things");
  const Json out = result_json(call_tool("ha_get_updates", {{"entity_id", "update.card"}}));
  EXPECT_EQ(out["release_notes"], "## Fixed things");
  EXPECT_EQ(out["release_notes_source"], "github_api");
  const auto seen = web.server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The "releases/tag/<tag>" address of the entity becomes the API path
  // "repos/<owner>/<repo>/releases/tags/<tag>" on the API host, which the fixture points at the
  // fake web.
  EXPECT_EQ(seen[0].target, "/repos/owner/repo/releases/tags/1.2.3");
  EXPECT_EQ(seen[0].header("User-Agent"), "Domobridge-Server");
  EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");
}

TEST_F(Updates, NotesFromChangelogFiles) {
  // A release address without the "tag" segment still gives owner, repo and tag v2.
  update_entity("update.card", "on", {{"release_url", web.base_url() + "/owner/repo/releases/v2"}});
  web.release("owner", "repo", "v2", "");  // an empty body falls through
  web.raw("owner", "repo", "v2", "CHANGELOG.md", std::string(50, 'c'));  // too short
  web.raw("owner", "repo", "v2", "RELEASES.md", std::string(51, 'r'));
  const Json out = result_json(call_tool("ha_get_updates", {{"entity_id", "update.card"}}));
  // The first file longer than 50 characters wins: CHANGELOG.md at exactly 50 is passed over and
  // RELEASES.md at 51 is taken.
  EXPECT_EQ(out["release_notes"], std::string(51, 'r'));
  EXPECT_EQ(out["release_notes_source"], "github_raw");
  std::vector<std::string> targets;
  for (const auto& r : web.server.requests()) targets.push_back(r.target + " " + r.header("Accept"));
  EXPECT_THAT(targets, ElementsAre("/repos/owner/repo/releases/tags/v2 application/vnd.github+json",
                                   "/owner/repo/v2/CHANGELOG.md */*", "/owner/repo/v2/RELEASES.md */*"));

  // Nothing anywhere: the hint, after the release page file.
  web.server.clear_requests();
  // With RELEASES.md now a 404 and the other files short or absent, every source fails.
  web.raw("owner", "repo", "v2", "RELEASES.md", "", 404);
  const Json none = result_json(call_tool("ha_get_updates", {{"entity_id", "update.card"}}));
  EXPECT_EQ(none["release_notes_hint"],
            "Release notes could not be fetched automatically. View them at: " + web.base_url() + "/owner/repo/releases/v2");
  EXPECT_FALSE(none.contains("release_notes"));
  EXPECT_EQ(web.server.requests().back().target, "/owner/repo/v2/docs/releases/v2.md");
  // The six requests are the API call, the two files above, two more candidates, and finally
  // docs/releases/<tag>.md.
  EXPECT_EQ(web.server.requests().size(), 6u);
}

TEST_F(Updates, ReleaseAddressesThatAreNotReleasePages) {
  // This WebSocket error applies to every case below, so only the release address decides the
  // outcome.
  ha.on_command("update/release_notes", FakeHa::WsReply::error("not_found", "none"));
  // Each path fails the release-page shape: no tag segment, a compare page, an empty tag, a ".."
  // tag, or a ".." owner. None of them may be fetched, yet the hint is still given because a
  // release_url exists.
  for (const std::string path : {"/owner/repo/releases", "/owner/repo/compare/main", "/owner/repo/releases/tag/",
                                 "/owner/repo/releases/tag/..", "/../repo/releases/tag/1"}) {
    update_entity("update.card", "on", {{"release_url", web.base_url() + path}});
    const Json out = result_json(call_tool("ha_get_updates", {{"entity_id", "update.card"}}));
    EXPECT_TRUE(out.contains("release_notes_hint")) << path;
  }
  // A tag with a "/" stays one segment of the addresses built from it.
  update_entity("update.card", "on", {{"release_url", web.base_url() + "/owner/repo/releases/tag/a/../../x"}});
  call_tool("ha_get_updates", {{"entity_id", "update.card"}});
  ASSERT_FALSE(web.server.requests().empty());
  // Everything after "tag/" is one tag, so its slashes are percent-encoded and the dots cannot
  // climb out of the API path.
  EXPECT_EQ(web.server.requests()[0].target, "/repos/owner/repo/releases/tags/a%2F..%2F..%2Fx");
  // The raw-file addresses built from the same tag must not contain a "/../" segment either.
  for (const auto& r : web.server.requests()) EXPECT_THAT(r.target, ::testing::Not(HasSubstr("/../"))) << r.target;
  // Without a release address and notes: nothing is added.
  update_entity("update.plain", "on", Json::object());
  const Json plain = result_json(call_tool("ha_get_updates", {{"entity_id", "update.plain"}}));
  EXPECT_FALSE(plain.contains("release_notes_hint"));
  EXPECT_FALSE(plain.contains("release_notes"));
}

TEST_F(Updates, NotesOfCoreAndTheRateLimit) {
  update_entity("update.home_assistant_core_update", "on",
                {{"installed_version", "2024.1.0"}, {"latest_version", "2024.2.1"},
                 {"release_url", "https://www.home-assistant.io/blog/x"}});
  web.core_release("2024.2.1", "Core notes");
  const Json out = result_json(call_tool("ha_get_updates", {{"entity_id", "update.home_assistant_core_update"}}));
  EXPECT_EQ(out["release_notes"], "Core notes");
  EXPECT_EQ(out["release_notes_source"], "github_api");
  EXPECT_FALSE(out.contains("installed_integrations"));  // include_release_notes is false

  vexa::testing::LogCapture log("domobridge=warn");
  // A 403 with no requests left is treated as the rate limit: the answer falls back to the hint
  // and logs one warning.
  web.server.on("GET", "/repos/home-assistant/core/releases/tags/2024.2.1",
                Reply{403, "{}", "application/json", {{"X-RateLimit-Remaining", "0"}}});
  const Json limited = result_json(call_tool("ha_get_updates", {{"entity_id", "update.home_assistant_core_update"}}));
  EXPECT_TRUE(limited.contains("release_notes_hint"));
  EXPECT_EQ(log.count("GitHub API rate limit exceeded for Core release 2024.2.1"), 1);
  // A 403 with requests still left is a plain failure, so the rate-limit warning is not logged
  // again and the count stays 1.
  web.server.on("GET", "/repos/home-assistant/core/releases/tags/2024.2.1",
                Reply{403, "{}", "application/json", {{"X-RateLimit-Remaining", "12"}}});
  call_tool("ha_get_updates", {{"entity_id", "update.home_assistant_core_update"}});
  EXPECT_EQ(log.count("GitHub API rate limit exceeded"), 1);
}

TEST_F(Updates, NotesAreReadBounded) {
  // The bound counts bytes of the body as read from the web.
  config->outside.release_notes_body_limit = 100;
  update_entity("update.card", "on", {{"release_url", web.base_url() + "/o/r/releases/tag/1"}});
  // 99 bytes of text, then a two-byte character across the bound.
  web.raw("o", "r", "1", "CHANGELOG.md", std::string(99, 'a') + "\xC3\xA9" + std::string(500, 'b'));
  const Json cut = result_json(call_tool("ha_get_updates", {{"entity_id", "update.card"}}));
  // The cut is pulled back to byte 99 so that half of the two-byte character is never returned.
  EXPECT_EQ(cut["release_notes"], std::string(99, 'a'));
  // The answer says the notes were cut, and where they can be read whole.
  EXPECT_EQ(cut["release_notes_truncated"], true);
  EXPECT_EQ(cut["release_notes_note"],
            "The release notes are longer than 100 bytes: only their first 100 bytes are shown. Read them whole at: " +
                web.base_url() + "/o/r/1/CHANGELOG.md");
  // Notes that fit say nothing of a cut.
  web.raw("o", "r", "1", "CHANGELOG.md", std::string(100, 'a'));
  const Json whole = result_json(call_tool("ha_get_updates", {{"entity_id", "update.card"}}));
  EXPECT_EQ(whole["release_notes"], std::string(100, 'a'));
  EXPECT_FALSE(whole.contains("release_notes_truncated"));
  EXPECT_FALSE(whole.contains("release_notes_note"));
  // A release answer cut at the bound is no release.
  web.release("o", "r", "1", std::string(500, 'x'));
  // The 500-byte API body is cut at 100 bytes and cannot be used, so the chain goes on to
  // CHANGELOG.md, which still holds the 100 'a's.
  EXPECT_EQ(result_json(call_tool("ha_get_updates", {{"entity_id", "update.card"}}))["release_notes_source"], "github_raw");
}

TEST_F(Updates, CoreHistoryStep) {
  update_entity("update.home_assistant_core_update", "on",
                {{"installed_version", "2024.11.3"}, {"latest_version", "2025.1.1"}});
  // The notes come from Home Assistant; the GitHub releases below feed only the history step.
  ha.on_command("update/release_notes", FakeHa::WsReply::result("HA notes"));
  ha.on("GET", "/api/config/config_entries/entry",
        FakeHa::HttpReply::json(Json::parse(R"([{"domain":"mqtt"},{"domain":"hue"},{"domain":"mqtt"},{"domain":""},{}])")));
  web.core_release("2024.12.0", "- Drop option [#1] ([mqtt docs]) (breaking-change)");
  web.core_release("2025.1.0", "nothing marked");
  const Json out = result_json(call_tool("ha_get_updates", {{"entity_id", "update.home_assistant_core_update"},
                                                            {"include_release_notes", true}}));
  EXPECT_EQ(text(out["installed_integrations"]), R"(["hue","mqtt"])");
  EXPECT_EQ(text(out["multi_version_release_notes"]), "[]");
  // The bullet and the "(breaking-change)" marker are stripped from the description, and the entry
  // is tagged with the release that listed it.
  EXPECT_EQ(text(out["breaking_changes"]),
            R"j({"entries":[{"integration":"mqtt","description":"Drop option [#1] ([mqtt docs])","version":"2024.12.0"}],)j"
            R"("count":1,"versions_checked":["2024.12.0"]})");

  // Other categories, or a version that is not text, add nothing.
  update_entity("update.home_assistant_operating_system_update", "on",
                {{"installed_version", "10.0"}, {"latest_version", "11.0"}});
  // The history step runs only for the core category, even with include_release_notes set.
  EXPECT_FALSE(result_json(call_tool("ha_get_updates", {{"entity_id", "update.home_assistant_operating_system_update"},
                                                         {"include_release_notes", true}}))
                   .contains("breaking_changes"));
  // An installed_version that is a number, not text, skips the whole history step, installed
  // integrations included.
  update_entity("update.home_assistant_core_update", "on", {{"installed_version", 2024}, {"latest_version", "2025.1.1"}});
  EXPECT_FALSE(result_json(call_tool("ha_get_updates", {{"entity_id", "update.home_assistant_core_update"},
                                                         {"include_release_notes", true}}))
                   .contains("installed_integrations"));
}

}  // namespace
}  // namespace domobridge::testing
