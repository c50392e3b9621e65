/*
 * Exercises the helpers that tool handlers share, against a fake Home Assistant server and a fake
 * clock. It covers error classification, the time-zone wrapper, entity category reads and writes
 * over a WebSocket pool, polling waits for an entity to appear or vanish, and pagination members.
 * Each test registers replies on FakeHa before making the call under test. The waits sleep through
 * FakeClock, so their timing is checked without real delay.
 */
#include "util/helpers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "fake_ha/fake_ha.hpp"
#include "support/fake_clock.hpp"
#include "vexa/http.hpp"

namespace domobridge::util {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using vexa::testing::FakeHa;

std::string compact(const json& v) { return vexa::json::dump(v); }

// An empty token means the fake's valid token. Any other value is sent as given, and the refusal
// tests below show the fake answers such a token with 401.
RestClient rest_for(const FakeHa& ha, std::string token = "") {
  return RestClient(ha.url(), token.empty() ? ha.token() : token, 5, std::make_shared<vexa::http::Client>(), 0);
}


TEST(IsAuthError, ReadsTheWords) {
  struct Case {
    const char* text;
    bool auth;
  };
  // Matching ignores case, as FORBIDDEN and Token show. A 500 message and empty text are not auth
  // errors.
  for (auto c : std::vector<Case>{{"HTTP 401 from GET /api/states", true},
                                  {"Request FORBIDDEN", true},
                                  {"OAuth token expired", true},
                                  {"Invalid Token given", true},
                                  {"HTTP 500 from GET /api/config: boom", false},
                                  {"", false}}) {
    EXPECT_EQ(is_auth_error(c.text), c.auth) << c.text;
  }
}

TEST(ErrorStatus, DecidedFromStatusNotText) {
  // An entity id that happens to hold "404" or "auth" does not change the verdict.
  auto server_error = vexa::Error::http(500, "HTTP 500 from GET /api/states/sensor.auth_404: boom");
  EXPECT_FALSE(is_not_found(server_error));
  EXPECT_FALSE(is_auth_failure(server_error));
  EXPECT_TRUE(is_not_found(vexa::Error::http(404, "x")));
  EXPECT_TRUE(is_auth_failure(vexa::Error::http(401, "x")));
  // A WebSocket error carries no HTTP status, so the remote code not_found alone marks it as not
  // found.
  vexa::Error ws("WS command 'x' failed: ...");
  ws.remote_code = "not_found";
  EXPECT_TRUE(is_not_found(ws));
}

TEST(TimezoneMetadata, WrapsDataWithTheTimeZone) {
  struct Case {
    const char* name;
    std::optional<FakeHa::HttpReply> config;
    json data;
    std::string expected;
  };
  // A text time_zone is copied. A non-text value falls back to UTC. A failed /api/config request
  // gives Unknown and a different note. data is wrapped as given, null included.
  std::vector<Case> cases = {
      {"time zone from the configuration", FakeHa::HttpReply::json({{"time_zone", "Europe/Paris"}}), json::array({1}),
       R"j({"data":[1],"metadata":{"home_assistant_timezone":"Europe/Paris","timestamp_format":"ISO 8601 (UTC)","note":"All timestamps are in UTC. Home Assistant timezone is Europe/Paris."}})j"},
      {"a number is not a time zone", FakeHa::HttpReply::json({{"time_zone", 5}}), json(nullptr),
       R"j({"data":null,"metadata":{"home_assistant_timezone":"UTC","timestamp_format":"ISO 8601 (UTC)","note":"All timestamps are in UTC. Home Assistant timezone is UTC."}})j"},
      {"failed request", FakeHa::HttpReply::text("down", 500), json{{"k", 1}},
       R"j({"data":{"k":1},"metadata":{"home_assistant_timezone":"Unknown","timestamp_format":"ISO 8601 (UTC)","note":"All timestamps are in UTC. Could not fetch Home Assistant timezone."}})j"},
  };
  for (const auto& c : cases) {
    FakeHa ha;
    if (c.config) ha.on("GET", "/api/config", *c.config);
    EXPECT_EQ(compact(add_timezone_metadata(rest_for(ha), c.data)), c.expected) << c.name;
  }
}

TEST(EntityCategory, SetsAndReadsTheCategoryForAScope) {
  FakeHa ha;
  // Both registry commands are answered before any call. The update reply's content is not what
  // sets result, since result ends up with the requested cat2.
  ha.on_command("config/entity_registry/update", FakeHa::WsReply::result({{"entity_entry", json::object()}}));
  ha.on_command("config/entity_registry/get",
                FakeHa::WsReply::result(json::parse(R"({"categories":{"automation":"cat1","script":7}})")));
  WsPool pool(ha.ws_url(), ha.token());

  json result = json::parse(R"({"success":true,"category":"old","id":"a"})");
  // result is patched in place: category becomes cat2 and the other members keep their order.
  update_entity_category(pool, "automation.a", "cat2", "automation", result, "automation");
  EXPECT_EQ(compact(result), R"({"success":true,"category":"cat2","id":"a"})");
  // The update is the first WS command, with id 1, and sends categories keyed by the scope.
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"({"id":1,"type":"config/entity_registry/update","entity_id":"automation.a","categories":{"automation":"cat2"}})");

  EXPECT_EQ(get_entity_category(pool, "automation.a", "automation"), "cat1");
  // Only a text category counts: the number 7 under script and an absent scope both give nullopt.
  EXPECT_EQ(get_entity_category(pool, "automation.a", "script"), std::nullopt);  // a number
  EXPECT_EQ(get_entity_category(pool, "automation.a", "helpers"), std::nullopt);
}

TEST(EntityCategory, FailureBecomesAWarning) {
  FakeHa ha;
  ha.on_command("config/entity_registry/update", FakeHa::WsReply::error("not_found", "Entity not found"));
  WsPool pool(ha.ws_url(), ha.token());
  // The WS error is embedded as pretty-printed JSON after a fixed prefix; only the leading label
  // varies.
  const std::string failure =
      "saved but failed to set category: WS command 'config/entity_registry/update' failed: {\n  \"code\": "
      "\"not_found\",\n  \"message\": \"Entity not found\"\n}";

  json result = json::object();
  // An empty label gives the prefix Entity, and the label script is capitalized as Script.
  update_entity_category(pool, "script.s", "c", "script", result, "");
  EXPECT_EQ(result["category_warning"], "Entity " + failure);
  json named = json::object();
  update_entity_category(pool, "script.s", "c", "script", named, "script");
  EXPECT_EQ(named["category_warning"], "Script " + failure);
  json not_object = json::array();
  // A result that is not an object is left untouched, with no warning member added.
  update_entity_category(pool, "script.s", "c", "script", not_object, "script");
  EXPECT_EQ(compact(not_object), "[]");

  // A failed read is reported as no category rather than as an error.
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("not_found", "x"));
  EXPECT_EQ(get_entity_category(pool, "script.s", "script"), std::nullopt);
}

TEST(EntityWaits, SettleOnStatus) {
  FakeHa ha;
  ha.set_state(json::parse(R"({"entity_id":"light.a","state":"on"})"));
  auto rest = rest_for(ha);

  // Removal: the entity disappears after a few polls, each 300 ms after the last.
  testing::FakeClock clock;
  // The entity exists while fewer than two sleeps have happened, then answers 404.
  ha.on("GET", "/api/states/light.gone", [&](const FakeHa::HttpRequest&) {
    return clock.sleeps().size() < 2 ? FakeHa::HttpReply::json({{"entity_id", "light.gone"}})
                                     : FakeHa::HttpReply::json({{"message", "Entity not found."}}, 404);
  });
  auto gone = wait_for_entity_removal(rest, "light.gone", 10s, clock);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(*gone);
  // The sequence is poll, sleep 300 ms, poll, sleep 300 ms, then a third poll that sees 404 and
  // returns true.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{300ms, 300ms}));

  // A server error whose text holds "404" is not "gone": the wait runs its whole time.
  ha.on("GET", "/api/states/sensor.x", FakeHa::HttpReply::text("error 404 in upstream", 500));
  testing::FakeClock still_clock;
  auto still = wait_for_entity_removal(rest, "sensor.x", 10s, still_clock);
  ASSERT_TRUE(still);
  EXPECT_FALSE(*still);
  // Polling continues every 300 ms until the elapsed time reaches the 10 s limit. The first
  // multiple of 300 ms at or past 10000 is 10200.
  EXPECT_EQ(still_clock.elapsed(), 10200ms);

  testing::FakeClock present_clock;
  // The entity already exists, so the first poll succeeds.
  auto present = wait_for_entity_registration(rest, "light.a", 10s, present_clock);
  ASSERT_TRUE(present);
  EXPECT_TRUE(*present);

  // A 404 while waiting for registration is "not yet"; the time runs out.
  testing::FakeClock never_clock;
  auto never = wait_for_entity_registration(rest, "light.none", 1s, never_clock);
  ASSERT_TRUE(never);
  EXPECT_FALSE(*never);

  // A zero time-out makes no request at all.
  ha.clear_records();
  testing::FakeClock zero_clock;
  auto zero = wait_for_entity_registration(rest, "light.a", 0ms, zero_clock);
  ASSERT_TRUE(zero);
  EXPECT_FALSE(*zero);
  EXPECT_TRUE(ha.requests().empty());

  // A refused token ends both waits with the client's error.
  auto refused = rest_for(ha, "wrong");
  testing::FakeClock refused_clock;
  for (auto r : {wait_for_entity_removal(refused, "light.a", 10s, refused_clock),
                 wait_for_entity_registration(refused, "light.a", 10s, refused_clock)}) {
    // A 401 ends the wait as an error value, unlike the 500 above, which is only polled again.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().http_status, 401);
  }

  // A cancelled call stops waiting.
  auto cancelled = std::make_shared<std::atomic<bool>>(true);
  testing::FakeClock cancel_clock;
  ha.clear_records();
  // The flag is already set, so the wait returns false before any request is made.
  auto stopped = wait_for_entity_registration(rest, "light.none", 10s, cancel_clock, cancelled);
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(*stopped);
  EXPECT_TRUE(ha.requests().empty());
}

TEST(Pagination, Members) {
  struct Case {
    std::size_t total, offset, limit, count;
    std::string expected;
  };
  // A limit of 0 is reported as 1. has_more is true while offset plus count is below the total,
  // and next_offset is then offset plus limit (0+5=5); otherwise next_offset is null. Near the top
  // of size_t, max-1+5 is capped at max rather than wrapping.
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  for (const auto& c : std::vector<Case>{
           {10, 0, 5, 5, R"({"total_count":10,"offset":0,"limit":5,"count":5,"has_more":true,"next_offset":5})"},
           {10, 5, 5, 5, R"({"total_count":10,"offset":5,"limit":5,"count":5,"has_more":false,"next_offset":null})"},
           {3, 0, 0, 0, R"({"total_count":3,"offset":0,"limit":1,"count":0,"has_more":true,"next_offset":1})"},
           {max, max - 1, 5, 0,
            R"({"total_count":18446744073709551615,"offset":18446744073709551614,"limit":5,"count":0,"has_more":true,"next_offset":18446744073709551615})"},
       }) {
    EXPECT_EQ(compact(pagination_metadata(c.total, c.offset, c.limit, c.count)), c.expected);
  }
}

}  // namespace
}  // namespace domobridge::util
