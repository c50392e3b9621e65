/*
 * These tests check SuitebridgeServer's lazy credential slot, its fixed MCP answers, the JSON and
 * error shapes of tool results, and how requests are routed. The ClientSlot tests build a server
 * from a loader callback or a ready GoogleClient aimed at a FakeGoogle. They then call get_client
 * from one or many threads and count loads, token requests and log lines. The Dispatch tests clear
 * the Google variables, send requests through dispatch_request, and compare the answer text or the
 * error code and message.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "server.hpp"
#include "tools/catalog.hpp"
#include "tools/frame.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/json_text.hpp"
#include "vexa/testing/log_capture.hpp"

using namespace suitebridge;
using suitebridge::google::GoogleClient;
using vexa::testing::LogCapture;
using namespace std::chrono_literals;

namespace {

// Every unauthenticated call must return exactly this refusal; both the slot tests and the
// tools/call test compare against it.
constexpr const char* kNotAuthenticated =
    "Google Workspace not authenticated. Run the OAuth flow first (--auth) or configure credentials in Vexa "
    "Integrations.";

nlohmann::json parse(const std::string& text) { return nlohmann::json::parse(text); }

// Uses a fixed id and secret, and points every endpoint at the fake server so that token renewals
// reach FakeGoogle and can be counted there.
GoogleClient client_at(const vexa::fake::FakeGoogle& google, google::TokenState tokens) {
  google::GoogleClientOptions o;
  o.endpoints = google::GoogleEndpoints::at(google.base_url());
  return GoogleClient("cid", "csecret", std::move(tokens), o);
}

// The loader fails both times, and loads must reach 2, so a failed load is not cached. Its own
// reason never reaches the caller: the answer is always code -32600 with kNotAuthenticated and no
// data.
TEST(ClientSlot, WithoutCredentialsEveryCallIsRefusedAndTriedAgain) {
  LogCapture log;
  std::atomic<int> loads{0};
  SuitebridgeServer server(std::nullopt, [&]() -> vexa::Result<GoogleClient> {
    ++loads;
    return vexa::fail("GOOGLE_WORKSPACE_CLIENT_ID not set");
  });
  for (int i = 0; i < 2; ++i) {
    auto r = server.get_client();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, -32600);
    EXPECT_EQ(r.error().message, kNotAuthenticated);
    // Pinning the length catches any change to the text, including whitespace.
    EXPECT_EQ(r.error().message.size(), 116u);
    EXPECT_TRUE(r.error().data_json.empty());
  }
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(log.text(), "") << "the refusal and its reason are not logged";
}

// Eight threads reach an empty slot while the first load sleeps. All eight must get a client, but
// the loader and its INFO line may each run only once, so later callers must wait for the first
// load instead of starting their own.
TEST(ClientSlot, ConcurrentCallsOnAnEmptySlotLoadOnce) {
  LogCapture log;
  vexa::fake::FakeGoogle google;
  std::atomic<int> loads{0};
  SuitebridgeServer server(std::nullopt, [&]() -> vexa::Result<GoogleClient> {
    ++loads;
    std::this_thread::sleep_for(100ms);  // keeps the slot empty while the others arrive
    return client_at(google, {"tok", "r", google::Clock::now() + 1h});
  });
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { ok += server.get_client().has_value(); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 8);
  EXPECT_EQ(loads, 1);
  // The full log is printed on failure to show which lines were written.
  EXPECT_EQ(log.count("INFO suitebridge::server: Lazy-loaded Google credentials"), 1) << log.text();
}

TEST(ClientSlot, CopiesShareOneTokenAndOneRenewal) {
  // Tool calls arriving together with a token about to run out cause exactly one token request.
  vexa::fake::FakeGoogle google;
  // The slow token endpoint keeps the one renewal in flight while the other threads arrive with
  // the same near-expiry token. Each thread must wait for it and read the same new token.
  google.set_token_delay(200ms);
  SuitebridgeServer server(client_at(google, {"old", "r", google::Clock::now() + 30s}));
  std::vector<std::thread> threads;
  std::vector<std::string> seen(6);
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      auto client = server.get_client();
      ASSERT_TRUE(client.has_value());
      auto header = client->auth_header();
      ASSERT_TRUE(header.has_value());
      // This is the value of the first header pair, which must be the fake's first issued access
      // token.
      seen[i] = header->front().second;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(google.token_requests(), 1u);
  for (const auto& s : seen) EXPECT_EQ(s, "Bearer fake-access-1");
  // A later call uses the renewed token without renewing again.
  auto later = server.get_client();
  ASSERT_TRUE(later->auth_header().has_value());
  EXPECT_EQ(google.token_requests(), 1u);
}

TEST(ServerInfo, InitializeAnswer) {
  // The initialize answer must have exactly four keys, so an extra field would fail the size check
  // at the end.
  auto info = parse(SuitebridgeServer::server_info());
  EXPECT_EQ(info["protocolVersion"], "2024-11-05");
  EXPECT_EQ(info["capabilities"].dump(), R"({"tools":{}})");
  EXPECT_EQ(info["serverInfo"].dump(), R"({"name":"suitebridge","version":"0.1.0"})");
  EXPECT_EQ(info["instructions"],
            "Suitebridge Server \u2014 111 tools across 12 Google services.\n\n"
            "Services: Docs, Gmail, Drive, Calendar, Sheets, Slides, Forms, Chat, Tasks, Contacts, Apps Script, Custom "
            "Search.\n\n"
            "All tools require Google OAuth authentication. If you get auth errors, the user needs to run the OAuth flow "
            "first.");
  EXPECT_EQ(info.size(), 4u);
}

// Objects are printed with two-space indent and sorted keys, so "a" comes before "b" even though
// it was inserted second. A float keeps ".0" and strings are escaped. Every answer must have only
// content and isError, with one content item holding only type and text.
TEST(JsonResult, PrettyTextInOneItem) {
  const std::pair<nlohmann::json, std::string> cases[] = {
      {5, "5"},
      {nlohmann::json::object(), "{}"},
      {nlohmann::json::array(), "[]"},
      {{{"b", 1}, {"a", {true}}}, "{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}"},
      {"say \"hi\"\nbye", "\"say \\\"hi\\\"\\nbye\""},
      {{{"x", 10.0}, {"\xC3\xA9", nullptr}}, "{\n  \"x\": 10.0,\n  \"\xC3\xA9\": null\n}"},
  };
  for (const auto& [value, text] : cases) {
    auto result = json_result(value);
    ASSERT_TRUE(result.has_value());
    auto r = parse(*result);
    ASSERT_EQ(r.size(), 2u) << *result;
    EXPECT_EQ(r["isError"], false);
    ASSERT_EQ(r["content"].size(), 1u);
    EXPECT_EQ(r["content"][0].size(), 2u);
    EXPECT_EQ(r["content"][0]["type"], "text");
    EXPECT_EQ(r["content"][0]["text"], text);
  }
}

// Only the outermost context message survives; the inner "connection refused" is dropped and the
// code is -32603.
TEST(ToolError, OutermostMessageOnly) {
  vexa::Error inner("connection refused");
  auto e = tool_error(inner.context("Failed to get document"));
  EXPECT_EQ(e.error().code, -32603);
  EXPECT_EQ(e.error().message, "Failed to get document");
  EXPECT_TRUE(e.error().data_json.empty());
}

// How the frame turns a body's outcome into the call's answer.
TEST(ToolFrame, AnswersMadeOfBodyOutcomes) {
  const nlohmann::json value = {{"b", 1}, {"a", "x"}};
  // A JSON body gives the same answer text as json_result on that value.
  EXPECT_EQ(tools::tool_answer(vexa::Result<nlohmann::json>(value)).value(), json_result(value).value());

  // A TextAnswer is sent as its raw text, not JSON-quoted, so the markdown and quotes pass through
  // unchanged.
  auto text = tools::tool_answer(vexa::Result<tools::TextAnswer>(tools::TextAnswer{"# Title\n\"quoted\" {}"}));
  ASSERT_TRUE(text.has_value());
  auto r = parse(*text);
  EXPECT_EQ(r.dump(), R"({"content":[{"text":"# Title\n\"quoted\" {}","type":"text"}],"isError":false})");

  const vexa::Error failure = vexa::Error("connection refused").context("Failed to get document content");
  // Failures of both body kinds map the same way as tool_error: -32603, outermost message only.
  for (const auto& outcome : {tools::tool_answer(vexa::Result<nlohmann::json>(std::unexpected(failure))),
                              tools::tool_answer(vexa::Result<tools::TextAnswer>(std::unexpected(failure)))}) {
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code, -32603);
    EXPECT_EQ(outcome.error().message, "Failed to get document content");
    EXPECT_TRUE(outcome.error().data_json.empty());
  }
}

TEST(ToolFrame, DebugFormsAndSummaries) {
  // An empty optional renders as None. A present string is wrapped in Some with quotes, and its
  // quotes, backslashes and newlines are escaped.
  EXPECT_EQ(tools::debug_optional(std::nullopt), "None");
  EXPECT_EQ(tools::debug_optional("a \"b\"\\\n"), R"(Some("a \"b\"\\\n"))");
  // with_summary replaces an existing "summary" key on an object and returns arrays and strings
  // unchanged.
  EXPECT_EQ(tools::with_summary({{"summary", "old"}, {"x", 1}}, "new").dump(), R"({"summary":"new","x":1})");
  EXPECT_EQ(tools::with_summary(nlohmann::json::array({1}), "s").dump(), "[1]");
  EXPECT_EQ(tools::with_summary("text", "s").dump(), R"("text")");
}

class Dispatch : public ::testing::Test {
 protected:
  // These are cleared before each test body runs, so a credential load triggered by a tool call
  // finds nothing and the call is refused with -32600.
  void SetUp() override {
    for (const char* n : {"GOOGLE_WORKSPACE_CLIENT_ID", "GOOGLE_WORKSPACE_CLIENT_SECRET",
                          "GOOGLE_WORKSPACE_ACCESS_TOKEN", "GOOGLE_WORKSPACE_REFRESH_TOKEN"}) {
      ::unsetenv(n);
    }
  }
  // Wraps the params text in a request with id "1" and an empty context. The default "null" stands
  // for absent params.
  vexa::mcp::Outcome call(std::string_view method, const std::string& params = "null") {
    vexa::mcp::Request request;
    request.method = std::string(method);
    request.id_json = "1";
    request.params = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::parse(params));
    return server.dispatch_request(std::move(request), vexa::mcp::RequestContext{});
  }
  SuitebridgeServer server;
};

TEST_F(Dispatch, FixedAnswers) {
  const std::pair<const char*, const char*> answers[] = {
      {"ping", "{}"},
      {"completion/complete", R"({"completion":{"values":[]}})"},
      {"prompts/list", R"({"prompts":[]})"},
      {"resources/list", R"({"resources":[]})"},
      {"resources/templates/list", R"({"resourceTemplates":[]})"},
  };
  for (const auto& [method, text] : answers) {
    auto r = call(method, "{}");
    ASSERT_TRUE(r.has_value()) << method;
    EXPECT_EQ(*r, text);
  }
  // initialize ignores the client's protocol version and returns the fixed server_info, and
  // tools/list ignores the cursor and returns the whole catalogue.
  EXPECT_EQ(*call("initialize", R"({"protocolVersion":"2099-01-01"})"), SuitebridgeServer::server_info());
  EXPECT_EQ(*call("tools/list", R"({"cursor":"x"})"), server.tool_catalog().list_result_json());
  // Unsupported methods fail with -32601 and the method name as message. "tools/List" is among
  // them, so method matching is case sensitive.
  for (const char* method : {"prompts/get", "resources/read", "resources/subscribe", "resources/unsubscribe",
                             "logging/setLevel", "tools/List", "sampling/createMessage"}) {
    auto r = call(method, "{}");
    ASSERT_FALSE(r.has_value()) << method;
    EXPECT_EQ(r.error().code, -32601);
    EXPECT_EQ(r.error().message, method);
  }
}

TEST_F(Dispatch, ToolCallsReachTheCatalogue) {
  // Tool names are matched exactly, so a wrong capital letter gives -32602 "tool not found".
  auto missing = call("tools/call", R"({"name":"Drive_search","arguments":{}})");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, -32602);
  EXPECT_EQ(missing.error().message, "tool not found");

  // Without credentials a tool that needs Google answers -32600 once its arguments bind.
  auto refused = call("tools/call", R"({"name":"drive_search","arguments":{"query":"x"}})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, -32600);
  EXPECT_EQ(refused.error().message, kNotAuthenticated);
  // Arguments that do not bind are refused before that.
  auto unbound = call("tools/call", R"({"name":"drive_search"})");
  ASSERT_FALSE(unbound.has_value());
  EXPECT_EQ(unbound.error().code, -32602);
}

TEST_F(Dispatch, MalformedToolCallParams) {
  // Each case names the first problem found: params not an object, name missing or not a string,
  // or arguments not an object. All are answered with -32602.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "invalid type: null, expected a map"},
      {R"({"arguments":{}})", "missing field `name`"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"x","arguments":[1]})", "invalid type: sequence, expected a map"},
      {R"({"name":"x","arguments":"a"})", R"(invalid type: string "a", expected a map)"},
  };
  for (const auto& [params, message] : cases) {
    auto r = call("tools/call", params);
    ASSERT_FALSE(r.has_value()) << params;
    EXPECT_EQ(r.error().code, -32602);
    EXPECT_EQ(r.error().message, message);
  }
}

}  // namespace
