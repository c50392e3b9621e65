// The Custom Search tools and their settings against the fake Google, the key kept out of every log
// line, error and answer, and both tools through the real program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "search/config.hpp"
#include "server.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "suitebridge/testing/served.hpp"
#include "tools/catalog.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/search.hpp"

namespace suitebridge::search {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
using vexa::fake::search::kSearchPath;

// Runs the two Custom Search tools against a fake Google that records every request. The tests
// check the settings read from the environment, how results are paged, the shape of each answer,
// and that the API key appears only as the key pair of a request. The Search fixture clears the
// seven search variables before and after each test, because setenv changes the process
// environment that every test shares. configure sets the key and engine id that most tests need.
// The last test starts the program with its own environment and reads its debug log.
constexpr const char* kKey = "AIzaSy-test-key-0123456789";

// Every test starts and ends with none of the search variables set.
class Search : public ::testing::Test {
 protected:
  // Both the CSE and PSE names of the key and the engine id are listed, so a variable set under
  // either name cannot leak into the next test.
  static constexpr const char* kNames[] = {"GOOGLE_CSE_API_KEY",  "GOOGLE_PSE_API_KEY",  "GOOGLE_CSE_ID",
                                           "GOOGLE_PSE_ENGINE_ID", "GOOGLE_CSE_SITE",    "GOOGLE_CSE_FILETYPE",
                                           "GOOGLE_CSE_LANGUAGE"};
  void SetUp() override {
    for (const char* name : kNames) ::unsetenv(name);
  }
  void TearDown() override { SetUp(); }
  static void configure() {
    ::setenv("GOOGLE_CSE_API_KEY", kKey, 1);
    ::setenv("GOOGLE_CSE_ID", "cx-1", 1);
  }
};

// A missing key is reported before a missing engine, so with only the engine id set the error
// still names the key. The PSE variables stand in when the CSE ones are unset, yet both messages
// name only the CSE variables.
TEST_F(Search, SettingsFromTheEnvironment) {
  const std::string no_key = "GOOGLE_CSE_API_KEY environment variable not set. Set it to your Google Custom Search API key.";
  const std::string no_engine = "GOOGLE_CSE_ID environment variable not set. Set it to your Programmable Search Engine ID.";
  EXPECT_EQ(SearchConfig::from_env().error().message, no_key);
  ::setenv("GOOGLE_CSE_ID", "cx", 1);
  EXPECT_EQ(SearchConfig::from_env().error().message, no_key);
  ::setenv("GOOGLE_PSE_API_KEY", "pse-key", 1);
  ::unsetenv("GOOGLE_CSE_ID");
  EXPECT_EQ(SearchConfig::from_env().error().message, no_engine);
  ::setenv("GOOGLE_PSE_ENGINE_ID", "pse-engine", 1);
  auto pse = SearchConfig::from_env();
  ASSERT_TRUE(pse.has_value());
  EXPECT_EQ(pse->api_key, "pse-key");
  EXPECT_EQ(pse->engine_id, "pse-engine");
  // The first of each pair wins; an empty value counts as set, one that is not UTF-8 does not.
  ::setenv("GOOGLE_CSE_API_KEY", "", 1);
  ::setenv("GOOGLE_CSE_ID", "\xff", 1);
  auto cse = SearchConfig::from_env();
  EXPECT_EQ(cse->api_key, "");
  EXPECT_EQ(cse->engine_id, "pse-engine");
}

// Each item keeps all its own members, "kind" and a numeric title included. searchInformation
// keeps only totalResults and searchTime. The summary quotes the query as given and numbers the
// items. A title that is missing, empty or not a string becomes "(no title)". URL and snippet
// lines appear only when non-empty, and a newline in a snippet becomes a space.
TEST_F(Search, ResultsWithTheirSummary) {
  configure();
  GoogleFixture f;
  f.google.on("GET", kSearchPath, Reply::json(200, R"({
      "searchInformation":{"totalResults":"1200","searchTime":0.31,"formattedTotalResults":"1,200"},
      "items":[{"title":"Apps Script","link":"https://developers.google.com/apps-script","snippet":"Build\nfaster"},
               {"link":"","snippet":""},
               {"title":5,"kind":"customsearch#result"}]})"));
  auto answer = f.call("search_custom", {{"query", "apps 'script'"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "items": [
    {
      "link": "https://developers.google.com/apps-script",
      "snippet": "Build\nfaster",
      "title": "Apps Script"
    },
    {
      "link": "",
      "snippet": ""
    },
    {
      "kind": "customsearch#result",
      "title": 5
    }
  ],
  "resultCount": 3,
  "searchInformation": {
    "searchTime": 0.31,
    "totalResults": "1200"
  },
  "summary": "Search results for 'apps 'script'' (3 results):\n\n1. Apps Script\n   URL: https://developers.google.com/apps-script\n   Build faster\n\n2. (no title)\n\n3. (no title)"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);  // no nextPage: one request
  EXPECT_EQ(f.google.requests()[0].target,
            std::string(kSearchPath) + "?key=" + kKey + "&cx=cx-1&q=apps+%27script%27&num=10&start=1");
}

// A page asks for at most 10 results, and starts run 1, 11, 21 up to 91, so at most 100 results
// are kept: 500 gives ten full pages. The last page asks only for what is left, so 25 gives 10, 10
// and then 5 at start 21. With 12 results the second page names no next page and paging stops. A
// max_results of 0 sends nothing. serve_results titles its items "Result N", so the last title
// shows how many were kept.
TEST_F(Search, PagesFromStartOneToNinetyOne) {
  configure();
  struct Case {
    json max_results;
    int total;
    std::vector<std::string> pages;  // "num/start" of each request
    std::size_t kept;
  };
  const Case cases[] = {
      {25, 1000, {"10/1", "10/11", "5/21"}, 25},
      {500, 1000, {"10/1", "10/11", "10/21", "10/31", "10/41", "10/51", "10/61", "10/71", "10/81", "10/91"}, 100},
      {25, 12, {"10/1", "10/11"}, 12},  // the second page names no next page
      {3, 1000, {"3/1"}, 3},
      {0, 1000, {}, 0},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    vexa::fake::search::serve_results(f.google, c.total);
    auto answer = f.call("search_custom", {{"query", "q"}, {"max_results", c.max_results}});
    ASSERT_TRUE(answer.ok) << answer;
    std::vector<std::string> pages;
    for (const auto& request : f.google.requests()) {
      std::string num, start;
      for (const auto& [name, value] : request.query_pairs()) {
        if (name == "num") num = value;
        if (name == "start") start = value;
      }
      pages.push_back(num + "/" + start);
    }
    EXPECT_EQ(pages, c.pages) << c.max_results;
    const json result = answer.json();
    EXPECT_EQ(result["resultCount"], c.kept);
    EXPECT_EQ(result["items"].size(), c.kept);
    if (c.kept > 0) {
      EXPECT_EQ(result["items"].back()["title"], "Result " + std::to_string(c.kept));
    }
  }
  GoogleFixture f;
  // Even with no request the answer has its full shape, with "0" results and a time of 0.0.
  EXPECT_EQ(f.call("search_custom", {{"query", "q"}, {"max_results", 0}}).text, R"json({
  "items": [],
  "resultCount": 0,
  "searchInformation": {
    "searchTime": 0.0,
    "totalResults": "0"
  },
  "summary": "Search results for 'q' (0 results):"
})json");
}

// No reply here holds items or names a next page, so each call sends one request although 30
// results would need three pages. In the second reply both totals have the wrong type and both
// take the defaults. A reply that is not an object gives the same defaults.
TEST_F(Search, RepliesThatEndTheSearch) {
  configure();
  const std::pair<const char*, const char*> cases[] = {
      // A first reply without items: its totals still count.
      {R"({"searchInformation":{"totalResults":"0","searchTime":0.1}})", R"({"searchTime":0.1,"totalResults":"0"})"},
      {R"({"searchInformation":{"totalResults":7,"searchTime":"0.1"},"items":[]})", R"({"searchTime":0.0,"totalResults":"0"})"},
      {"[]", R"({"searchTime":0.0,"totalResults":"0"})"},
  };
  for (const auto& [reply, information] : cases) {
    GoogleFixture f;
    f.google.on("GET", kSearchPath, Reply::json(200, reply));
    auto answer = f.call("search_custom", {{"query", "q"}, {"max_results", 30}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json()["searchInformation"], json::parse(information)) << reply;
    EXPECT_EQ(answer.json()["resultCount"], 0);
    EXPECT_EQ(f.google.requests().size(), 1u);
  }
  // A later page that fails fails the call.
  GoogleFixture f;
  // This first page names a next page, so a second request goes out. Its 429 becomes the call's
  // error, built from the status and the error's message member.
  f.google.enqueue("GET", kSearchPath, Reply::json(200, R"({"items":[{}],"queries":{"nextPage":[{}]}})"));
  f.google.enqueue("GET", kSearchPath, Reply::json(429, R"({"error":{"code":429,"message":"Quota exceeded."}})"));
  auto failed = f.call("search_custom", {{"query", "q"}, {"max_results", 30}});
  EXPECT_EQ(failed.code, -32603) << failed;
  EXPECT_EQ(failed.message, "Google API error (429): Quota exceeded.");
}

// GOOGLE_CSE_SITE set but empty still adds siteSearch with an empty value and siteSearchFilter=i,
// so being set is what counts. fileType and lr follow, in that order.
TEST_F(Search, RestrictionsFromTheEnvironment) {
  configure();
  GoogleFixture f;
  vexa::fake::search::serve_results(f.google, 1);
  ::setenv("GOOGLE_CSE_SITE", "", 1);
  ::setenv("GOOGLE_CSE_FILETYPE", "pdf", 1);
  ::setenv("GOOGLE_CSE_LANGUAGE", "lang_de", 1);
  ASSERT_TRUE(f.call("search_custom", {{"query", "q"}}).ok);
  EXPECT_EQ(f.google.requests()[0].query,
            std::string("key=") + kKey + "&cx=cx-1&q=q&num=10&start=1&siteSearch=&siteSearchFilter=i&fileType=pdf&lr=lang_de");
  // The engine information reads none of them.
  auto info = f.call("search_get_engine_info", json::object());
  ASSERT_TRUE(info.ok) << info;
  EXPECT_EQ(info.text, R"json({
  "context": {
    "title": "Fake engine"
  },
  "searchInformation": {
    "searchTime": 0.25,
    "totalResults": "1"
  },
  "summary": "Search engine: Fake engine"
})json");
  // Engine info always asks for the fixed query "test" with num=1.
  EXPECT_EQ(f.google.requests()[1].query, std::string("key=") + kKey + "&cx=cx-1&q=test&num=1");

  f.google.on("GET", kSearchPath, Reply::json(200, R"({"items":[]})"));
  // A reply with no context and no search information gives null for both, and "Unknown" as the
  // name.
  EXPECT_EQ(f.call("search_get_engine_info", json::object()).json(),
            json::parse(R"({"context":null,"searchInformation":null,"summary":"Search engine: Unknown"})"));
}

// The settings are checked before any request. The first call lacks the key; the second has the
// PSE key but no engine id.
TEST_F(Search, SettingsAndCredentialsAreNeededFirst) {
  GoogleFixture f;
  EXPECT_EQ(f.call("search_custom", {{"query", "q"}}).message,
            "GOOGLE_CSE_API_KEY environment variable not set. Set it to your Google Custom Search API key.");
  ::setenv("GOOGLE_PSE_API_KEY", kKey, 1);
  EXPECT_EQ(f.call("search_get_engine_info", json::object()).message,
            "GOOGLE_CSE_ID environment variable not set. Set it to your Programmable Search Engine ID.");
  EXPECT_TRUE(f.google.requests().empty());

  // Without Google credentials the settings are never reached.
  configure();
  // The client factory here always fails. Calling each tool's route from the catalog directly then
  // stops at the credentials with code -32600, although the search settings are now set.
  SuitebridgeServer server(std::nullopt, [] { return vexa::Result<google::GoogleClient>(vexa::fail("none")); });
  for (const char* tool : {"search_custom", "search_get_engine_info"}) {
    const json arguments = {{"query", "q"}};
    const auto outcome = (*tools::tool_catalog().find(tool)->route)(server, &arguments);
    ASSERT_FALSE(outcome.has_value()) << tool;
    EXPECT_EQ(outcome.error().code, -32600) << tool;
  }
}

// The key is sent as the pair `key` on every page, and nothing else shows it: the debug log writes it
// redacted, and an error whose text echoes the request has it replaced, on the first page or a later
// one, whether the body is JSON or not.
TEST(SearchKey, ReachesNoLogLineErrorOrAnswer) {
  vexa::fake::FakeGoogle google;
  // Makes a handler that answers with the given status and echoes the whole request target, key
  // included, either in a JSON error message or in an HTML page. So the key would show in the
  // error text if it were not replaced.
  auto echo = [](int status, bool as_json) {
    return [status, as_json](const vexa::fake::RecordedRequest& request) {
      if (as_json) {
        return Reply::json(status, json{{"error", {{"code", status}, {"message", "Bad request " + request.target}}}}.dump());
      }
      return Reply::text(status, "<html>upstream failed for " + request.target + "</html>", "text/html");
    };
  };
  suitebridge::testing::ServedSuitebridge served(
      google, {{"SUITEBRIDGE_LOG", "debug"}, {"GOOGLE_CSE_API_KEY", kKey}, {"GOOGLE_CSE_ID", "cx-1"}});

  google.on("GET", kSearchPath, echo(502, false));
  auto first = served.call("search_custom", {{"query", "q"}});
  EXPECT_EQ(first.code, -32603) << first;
  // A non-JSON error is passed through with the status's reason phrase added and the key replaced
  // by "[redacted]".
  EXPECT_EQ(first.message, std::string("Google API error (502 Bad Gateway): <html>upstream failed for ") + kSearchPath +
                               "?key=[redacted]&cx=cx-1&q=q&num=10&start=1</html>");

  // The queued page answers the first request and names a next page. The request at start 11 then
  // meets the JSON 400 handler, which shows the replacement on a later page.
  google.enqueue("GET", kSearchPath, Reply::json(200, R"({"items":[{"title":"a"}],"queries":{"nextPage":[{}]}})"));
  google.on("GET", kSearchPath, echo(400, true));
  auto later = served.call("search_custom", {{"query", "q"}, {"max_results", 20}});
  EXPECT_EQ(later.message, std::string("Google API error (400): Bad request ") + kSearchPath +
                               "?key=[redacted]&cx=cx-1&q=q&num=10&start=11");
  auto info = served.call("search_get_engine_info", json::object());
  // Engine info hits the same 400 handler and fails with the internal error code.
  EXPECT_EQ(info.code, -32603) << info;

  google.on("GET", kSearchPath, Reply::json(200, R"({"items":[{"title":"a"}]})"));
  auto found = served.call("search_custom", {{"query", "q"}});
  ASSERT_TRUE(found.ok) << found;

  const auto requests = google.requests();
  // Five requests: one for the failed first search, two for the paged search, one for engine info
  // and one for the last search. In each, the key is the first query pair and holds the real key.
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& request : requests) EXPECT_EQ(request.query_pairs().at(0).second, kKey);
  for (const std::string& text : {first.message, later.message, info.message, found.result}) {
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
  }
  const std::string log = served.log();
  // The debug log writes the request's query pairs with the key's value replaced.
  EXPECT_NE(log.find("GET " + google.base_url() + kSearchPath + " params=[(\"key\", \"[redacted]\"), (\"cx\", \"cx-1\")"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(kKey), std::string::npos) << log;
}

}  // namespace
}  // namespace suitebridge::search
