// The HACS tools against a fake HACS scripted on the fake Home Assistant, and the search alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "supervisor_fixture.hpp"
#include "tools/supervisor/hacs.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
namespace hacs = tools::hacs;

// The result text every HACS tool returns when Home Assistant does not know hacs/info.
constexpr const char* kNotInstalled =
    R"(error -32603: {"success":false,"error":{"code":"COMPONENT_NOT_INSTALLED","message":"HACS is not installed.",)"
    R"("suggestion":"Install HACS from https://hacs.xyz","suggestions":["Install HACS from https://hacs.xyz",)"
    R"("Restart Home Assistant after HACS installation"]}})";

// Fixture for HACS tool tests; each tool first probes with hacs/info.
class Hacs : public SupervisorFixture {
 protected:
  // HACS present, listing these repositories.
  void install(Json repositories) {
    // An empty object is enough: a successful hacs/info reply marks HACS as present.
    ha.on_command("hacs/info", FakeHa::WsReply::result(Json::object()));
    // The list the search and path lookups read.
    ha.on_command("hacs/repositories/list", FakeHa::WsReply::result(std::move(repositories)));
  }
};

// With nothing scripted, hacs/info is unknown to the fake, and each tool stops after that one
// probe. The probe comes before argument checks, so "no-slash" is never reported as a format error
// here.
TEST_F(Hacs, ProbeTellsAbsentFromUnresponsive) {
  // Home Assistant without HACS answers unknown_command; every tool stops there.
  EXPECT_EQ(result_text(call_tool("ha_hacs_search", {{"query", "x"}})), kNotInstalled);
  EXPECT_EQ(result_text(call_tool("ha_hacs_repository_info", {{"repository_id", "1"}})), kNotInstalled);
  EXPECT_EQ(result_text(call_tool("ha_hacs_add_repository", {{"repository", "no-slash"}, {"category", "theme"}})),
            kNotInstalled);
  EXPECT_EQ(result_text(call_tool("ha_hacs_download", {{"repository_id", "1"}})), kNotInstalled);
  // One probe per tool and nothing else.
  EXPECT_THAT(command_types(), ElementsAre("hacs/info", "hacs/info", "hacs/info", "hacs/info"));

  // Another refusal, even one whose text speaks of an unknown command, means HACS is there but failing.
  ha.on_command("hacs/info", FakeHa::WsReply::error("home_assistant_error", "unknown command handler crashed"));
  // Any other error from the probe is COMPONENT_NOT_INSTALLED with "installed but not responding"
  // and the underlying error embedded, whatever its text says.
  EXPECT_EQ(result_text(call_tool("ha_hacs_search", {{"query", "x"}})),
            R"(error -32603: {"success":false,"error":{"code":"COMPONENT_NOT_INSTALLED","message":"HACS is installed but )"
            R"(not responding: WS command 'hacs/info' failed: {\n  \"code\": \"home_assistant_error\",\n  \"message\": )"
            R"(\"unknown command handler crashed\"\n}","suggestion":"Restart Home Assistant","suggestions":["Restart Home )"
            R"(Assistant","Check Home Assistant logs for HACS errors","Verify HACS is up to date"]}})");
}

// "MUSH" matches without case in Mushroom's name and in Helper's author, and results are ordered
// by score (200, then 20). Category plugin is shown as lovelace. downloads 12.5 becomes 0.
// Non-string authors are dropped. pending_upgrade is reported as pending_update. Helper, lacking
// those fields, gets neither pending_update nor domain, and "installed":"true" counts as not
// installed.
TEST_F(Hacs, SearchScoresAndPages) {
  install(Json::parse(R"([
    {"name":"Mushroom","full_name":"piitaya/lovelace-mushroom","description":"Mushroom cards","category":"plugin",
     "id":"444350375","stars":3000,"downloads":12.5,"authors":["mushroom-dev",7],"installed":true,
     "installed_version":"3.0","available_version":"3.1","pending_upgrade":true,"domain":null},
    {"name":"Helper","full_name":"x/helper","description":"","category":"integration","id":5,"authors":["Mushroom fan"],
     "installed":"true","installed_version":"1"},
    {"name":"Other","full_name":"y/other","category":"theme"}])"));
  // Defaults: offset 0, limit 10, and no next page.
  EXPECT_EQ(result_text(call_tool("ha_hacs_search", {{"query", "MUSH"}})), R"j({
  "success": true,
  "query": "MUSH",
  "category_filter": null,
  "installed_only": false,
  "total_matches": 2,
  "offset": 0,
  "limit": 10,
  "count": 2,
  "has_more": false,
  "next_offset": null,
  "results": [
    {
      "name": "Mushroom",
      "full_name": "piitaya/lovelace-mushroom",
      "description": "Mushroom cards",
      "category": "lovelace",
      "id": "444350375",
      "stars": 3000,
      "downloads": 0,
      "authors": [
        "mushroom-dev"
      ],
      "installed": true,
      "installed_version": "3.0",
      "available_version": "3.1",
      "score": 200,
      "pending_update": true,
      "domain": null
    },
    {
      "name": "Helper",
      "full_name": "x/helper",
      "description": "",
      "category": "integration",
      "id": 5,
      "stars": 0,
      "downloads": 0,
      "authors": [
        "Mushroom fan"
      ],
      "installed": false,
      "installed_version": null,
      "available_version": null,
      "score": 20
    }
  ]
})j");
  // The search is the probe followed by one list.
  EXPECT_THAT(command_types(), ElementsAre("hacs/info", "hacs/repositories/list"));
  // "installed" written as a string is not installed.
  EXPECT_EQ(result_json(call_tool("ha_hacs_search", {{"query", "mush"}, {"installed_only", true}}))["total_matches"], 1);
}

// Calls search_repositories directly on a JSON list, with no fake Home Assistant, defaulting to 10
// results from offset 0.
hacs::Json search(const hacs::Json& list, std::string query, std::optional<std::string> category = std::nullopt,
                  std::size_t max_results = 10, std::size_t offset = 0) {
  tools::params::HacsSearchParams p;
  p.query = std::move(query);
  p.category = std::move(category);
  p.max_results = max_results;
  p.offset = offset;
  return hacs::search_repositories(list, p);
}

// Joins the result names with commas; get<std::string> needs every result to have a string name,
// so it is used only where they do.
std::string names(const hacs::Json& out) {
  std::string s;
  for (const auto& item : out["results"]) s += (s.empty() ? "" : ",") + item["name"].get<std::string>();
  return s;
}

TEST(HacsSearch, OrdersAreStable) {
  const auto list = hacs::Json::parse(R"([
    {"name":"beta","full_name":"a/beta","category":"plugin"},
    {"name":"Alpha","full_name":"a/alpha","category":"integration"},
    {"name":"alpha","full_name":"b/alpha","category":"plugin"},
    {"name":"zed","full_name":"a/zed","description":"alpha","category":"Plugin"},
    "odd"])");
  // A blank query: every item, by lower-cased name, equal names in list order, no score.
  const auto all = search(list, " \t\u3000");
  // A query of only whitespace, including a non-ASCII space, counts as blank and is reported as
  // null.
  EXPECT_EQ(all["query"], nullptr);
  // The non-object "odd" entry is counted and listed too.
  EXPECT_EQ(all["total_matches"], 5);
  // The non-object has no name, so it sorts as the empty name, ahead of all others.
  EXPECT_EQ(all["results"][0]["name"], nullptr);  // the non-object sorts first, with an empty name
  // A blank query assigns no score.
  EXPECT_FALSE(all["results"][1].contains("score"));
  // "Alpha" and "alpha" are equal once lower-cased, so they keep their list order.
  EXPECT_EQ(all["results"][1]["name"], "Alpha");
  EXPECT_EQ(all["results"][2]["name"], "alpha");
  // Equal scores keep HACS's order.
  EXPECT_EQ(names(search(list, "alpha")), "Alpha,alpha,zed");
  // Categories: lovelace is plugin; a capital L is not translated; category words are exact.
  const auto lovelace = search(list, "", "lovelace");
  // "lovelace" is translated to plugin, matching beta and alpha. zed's "Plugin" differs in case
  // and is left out. Results are sorted by name.
  EXPECT_EQ(names(lovelace), "alpha,beta");
  // The filter is echoed as the word the caller gave.
  EXPECT_EQ(lovelace["category_filter"], "lovelace");
  // Matched plugin entries are shown with the category lovelace.
  EXPECT_EQ(lovelace["results"][0]["category"], "lovelace");
  // The translation matches only lowercase "lovelace"; "Lovelace" is compared as it stands and
  // matches nothing.
  EXPECT_EQ(search(list, "", "Lovelace")["total_matches"], 0);
  // Category matching is exact, so "Plugin" finds only zed.
  EXPECT_EQ(names(search(list, "", "Plugin")), "zed");
}

// Paging over 25 items named r100 to r124, so name order equals list order.
TEST(HacsSearch, Paging) {
  hacs::Json list = hacs::Json::array();
  for (int i = 0; i < 25; ++i) list.push_back({{"name", "r" + std::to_string(100 + i)}});
  struct Case {
    std::size_t max_results, offset;
    std::string page;  // limit count has_more next_offset
  };
  // Worked cases: 10 from offset 20 leaves 5 and no more pages. 10 from 0 gives next_offset 10. A
  // limit of 0 is raised to 1 and 1000 is lowered to 100. Offsets at or past 25, up to SIZE_MAX,
  // give an empty page with no next offset.
  const Case cases[] = {
      {10, 20, "10 5 false null"}, {10, 0, "10 10 true 10"},   {0, 0, "1 1 true 1"},
      {1000, 0, "100 25 false null"}, {10, 25, "10 0 false null"}, {10, 99, "10 0 false null"},
      {10, SIZE_MAX, "10 0 false null"},
  };
  for (const auto& c : cases) {
    const auto out = search(list, "", std::nullopt, c.max_results, c.offset);
    // Each field is compared as its JSON text.
    EXPECT_EQ(vexa::json::dump(out["limit"]) + " " + vexa::json::dump(out["count"]) + " " +
                  vexa::json::dump(out["has_more"]) + " " + vexa::json::dump(out["next_offset"]),
              c.page);
    // The offset is echoed as given, even when it is past the end.
    EXPECT_EQ(out["offset"], c.offset);
  }
}

// Names compare without case, so "A" < "b", and neither "A" nor "a" is less than the other, which
// keeps sorting stable. A prefix sorts first. A non-object counts as an empty name. Bytes compare
// unsigned, so a byte above 0x7F sorts after "b".
TEST(HacsSearch, NameOrder) {
  const hacs::Json b = {{"name", "b"}}, upper_a = {{"name", "A"}}, lower_a = {{"name", "a"}}, ab = {{"name", "ab"}};
  EXPECT_TRUE(hacs::name_order_is_less(upper_a, b));
  EXPECT_FALSE(hacs::name_order_is_less(b, upper_a));
  EXPECT_FALSE(hacs::name_order_is_less(upper_a, lower_a));  // equal names keep their order
  EXPECT_TRUE(hacs::name_order_is_less(lower_a, ab));
  EXPECT_TRUE(hacs::name_order_is_less(hacs::Json("not an object"), lower_a));
  EXPECT_TRUE(hacs::name_order_is_less(b, hacs::Json{{"name", "\xC3\xA9"}}));  // bytes compare unsigned
}

// lovelace maps to plugin; other words, such as netdaemon and plugin itself, pass through
// unchanged. The alias table has six entries.
TEST(HacsCategories, AliasTable) {
  EXPECT_EQ(hacs::normalize_category("lovelace"), "plugin");
  EXPECT_EQ(hacs::normalize_category("netdaemon"), "netdaemon");
  EXPECT_EQ(hacs::normalize_category("plugin"), "plugin");
  EXPECT_EQ(hacs::hacs_category_aliases().size(), 6u);
}

// The path lookup ignores case, so "Owner/Repo" matches owner/repo. The first listed match wins
// (id 987), not OWNER/REPO. The info reply is reshaped into fixed fields with defaults, a negative
// star count becomes 0, and the raw reply is kept under data.
TEST_F(Hacs, RepositoryInfo) {
  install(Json::parse(R"([{"name":"Repo","full_name":"owner/repo","id":987},{"name":"Other","full_name":"OWNER/REPO","id":1}])"));
  ha.on_command("hacs/repository/info", FakeHa::WsReply::result(Json::parse(
      R"({"name":"Repo","full_name":"owner/repo","category":"plugin","installed":true,"stars":-3,"extra":1})")));
  // repository_id echoes the caller's text, not the resolved id.
  EXPECT_EQ(text(result_json(call_tool("ha_hacs_repository_info", {{"repository_id", "Owner/Repo"}}))),
            R"({"success":true,"repository_id":"Owner/Repo","name":"Repo","full_name":"owner/repo","description":null,)"
            R"("category":"plugin","authors":[],"domain":null,"installed":true,"installed_version":null,"available_version":null,)"
            R"("pending_update":false,"stars":0,"downloads":0,"topics":[],"releases":[],"default_branch":null,"readme":null,)"
            R"("data":{"name":"Repo","full_name":"owner/repo","category":"plugin","installed":true,"stars":-3,"extra":1}})");
  // The first match wins, and its number goes out as text.
  EXPECT_EQ(ha.ws_commands_raw().back(), R"({"id":3,"type":"hacs/repository/info","repository_id":"987"})");
  // An identifier goes to HACS without a list.
  ha.clear_records();
  // A numeric id skips the list, so only the probe and the info request are sent.
  EXPECT_EQ(result_json(call_tool("ha_hacs_repository_info", {{"repository_id", "12345"}}))["repository_id"], "12345");
  // Ids continue at 4 and 5: clear_records empties the records but not the id counter.
  EXPECT_THAT(ha.ws_commands_raw(), ElementsAre(R"({"id":4,"type":"hacs/info"})",
                                                R"({"id":5,"type":"hacs/repository/info","repository_id":"12345"})"));
  // A path HACS does not list.
  EXPECT_EQ(result_text(call_tool("ha_hacs_repository_info", {{"repository_id", "nobody/none"}})),
            R"(error -32603: {"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Repository 'nobody/none' )"
            R"(not found in HACS","suggestion":"Use ha_hacs_search() to find the repository","suggestions":["Use )"
            R"j(ha_hacs_search() to find the repository","Check the repository name is correct (case-insensitive)",)j"
            R"("The repository may need to be added to HACS first"]}})");
}

// How a listed id becomes the text sent to HACS: a number is written out (7, -2), a string is
// kept, a missing id is "", and a null is "null".
TEST_F(Hacs, IdsOfListedRepositories) {
  install(Json::parse(R"([{"full_name":"a/num","id":7},{"full_name":"a/text","id":"x1"},{"full_name":"a/none"},
                          {"full_name":"a/null","id":null},{"full_name":"a/neg","id":-2}])"));
  std::vector<std::string> sent;
  // Records the repository field of each download request.
  ha.on_command("hacs/repository/download", [&](const FakeHa::WsCommand& c) {
    sent.push_back(c.message["repository"].get<std::string>());
    return FakeHa::WsReply::result(nullptr);
  });
  for (const char* path : {"a/num", "a/text", "a/none", "a/null", "a/neg"})
    call_tool("ha_hacs_download", {{"repository_id", path}});
  // One download per path, in call order.
  EXPECT_THAT(sent, ElementsAre("7", "x1", "", "null", "-2"));
}

// "lovelace" is sent to HACS as plugin but echoed back as lovelace, and netdaemon passes through.
// A repository without a slash is refused after the probe and before any add. Adding does not read
// the list, so each call is just the probe plus the add.
TEST_F(Hacs, AddRepository) {
  install(Json::array());
  ha.on_command("hacs/repositories/add", FakeHa::WsReply::result({{"id", 42}, {"ok", true}}));
  // repository_id is taken from the id in HACS's reply.
  EXPECT_EQ(result_text(call_tool("ha_hacs_add_repository", {{"repository", "owner/cards"}, {"category", "lovelace"}})),
            R"j({
  "success": true,
  "added": true,
  "repository": "owner/cards",
  "category": "lovelace",
  "repository_id": 42,
  "message": "Successfully added owner/cards to HACS",
  "data": {
    "id": 42,
    "ok": true
  }
})j");
  call_tool("ha_hacs_add_repository", {{"repository", "owner/daemon"}, {"category", "netdaemon"}});
  // This call's probe is sent (id 5), but no add follows.
  EXPECT_EQ(text(result_json(call_tool("ha_hacs_add_repository", {{"repository", "cards"}, {"category", "theme"}}))),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid repository format. Must )"
            R"j(be 'owner/repo'","suggestion":"Use format: 'owner/repo' (e.g., 'hacs/integration')","suggestions":["Use )j"
            R"j(format: 'owner/repo' (e.g., 'hacs/integration')","Check the repository exists on GitHub"]}})j");
  std::vector<std::string> adds;
  for (const auto& raw : ha.ws_commands_raw())
    if (raw.find("hacs/repositories/add") != std::string::npos) adds.push_back(raw);
  // The adds have ids 2 and 4 because each is preceded by its own probe.
  EXPECT_THAT(adds, ElementsAre(R"({"id":2,"type":"hacs/repositories/add","repository":"owner/cards","category":"plugin"})",
                                R"({"id":4,"type":"hacs/repositories/add","repository":"owner/daemon","category":"netdaemon"})"));
  // HACS refusing: its error, sent once.
  ha.on_command("hacs/repositories/add", FakeHa::WsReply::error("invalid", "Repository already exists"));
  // HACS's refusal is an RPC error carrying its own message.
  EXPECT_EQ(result_text(call_tool("ha_hacs_add_repository", {{"repository", "o/r"}, {"category", "theme"}})),
            "error -32603: WS command 'hacs/repositories/add' failed: {\n  \"code\": \"invalid\",\n"
            "  \"message\": \"Repository already exists\"\n}");
}

// A path is resolved to the listed id, which is sent as text, and the name from the list is used
// in the message. An all-digit id is sent directly; with no version, none is sent, "latest" is
// reported, and the id stands in for the name.
TEST_F(Hacs, Download) {
  install(Json::parse(R"([{"name":"Cards","full_name":"owner/cards","id":987}])"));
  ha.on_command("hacs/repository/download", FakeHa::WsReply::result({{"done", true}}));
  EXPECT_EQ(result_text(call_tool("ha_hacs_download", {{"repository_id", "owner/cards"}, {"version", "2.1.0"}})),
            R"j({
  "success": true,
  "downloaded": true,
  "repository_id": "987",
  "repository": "Cards",
  "version": "2.1.0",
  "message": "Successfully installed Cards version 2.1.0",
  "note": "For integrations, restart Home Assistant to activate. For Lovelace cards, clear browser cache.",
  "data": {
    "done": true
  }
})j");
  // Only digits, so the list is not read.
  const Json latest = result_json(call_tool("ha_hacs_download", {{"repository_id", "555"}}));
  EXPECT_EQ(text(latest["version"]) + " " + text(latest["repository"]) + " " + text(latest["message"]),
            R"("latest" "555" "Successfully installed 555")");
  std::vector<std::string> downloads;
  for (const auto& raw : ha.ws_commands_raw())
    if (raw.find("download") != std::string::npos) downloads.push_back(raw);
  // The first call sent the probe, list and download (ids 1 to 3); the second sent the probe and
  // download (ids 4 and 5).
  EXPECT_THAT(downloads,
              ElementsAre(R"({"id":3,"type":"hacs/repository/download","repository":"987","version":"2.1.0"})",
                          R"({"id":5,"type":"hacs/repository/download","repository":"555"})"));
  // A download that was written and then lost its answer is not sent again.
  ha.on_command("hacs/repository/download", FakeHa::WsReply::drop());
  // The download is dropped after being written: an error is returned.
  EXPECT_THAT(result_text(call_tool("ha_hacs_download", {{"repository_id", "555"}})), ::testing::StartsWith("error -32603"));
  int sent = 0;
  for (const auto& raw : ha.ws_commands_raw()) sent += raw.find("download") != std::string::npos;
  // Three downloads in total, so the dropped one was not sent again.
  EXPECT_EQ(sent, 3);
}

}  // namespace
}  // namespace domobridge::testing
