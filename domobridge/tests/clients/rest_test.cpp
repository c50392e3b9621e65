/*
 * Tests RestClient against an in-process fake Home Assistant server. The tests check how each HTTP
 * answer becomes a JSON result or an error, how paths, query strings, tokens and bodies are
 * written, and when a failed request is tried again. Each test builds its own FakeHa, routes
 * replies by method and path, calls the client, then inspects the requests the fake recorded. The
 * Client helper gives the client a FakeClock through RestOptions, so waits between attempts are
 * recorded and the exact back-off can be asserted without sleeping. Cancellation is driven from a
 * second thread that sets a shared atomic flag once the fake has seen a request.
 */
#include "client/rest.hpp"
#include "support/fake_clock.hpp"

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"
#include "vexa/testing/log_capture.hpp"
#include "vexa/testing/ports.hpp"

namespace domobridge {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using vexa::testing::FakeHa;

// A client whose waits between attempts are recorded by a fake clock instead of slept.
struct Client {
  // Declared before rest, so it already exists when rest's initializer calls options(). The client
  // then sleeps on the same clock that waits() reads.
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  RestClient rest;
  // retries counts the attempts after the first: 3 gives four attempts in the tests below. limit,
  // when set, becomes the per-request time-out.
  Client(std::string url, std::string token, std::uint32_t retries,
         std::optional<std::chrono::milliseconds> limit = std::nullopt)
      : rest(std::move(url), std::move(token), 5, std::make_shared<vexa::http::Client>(), retries, options(limit)) {}
  RestOptions options(std::optional<std::chrono::milliseconds> limit) {
    RestOptions o;
    o.clock = clock;
    o.request_timeout = limit;
    return o;
  }
  // Every wait the client asked for, in order. Empty means no second attempt was made.
  std::vector<std::chrono::milliseconds> waits() const { return clock->sleeps(); }
};

enum class Call { Get, Post, Delete, GetState, ServiceWithResponse };

// One row of AnswersByStatus. If value is set, the call must succeed with that compact JSON. If
// value is empty, the call must fail. An empty error skips the message check, while status is
// always compared.
struct StatusCase {
  const char* name;
  Call call;
  FakeHa::HttpReply reply;
  std::optional<std::string> value;  // the result as compact JSON, or
  std::string error;                 // the error message
  int status = 0;                    // the error's HTTP status
};

TEST(RestClient, AnswersByStatus) {
  const std::string not_found = R"({"message":"Entity not found."})";
  const std::string auth = "Authentication failed (401) — check your access token";
  // An empty 200 body fails a GET but reads as {} for POST and DELETE. A 401 carries a fixed
  // authentication message, except through call_service_with_response, which reports it as a plain
  // status. Other error bodies are quoted verbatim, whitespace and newline included.
  std::vector<StatusCase> cases = {
      {"get json", Call::Get, FakeHa::HttpReply::text(R"({"b":1,"a":[true,null]})", 200), R"({"b":1,"a":[true,null]})", "", 0},
      {"get empty body fails", Call::Get, FakeHa::HttpReply::empty(200), std::nullopt, "", 0},
      {"post empty body", Call::Post, FakeHa::HttpReply::empty(200), "{}", "", 0},
      {"delete 204", Call::Delete, FakeHa::HttpReply::empty(204), "{}", "", 0},
      {"post json", Call::Post, FakeHa::HttpReply::text("[1,2]", 201), "[1,2]", "", 0},
      {"post plain word fails", Call::Post, FakeHa::HttpReply::text("hello", 200), std::nullopt, "", 0},
      {"get 401", Call::Get, FakeHa::HttpReply::text("nope", 401), std::nullopt, auth, 401},
      {"post 401", Call::Post, FakeHa::HttpReply::text("nope", 401), std::nullopt, auth, 401},
      {"delete 401", Call::Delete, FakeHa::HttpReply::text("nope", 401), std::nullopt, auth, 401},
      {"get 500 keeps body untrimmed", Call::Get, FakeHa::HttpReply::text(" boom \n", 500), std::nullopt,
       "HTTP 500 from GET /api/x:  boom \n", 500},
      {"post 400", Call::Post, FakeHa::HttpReply::text("bad", 400), std::nullopt, "HTTP 400 from POST /api/x: bad", 400},
      {"delete 404", Call::Delete, FakeHa::HttpReply::text("gone", 404), std::nullopt, "HTTP 404 from DELETE /api/x: gone", 404},
      {"state 404 with body", Call::GetState, FakeHa::HttpReply::text(not_found, 404), std::nullopt,
       "HTTP 404 from GET /api/states/light.kitchen: " + not_found, 404},
      {"service response 401 is a plain status", Call::ServiceWithResponse, FakeHa::HttpReply::text("no", 401),
       std::nullopt, "HTTP 401 from POST /api/services/light/turn_on: no", 401},
      {"service response json", Call::ServiceWithResponse, FakeHa::HttpReply::text(R"({"r":1})", 200), R"({"r":1})",
       "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHa ha;
    // Every route gets the same reply, so whichever call the case makes meets it.
    ha.on("GET", "/api/x", c.reply);
    ha.on("POST", "/api/x", c.reply);
    ha.on("DELETE", "/api/x", c.reply);
    ha.on("GET", "/api/states/light.kitchen", c.reply);
    ha.on("POST", "/api/services/light/turn_on", c.reply);
    // Two retries are allowed, so any wrongful retry would show up as extra requests and recorded
    // waits.
    Client client(ha.url(), ha.token(), 2);
    vexa::Result<json> r;
    switch (c.call) {
      case Call::Get: r = client.rest.get("/api/x"); break;
      case Call::Post: r = client.rest.post("/api/x", json::object()); break;
      case Call::Delete: r = client.rest.delete_("/api/x"); break;
      case Call::GetState: r = client.rest.get_state("light.kitchen"); break;
      case Call::ServiceWithResponse:
        r = client.rest.call_service_with_response("light", "turn_on", json::object());
        break;
    }
    if (c.value) {
      ASSERT_TRUE(r) << r.error().message;
      // Compared as dumped text, so member order must survive: b stays before a because json is
      // the ordered variant.
      EXPECT_EQ(vexa::json::dump(*r), *c.value);
    } else {
      ASSERT_FALSE(r);
      if (!c.error.empty()) {
        EXPECT_EQ(r.error().message, c.error);
      }
      EXPECT_EQ(r.error().http_status, c.status);
    }
    // An answer with a status is final: never a second attempt.
    EXPECT_EQ(ha.requests().size(), 1u);
    EXPECT_TRUE(client.waits().empty());
  }
}

// Checks the wire form of four calls: the bearer token and JSON content type on a body, a float
// kept as 1.5, no Content-Type on a bodyless GET, the body start_config_flow builds, and the
// return_response query flag.
TEST(RestClient, SendsTokenBodyAndQueryAsHomeAssistantExpects) {
  FakeHa ha;
  ha.on("GET", "/api/logbook", FakeHa::HttpReply::json(json::array()));
  ha.on("POST", "/api/config/config_entries/flow", FakeHa::HttpReply::json({{"flow_id", "f1"}}));
  Client client(ha.url(), ha.token(), 0);
  json data = json::parse(R"({"entity_id":"light.kitchen","brightness":1.5})");
  ASSERT_TRUE(client.rest.call_service("light", "turn_on", data));
  ASSERT_TRUE(client.rest.get("/api/logbook", {{"entity", "light.kitchen"}, {"end_time", "2024-01-01 10:00"}}));
  ASSERT_TRUE(client.rest.start_config_flow("hue", json::parse(R"({"source":"user"})")));
  ASSERT_TRUE(client.rest.call_service_with_response("script", "run", json::object()));

  auto reqs = ha.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/services/light/turn_on");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer test-token");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].body, R"({"entity_id":"light.kitchen","brightness":1.5})");
  // Query values are form-encoded: the space becomes + and the colon %3A. Pairs keep the order
  // they were given in.
  EXPECT_EQ(reqs[1].target, "/api/logbook?entity=light.kitchen&end_time=2024-01-01+10%3A00");
  EXPECT_EQ(reqs[1].body, "");
  EXPECT_FALSE(reqs[1].header("Content-Type"));
  // start_config_flow puts the handler first, turns advanced options on and nests the caller's
  // data under context.
  EXPECT_EQ(reqs[2].body, R"({"handler":"hue","show_advanced_options":true,"context":{"source":"user"}})");
  EXPECT_EQ(reqs[3].target, "/api/services/script/run?return_response=true");
}

TEST(RestClient, CallerValuesStayInsideOnePathSegment) {
  FakeHa ha;
  Client client(ha.url(), ha.token(), 0);
  // A slash inside a value is percent-encoded, so it cannot leave its segment. A whole segment of
  // .. or an empty segment is refused before any request is sent.
  EXPECT_FALSE(client.rest.get_state("light.kitchen/../../config"));
  ASSERT_FALSE(client.rest.get_automation_config(".."));
  EXPECT_FALSE(client.rest.call_service("light", "", json::object()));
  auto reqs = ha.requests();
  ASSERT_EQ(reqs.size(), 1u);  // the refused ".." and empty segments never left the client
  EXPECT_EQ(reqs[0].target, "/api/states/light.kitchen%2F..%2F..%2Fconfig");

  // rest_path also encodes space, ? and #, which would otherwise end the path or start a query or
  // fragment.
  auto p = rest_path("/api/config/automation/config", {"a b?c#d"});
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, "/api/config/automation/config/a%20b%3Fc%23d");
  EXPECT_EQ(*rest_path("/api/services", {"light", "turn_on"}), "/api/services/light/turn_on");
}

TEST(RestClient, GetStatesIsAlwaysAnArray) {
  FakeHa ha;
  Client client(ha.url(), ha.token(), 0);
  // An object where a list is expected yields an empty array, not an error.
  ha.on("GET", "/api/states", FakeHa::HttpReply::json({{"not", "a list"}}));
  auto r = client.rest.get_states();
  ASSERT_TRUE(r);
  EXPECT_EQ(vexa::json::dump(*r), "[]");
}

TEST(RestClient, AnAnswerOverTheSizeLimitIsNotFetchedAgain) {
  FakeHa ha;
  ha.on("GET", "/api/states", FakeHa::HttpReply::json(json::array({std::string(4096, 'x')})));
  auto clock = std::make_shared<testing::FakeClock>();
  RestOptions options;
  options.clock = clock;
  vexa::http::ClientOptions small;
  // The fake's answer holds a 4096-character string, well over this limit, so the read fails as
  // TooLarge. With 3 retries allowed, the single request and empty waits show that this kind is
  // not retried.
  small.default_body_limit = 1024;
  RestClient rest(ha.url(), ha.token(), 5, std::make_shared<vexa::http::Client>(small), 3, options);
  auto r = rest.get_states();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, vexa::ErrorKind::TooLarge);
  EXPECT_EQ(ha.requests("GET", "/api/states").size(), 1u);
  EXPECT_TRUE(clock->sleeps().empty());
}

// The kind of a failed outcome; Other for a success.
template <class T>
vexa::ErrorKind kind_of(const vexa::Result<T>& r) {
  // A success maps to Other, so it can never match the Cancelled or Timeout kinds the tests
  // expect.
  return r ? vexa::ErrorKind::Other : r.error().kind;
}

TEST(RestClient, ACancelledCallStopsWaitingAndIsNeverTriedAgain) {
  struct Case {
    const char* name;
    std::function<vexa::ErrorKind(const RestClient&)> call;
  };
  const std::vector<Case> cases = {
      {"get", [](const RestClient& r) { return kind_of(r.get("/api/config")); }},
      {"post", [](const RestClient& r) { return kind_of(r.post("/api/x", json::object())); }},
      {"delete", [](const RestClient& r) { return kind_of(r.delete_("/api/x")); }},
      {"raw get", [](const RestClient& r) { return kind_of(r.get_raw("/api/camera_proxy/camera.door")); }},
      {"service with response",
       [](const RestClient& r) { return kind_of(r.call_service_with_response("light", "turn_on", json::object())); }},
      {"streamed text", [](const RestClient& r) { return kind_of(r.get_text_streamed("/api/error_log", [](auto) {})); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHa ha;
    // Every route hangs, so a call can only return early if it is cancelled.
    for (const char* method : {"GET", "POST", "DELETE"})
      ha.on_prefix(method, "/api/", [](const FakeHa::HttpRequest&) { return FakeHa::HttpReply::hanging(); });
    // A time limit far beyond the test's patience, and retries that would follow a time-out.
    Client client(ha.url(), ha.token(), 3, 120s);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // The copy watches the flag; the client it came from does not, as the last check in the loop
    // shows.
    const RestClient call = client.rest.with_cancellation(cancelled);
    // The flag is set only after the fake has recorded a request, so cancellation reaches a call
    // that is already waiting for its answer.
    std::thread canceller([&] {
      ha.wait_until([&] { return !ha.requests().empty(); });
      cancelled->store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    const vexa::ErrorKind kind = c.call(call);
    canceller.join();
    EXPECT_EQ(kind, vexa::ErrorKind::Cancelled);
    // Far below the 120 s limit, so the call cannot have ended by timing out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(ha.requests().size(), 1u);
    EXPECT_TRUE(client.waits().empty());
    // The client it was made from is not cancelled.
    EXPECT_EQ(kind_of(client.rest.get("/api/config", {}, 200ms)), vexa::ErrorKind::Timeout);
  }
}

TEST(RestClient, RetriesUnsentRequestsWithGrowingWaits) {
  // Nothing listens on a closed loopback port, so every attempt fails as NotSent.
  const std::string url = "http://127.0.0.1:" + std::to_string(vexa::testing::closed_loopback_port());
  for (auto call : {Call::Get, Call::Post, Call::Delete}) {
    Client client(url, "t", 3);
    auto r = call == Call::Get    ? client.rest.get("/api/config")
             : call == Call::Post ? client.rest.post("/api/x", json::object())
                                  : client.rest.delete_("/api/x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, vexa::ErrorKind::NotSent);
    // Three retries give three waits, starting at 500 ms and doubling each time.
    EXPECT_EQ(client.waits(), (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));
  }
  // With no retries there is one attempt and no wait.
  Client once(url, "t", 0);
  EXPECT_FALSE(once.rest.get("/api/config"));
  EXPECT_TRUE(once.waits().empty());

  // No URL configured: the URL cannot be parsed, and every attempt fails the same way.
  Client unconfigured("", "t", 2);
  EXPECT_FALSE(unconfigured.rest.get_config());
  // Two retries give two waits: an unparsable URL is retried like an unsent request.
  EXPECT_EQ(unconfigured.waits().size(), 2u);
}

TEST(RestClient, RetriesOfGetAndPostAreLoggedWithTheirAttemptNumbers) {
  const std::string url = "http://127.0.0.1:" + std::to_string(vexa::testing::closed_loopback_port());
  // Captures debug output of the rest log target only.
  vexa::testing::LogCapture log("domobridge::client::rest=debug");
  Client client(url, "t", 3);
  EXPECT_FALSE(client.rest.get("/api/config"));
  EXPECT_FALSE(client.rest.post("/api/x", json::object()));
  EXPECT_FALSE(client.rest.delete_("/api/gone"));
  const std::string text = log.text();
  // Three retries mean attempts 2, 3 and 4 are logged; the first attempt is never announced.
  for (int attempt : {2, 3, 4}) {
    const std::string n = std::to_string(attempt);
    EXPECT_NE(text.find("DEBUG domobridge::client::rest: Retrying GET /api/config (attempt " + n + ")\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("DEBUG domobridge::client::rest: Retrying POST /api/x (attempt " + n + ")\n"),
              std::string::npos)
        << text;
  }
  EXPECT_EQ(text.find("attempt 1)"), std::string::npos) << text;
  // The DELETE is retried too, as the previous test shows, but writes no line.
  EXPECT_EQ(text.find("/api/gone"), std::string::npos) << "DELETE retries quietly\n" << text;
}

TEST(RestClient, NeverRepeatsAWrittenRequestThatTimedOut) {
  FakeHa ha;
  ha.on("POST", "/api/x", FakeHa::HttpReply::hanging());
  ha.on("DELETE", "/api/x", FakeHa::HttpReply::hanging());
  ha.on("GET", "/api/x", FakeHa::HttpReply::hanging());
  // With a 200 ms limit, each hanging request times out after it has been written.
  Client client(ha.url(), ha.token(), 3, 200ms);

  auto post = client.rest.post("/api/x", json::object());
  ASSERT_FALSE(post);
  EXPECT_EQ(post.error().kind, vexa::ErrorKind::Timeout);
  auto del = client.rest.delete_("/api/x");
  ASSERT_FALSE(del);
  // POST and DELETE reached the fake once each: a time-out after sending is not retried for them.
  EXPECT_EQ(ha.requests("POST", "/api/x").size(), 1u);
  EXPECT_EQ(ha.requests("DELETE", "/api/x").size(), 1u);
  EXPECT_TRUE(client.waits().empty());

  // A GET changes nothing, so it is tried again.
  EXPECT_FALSE(client.rest.get("/api/x"));
  // One attempt plus three retries.
  EXPECT_EQ(ha.requests("GET", "/api/x").size(), 4u);
}

TEST(RestClient, WrongTokenIsAnAuthenticationFailure) {
  // The fake accepts only the token "right".
  FakeHa ha("right");
  Client client(ha.url(), "wrong", 2);
  auto r = client.rest.get_config();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().http_status, 401);
  // A 401 is final even with two retries allowed.
  EXPECT_EQ(ha.requests().size(), 1u);
}

}  // namespace
}  // namespace domobridge
