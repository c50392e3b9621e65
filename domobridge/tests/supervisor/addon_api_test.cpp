// ha_call_addon_api against the fake Supervisor and an add-on served by the fake web: the checks,
// the direct road, the Supervisor's proxy, and the shaping of answers and refusals.
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "supervisor_fixture.hpp"
#include "tools/supervisor/addons.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace addons = tools::addons;

// Every test starts with the fake Supervisor answering the info request for "web" with info().
// Tests change that answer by registering the endpoint again, and the later answer is the one
// used.
class AddonApi : public SupervisorFixture {
 protected:
  AddonApi() { supervisor.on("get", "/addons/web/info", info()); }

  // The add-on's information: reachable through ingress at the fake web's port.
  Json info() const {
    // ingress_port is the fake web server's port, so the direct road reaches it. options and
    // network come back in the addon_config of a refusal.
    return Json{{"name", "Web"},
                {"ingress", true},
                {"state", "started"},
                {"ip_address", "127.0.0.1"},
                {"ingress_port", web.server.port()},
                {"ingress_entry", "/api/hassio_ingress/tok"},
                {"network", {{"8080/tcp", 8080}}},
                {"options", {{"leave_front_door_open", false}}}};
  }

  // The slug defaults to "web" unless the test supplies one, such as a malformed slug or "gone".
  vexa::mcp::Outcome api(Json arguments) {
    arguments["slug"] = arguments.value("slug", "web");
    return call_tool("ha_call_addon_api", std::move(arguments));
  }

  // The proxied requests (the "supervisor/api" messages other than the information).
  std::vector<std::string> proxied() const {
    // The info lookups are left out, so an empty result means nothing reached the Supervisor's
    // proxy. Each remaining request is rendered as compact JSON.
    std::vector<std::string> out;
    for (const auto& r : supervisor.requests())
      if (r["endpoint"] != "/addons/web/info") out.push_back(text(r));
    return out;
  }
};

// With ingress and an IP address, a GET goes straight to the add-on. The web server gets one
// request carrying the ingress entry and the core.ingress source header, and nothing is proxied.
TEST_F(AddonApi, DirectRoadThroughIngress) {
  web.server.on("GET", "/api/status", Reply::json(200, R"({"ok":true,"items":[1,2]})"));
  // The top-level path keeps the caller's text, while _debug shows it with the leading slash
  // trimmed and the method lower-cased.
  EXPECT_EQ(result_text(api({{"path", "/api/status"}, {"debug", true}})), R"j({
  "success": true,
  "result": {
    "ok": true,
    "items": [
      1,
      2
    ]
  },
  "slug": "web",
  "path": "/api/status",
  "addon_name": "Web",
  "status_code": 200,
  "content_type": "application/json",
  "_debug": {
    "path": "api/status",
    "method": "get",
    "via": "direct_http"
  }
})j");
  const auto seen = web.server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("X-Ingress-Path"), "/api/hassio_ingress/tok");
  EXPECT_EQ(seen[0].header("X-Hass-Source"), "core.ingress");
  EXPECT_THAT(proxied(), IsEmpty());
}

// Without ingress, the port the caller names picks the direct target, and no ingress headers are
// sent.
TEST_F(AddonApi, PortNamedByTheCaller) {
  Json without_ingress = info();
  without_ingress.erase("ingress");
  supervisor.on("get", "/addons/web/info", without_ingress);
  web.server.on("POST", "/save", Reply::text(201, "saved"));
  const Json out = result_json(api({{"path", "save"},
                                    {"method", "post"},
                                    {"port", web.server.port()},
                                    {"body", {{"a", 1}}},
                                    {"body_str", "ignored"}}));
  // A text answer becomes a string result with its status 201 and its text/plain content type.
  EXPECT_EQ(text(out), R"({"success":true,"result":"saved","slug":"web","path":"save","addon_name":"Web",)"
                       R"("status_code":201,"content_type":"text/plain"})");
  const auto seen = web.server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].has_header("X-Ingress-Path"));
  EXPECT_FALSE(seen[0].has_header("X-Hass-Source"));
  // The body object is sent as compact JSON with an application/json content type.
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"a":1})");  // body wins over body_str
}

// Each bad argument is refused before any request. The Supervisor fake and the web fake both
// record nothing, not even the info lookup.
TEST_F(AddonApi, Checks) {
  struct Case {
    Json arguments;
    std::string answer;
  };
  // The cases with an empty answer only need the traversal message. "%2e%2e" decodes once to "..",
  // and a bare ".." is itself a segment.
  const Case cases[] = {
      {{{"path", "x"}, {"method", "OPTIONS"}},
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid HTTP method: OPTIONS",)"
       R"("suggestion":"Use one of: GET, POST, PUT, DELETE, PATCH"},"method":"OPTIONS"})"},
      {{{"path", "api/../secret"}},
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Path contains '..' traversal component",)"
       R"("suggestion":"Remove '..' segments from the path"},"path":"api/../secret"})"},
      {{{"path", "/api/%2e%2e/secret"}}, ""},
      {{{"path", ".."}}, ""},
      // Encoded twice: one more decoding further on would make it a traversal.
      {{{"path", "api/%252e%252e/secret"}},
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Path is percent-encoded more than once",)"
       R"("suggestion":"Encode the path once"},"path":"api/%252e%252e/secret"})"},
      {{{"path", "x"}, {"slug", "web/../../backups"}},
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid add-on slug 'web/../../backups': )"
       R"(use only letters, digits, '_' and '-'","suggestion":"Use ha_get_addon() to list the installed add-ons and their )"
       R"(slugs"},"slug":"web/../../backups"})"},
  };
  for (const auto& c : cases) {
    const Json out = result_json(api(c.arguments));
    if (c.answer.empty()) {
      EXPECT_EQ(out["error"]["message"], "Path contains '..' traversal component") << text(c.arguments);
    } else {
      EXPECT_EQ(text(out), c.answer);
    }
  }
  EXPECT_THAT(supervisor.requests(), IsEmpty());
  EXPECT_THAT(web.server.requests(), IsEmpty());
}

// Paths where ".." is only part of a segment, a lone ".", repeated leading slashes, escapes and a
// query string all pass. The fallback answers every request with 200 and {}.
TEST_F(AddonApi, PathsThatPassAndTheUrlTheyMake) {
  web.server.set_fallback([](const vexa::fake::RecordedRequest&) { return Reply::json(200, "{}"); });
  for (const char* path : {"api/..foo", "api/.", "//api/status", "api/status", "a%20b%23c?q=1", "%25zz"})
    EXPECT_EQ(result_json(api({{"path", path}, {"method", "PATCH"}}))["success"], true) << path;
  std::vector<std::string> targets;
  // One target per path, in the order sent. "//api/status" arrives as "/api/status", and escapes
  // arrive as the caller wrote them: "%25zz" reaches the add-on as "/%25zz".
  for (const auto& r : web.server.requests()) targets.push_back(r.method + " " + r.target);
  // The HTTP client drops a trailing "." segment, as a browser would.
  EXPECT_THAT(targets, ElementsAre("PATCH /api/..foo", "PATCH /api/", "PATCH /api/status", "PATCH /api/status",
                                   "PATCH /a%20b%23c?q=1", "PATCH /%25zz"));
}

// A stopped add-on is refused as SERVICE_CALL_FAILED with its state echoed. Ingress set to false,
// with no port given, is a validation error. Neither reaches the web server.
TEST_F(AddonApi, AddonsThatCannotBeCalled) {
  Json stopped = info();
  stopped["state"] = "stopped";
  // With the name removed, the message names the add-on by its slug 'web'. Compare 'Web' in the
  // ingress refusal below.
  stopped.erase("name");
  supervisor.on("get", "/addons/web/info", stopped);
  EXPECT_EQ(text(result_json(api({{"path", "x"}}))),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Add-on 'web' is not running (state: stopped)",)j"
            R"j("suggestion":"Start the add-on first with: ha_call_service('hassio', 'addon_start', {'addon': 'web'})"},)j"
            R"("slug":"web","state":"stopped"})");
  // Once the state is removed too, the message reports it as "unknown".
  stopped.erase("state");
  supervisor.on("get", "/addons/web/info", stopped);
  EXPECT_EQ(result_json(api({{"path", "x"}}))["error"]["message"], "Add-on 'web' is not running (state: unknown)");
  Json no_ingress = info();
  no_ingress["ingress"] = false;
  supervisor.on("get", "/addons/web/info", no_ingress);
  EXPECT_EQ(text(result_json(api({{"path", "x"}}))),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Add-on 'Web' does not support Ingress",)"
            R"("suggestion":"Check if this add-on exposes a direct port instead","suggestions":["Check if this add-on )"
            R"(exposes a direct port instead","Use ha_get_addon(slug='web') to see port mappings","Use the 'port' )"
            R"(parameter to connect to a direct access port"]},"slug":"web"})");
  EXPECT_THAT(web.server.requests(), IsEmpty());
  // An add-on the Supervisor does not know.
  EXPECT_EQ(result_text(api({{"path", "x"}, {"slug", "gone"}})),
            "error -32603: WS command 'supervisor/api' failed: {\n  \"code\": \"unknown_error\",\n"
            "  \"message\": \"404: Not Found /addons/gone/info\"\n}");
}

// With no ip_address, a GET goes through the Supervisor's proxy. The body object travels as its
// "data", and limit 2 pages the three-item answer.
TEST_F(AddonApi, GetFallsBackToTheProxy) {
  Json no_address = info();
  no_address.erase("ip_address");
  supervisor.on("get", "/addons/web/info", no_address);
  supervisor.on("get", "/addons/web/api/items", Json::array({1, 2, 3}));
  EXPECT_EQ(text(result_json(api({{"path", "api/items"}, {"debug", true}, {"limit", 2}, {"body", {{"q", 1}}}}))),
            R"({"success":true,"result":[1,2],"slug":"web","path":"api/items","addon_name":"Web","status_code":200,)"
            R"("content_type":"application/json","_debug":{"path":"api/items","method":"get","via":"ws_proxy"},)"
            R"("pagination":{"offset":0,"limit":2,"total":3,"returned":2,"has_more":true}})");
  // The proxied message uses the endpoint /addons/web/<path> with method "get".
  EXPECT_THAT(proxied(), ElementsAre(R"({"id":2,"type":"supervisor/api","endpoint":"/addons/web/api/items","method":"get","data":{"q":1}})"));

  // A direct 404 is tried again through the proxy.
  supervisor.on("get", "/addons/web/info", info());
  // A direct 404 sends the same GET through the proxy, so two proxied requests are recorded in
  // all.
  web.server.on("GET", "/api/items", Reply::json(404, "{}"));
  EXPECT_EQ(result_json(api({{"path", "api/items"}}))["result"], Json::array({1, 2, 3}));
  EXPECT_EQ(proxied().size(), 2u);
}

// A direct answer that is not JSON comes back as its raw text, and its content type keeps the
// charset.
TEST_F(AddonApi, DirectAnswerThatIsNotJson) {
  web.server.on("GET", "/page", Reply::text(200, "<html>hi</html>", "text/html; charset=utf-8"));
  const Json out = result_json(api({{"path", "page"}}));
  EXPECT_EQ(out["result"], "<html>hi</html>");
  EXPECT_EQ(out["content_type"], "text/html; charset=utf-8");
}

// A direct 403 becomes AUTH_INSUFFICIENT_PERMISSIONS with advice and the answer's text.
// addon_config is built from the info already read; fields the info lacks come out null, and
// network is reported as ports.
TEST_F(AddonApi, RefusalsGiveTheAdvice) {
  web.server.on("GET", "/secret", Reply::text(403, "Forbidden here"));
  EXPECT_EQ(result_text(api({{"path", "secret"}})), R"j({
  "success": false,
  "error": {
    "code": "AUTH_INSUFFICIENT_PERMISSIONS",
    "message": "Add-on 'Web' returned 403 — authentication or authorization failed",
    "suggestion": "Try the addon's leave_front_door_open option (see addon_config.options / schema)",
    "suggestions": [
      "Try the addon's leave_front_door_open option (see addon_config.options / schema)",
      "Use direct port via the 'port' parameter if the addon exposes a non-ingress port",
      "Check the addon's documentation for required headers or auth tokens",
      "Verify SUPERVISOR_TOKEN is set and has access to this addon"
    ]
  },
  "slug": "web",
  "path": "secret",
  "addon_name": "Web",
  "status_code": 403,
  "via": "direct_http",
  "response_body": "Forbidden here",
  "addon_config": {
    "options": {
      "leave_front_door_open": false
    },
    "schema": null,
    "ports": {
      "8080/tcp": 8080
    },
    "host_network": null,
    "ingress_port": )j" + std::to_string(web.server.port()) + R"j(,
    "ingress_url": null,
    "protected": null
  }
})j");
  EXPECT_THAT(proxied(), IsEmpty());

  // A proxied 401 reads the information again for the advice.
  web.server.on("GET", "/secret", Reply::json(404, "{}"));
  supervisor.on("get", "/addons/web/secret", Json{{"status", 401}, {"message", "Unauthorized"}});
  const Json proxied_refusal = result_json(api({{"path", "secret"}}));
  EXPECT_EQ(proxied_refusal["via"], "ws_proxy");
  EXPECT_EQ(proxied_refusal["status_code"], 401);
  EXPECT_EQ(proxied_refusal["response_body"], "Unauthorized");
  EXPECT_EQ(supervisor.requests().size(), 4u);  // information, proxy, information again (+ the first call's)

  // Home Assistant refusing the command itself.
  supervisor.on("get", "/addons/web/secret", FakeHa::WsReply::error("unauthorized", "Unauthorized"));
  EXPECT_EQ(result_json(api({{"path", "secret"}}))["status_code"], 401);
}

// A direct 500 on a GET is also retried through the proxy, and the proxy's answer is the one
// shaped.
TEST_F(AddonApi, ProxiedStatusesAndFailures) {
  web.server.on("GET", "/x", Reply::json(500, "{}"));
  // An embedded refusal other than 401/403 keeps its status.
  supervisor.on("get", "/addons/web/x", Json{{"status", 404}, {"message", "Not found"}});
  // An embedded 404 is not an error: success stays true, and the whole embedded object is the
  // result.
  EXPECT_EQ(text(result_json(api({{"path", "x"}}))),
            R"({"success":true,"result":{"status":404,"message":"Not found"},"slug":"web","path":"x","addon_name":"Web",)"
            R"("status_code":404,"content_type":"application/json"})");
  // A status_code inside "data" is read as well, giving 503.
  supervisor.on("get", "/addons/web/x", Json{{"data", {{"status_code", 503}}}});
  EXPECT_EQ(result_json(api({{"path", "x"}}))["status_code"], 503);
  // A "status" that is not a number, and a status nested under "result", are not read, so the
  // status is 200.
  supervisor.on("get", "/addons/web/x", Json{{"status", "ok"}, {"result", {{"status", 201}}}});
  EXPECT_EQ(result_json(api({{"path", "x"}}))["status_code"], 200);
  // A failed proxy command is an error unless Home Assistant's code says the request was refused; its
  // text may hold the caller's path and decides nothing.
  supervisor.on("get", "/addons/web/x", FakeHa::WsReply::error("unknown_error", "403 in a path"));
  EXPECT_THAT(result_text(api({{"path", "x"}})), HasSubstr("error -32603: WS command 'supervisor/api' failed"));
}

// With no address and no fallback allowed for other methods, each non-GET method ends as a
// JSON-RPC error whose message explains that only GET uses the proxy.
TEST_F(AddonApi, OnlyGetRequestsReachTheSupervisorProxy) {
  // The direct road cannot be taken: no address.
  Json no_address = info();
  no_address.erase("ip_address");
  supervisor.on("get", "/addons/web/info", no_address);
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
    EXPECT_EQ(result_text(api({{"path", "uninstall"}, {"method", method}})),
              "error -32603: Direct addon HTTP failed: addon ip_address is missing from info response (the Supervisor "
              "proxy is used only for GET requests)");
  }
  // A GET whose body the proxy cannot carry.
  EXPECT_EQ(result_text(api({{"path", "x"}, {"body", Json::array({1})}})),
            "error -32603: Direct addon HTTP failed: addon ip_address is missing from info response (the Supervisor "
            "proxy takes only a JSON object as body)");
  EXPECT_EQ(result_text(api({{"path", "x"}, {"body_str", "plain"}})),
            "error -32603: Direct addon HTTP failed: addon ip_address is missing from info response (the Supervisor "
            "proxy takes only a JSON object as body)");
  EXPECT_THAT(proxied(), IsEmpty());

  // The add-on refusing a change answers with its own status, and nothing goes to the Supervisor.
  supervisor.on("get", "/addons/web/info", info());
  // A direct POST answered with 500 is reported as success with status 500. body_str is sent
  // exactly as given, and nothing goes to the proxy.
  web.server.on("POST", "/config", Reply::json(500, R"({"error":"boom"})"));
  EXPECT_EQ(text(result_json(api({{"path", "config"}, {"method", "POST"}, {"body_str", R"({"a":1})"}}))),
            R"({"success":true,"result":{"error":"boom"},"slug":"web","path":"config","addon_name":"Web",)"
            R"("status_code":500,"content_type":"application/json"})");
  EXPECT_EQ(web.server.requests().back().body, R"({"a":1})");
  EXPECT_THAT(proxied(), IsEmpty());
}

// The hanging direct GET runs out of time and falls back to the proxy. It does so even with
// timeout 0.
TEST_F(AddonApi, TimeLimitsAndBounds) {
  supervisor.on("get", "/addons/web/slow", Json{{"via", "proxy"}});
  web.server.on("GET", "/slow", Reply::hanging());
  // Without `timeout` the configured limit applies; `timeout` 0 is the shortest limit, never none.
  EXPECT_EQ(result_json(api({{"path", "slow"}}))["result"], Json({{"via", "proxy"}}));
  EXPECT_EQ(result_json(api({{"path", "slow"}, {"timeout", 0}}))["result"], Json({{"via", "proxy"}}));
  // An answer beyond the read bound is refused, and the proxy is not asked for something else.
  config->outside.addon_body_limit = 1000;
  web.server.on("GET", "/big", Reply::text(200, std::string(5000, 'x')));
  EXPECT_EQ(result_text(api({{"path", "big"}})),
            "error -32603: Direct addon HTTP failed: addon answer is larger than 1000 bytes");
  // Both proxied requests come from the two "slow" calls. The oversized answer added none.
  EXPECT_EQ(proxied().size(), 2u);
}

// ---- shaping ----

addons::ShapeContext context(std::optional<std::uint64_t> offset = std::nullopt,
                             std::optional<std::uint64_t> limit = std::nullopt, bool debug = false) {
  // The shaped answers show the first three fields as slug, path and addon_name.
  return addons::ShapeContext{"web", "/p", "Web", "p", "GET", debug, offset, limit};
}

Json numbers(int n) {
  Json a = Json::array();
  for (int i = 0; i < n; ++i) a.push_back(i);
  return a;
}

// Shapes a direct 200 answer and returns its result and its pagination, or "-" when the answer has
// none, in one string.
std::string page_of(Json answer, std::optional<std::uint64_t> offset, std::optional<std::uint64_t> limit) {
  const Json out = addons::shape_api_result({std::move(answer), 200, std::nullopt, "direct_http"}, context(offset, limit));
  return vexa::json::dump(out["result"]) + " " + (out.contains("pagination") ? vexa::json::dump(out["pagination"]) : "-");
}

// With offset 8 and limit 5 on ten items, the page is [8,9], and has_more is false because 8 + 5
// >= 10. With offset 2 and limit 3, 5 < 10 gives has_more true. Offset 0 with no limit adds no
// pagination, while offset 9 with no limit reports limit null.
TEST(ShapeApiResult, Paging) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::optional<std::uint64_t> offset, limit;
    std::string page;
  };
  const Case cases[] = {
      {8, 5, R"([8,9] {"offset":8,"limit":5,"total":10,"returned":2,"has_more":false})"},
      {12, 5, R"([] {"offset":12,"limit":5,"total":10,"returned":0,"has_more":false})"},
      {std::nullopt, 0, R"([] {"offset":0,"limit":0,"total":10,"returned":0,"has_more":true})"},
      {2, 3, R"([2,3,4] {"offset":2,"limit":3,"total":10,"returned":3,"has_more":true})"},
      {0, std::nullopt, "[0,1,2,3,4,5,6,7,8,9] -"},
      {9, std::nullopt, R"([9] {"offset":9,"limit":null,"total":10,"returned":1,"has_more":false})"},
      // Sums saturate instead of wrapping around.
      {2, kMax, R"([2,3,4,5,6,7,8,9] {"offset":2,"limit":18446744073709551615,"total":10,"returned":8,"has_more":false})"},
      {kMax, kMax, R"([] {"offset":18446744073709551615,"limit":18446744073709551615,"total":10,"returned":0,"has_more":false})"},
  };
  // With kMax, offset + limit stays at kMax. If it wrapped to a small number, has_more would turn
  // true.
  for (const auto& c : cases) EXPECT_EQ(page_of(numbers(10), c.offset, c.limit), c.page);
  // Not an array: nothing is paged.
  EXPECT_EQ(page_of(Json{{"a", 1}}, 1, 1), R"({"a":1} -)");
}

// 51198 characters make 51200 bytes of compact JSON, exactly the cap, so the string is kept whole.
TEST(ShapeApiResult, SizeCap) {
  // A string of n bytes is n + 2 bytes of compact JSON.
  const Json exact = std::string(51198, 'a');
  EXPECT_EQ(addons::shape_api_result({exact, 200, std::nullopt, "x"}, context())["result"], exact);

  // 51199 bytes of text, the last character a two-byte one across the cap.
  const std::string text = std::string(51199, 'a') + "\xC3\xA9" + std::string(8797, 'b');
  const Json cut = addons::shape_api_result({text, 200, std::nullopt, "x"}, context(std::nullopt, std::nullopt, true));
  EXPECT_EQ(cut["result"], std::string(51199, 'a'));
  EXPECT_EQ(cut["message"], "Response truncated to 51200 bytes (original: 60000 bytes)");
  EXPECT_EQ(vexa::json::dump(cut).find("\"_debug\""), std::string::npos);
  Json shown = cut;
  shown.erase("result");
  EXPECT_EQ(vexa::json::dump(shown),
            R"j({"success":true,"error":"RESPONSE_TOO_LARGE","message":"Response truncated to 51200 bytes (original: 60000 bytes)",)j"
            R"("truncated":true,"slug":"web","path":"/p","addon_name":"Web"})");

  // An oversized object is not cut. It is replaced by its top-level keys with their types and
  // sizes: 60002 for "a", and 60021 for the whole compact object.
  const Json big_object = {{"a", std::string(60000, 'x')}, {"b", 1}, {"c", Json::array()}};
  EXPECT_EQ(vexa::json::dump(addons::shape_api_result({big_object, 200, std::nullopt, "x"}, context())),
            R"({"success":true,"error":"RESPONSE_TOO_LARGE","message":"Response too large: 60021 bytes",)"
            R"("top_level_keys":[{"key":"a","type":"string","size_bytes":60002},{"key":"b","type":"number","size_bytes":1},)"
            R"({"key":"c","type":"array","size_bytes":2}],"hint":"Use a more specific endpoint to fetch a subset of the response",)"
            R"("slug":"web","path":"/p","addon_name":"Web"})");

  // 20000 numbers take 88890 digits, 19999 commas and 2 brackets, so 108891 bytes. An oversized
  // array reports its item count and a paging hint.
  Json big_array = Json::array();
  for (int i = 0; i < 20000; ++i) big_array.push_back(i);
  const Json listed = addons::shape_api_result({big_array, 200, std::nullopt, "x"}, context());
  EXPECT_EQ(listed["message"], "Response too large: 108891 bytes, 20000 items");
  EXPECT_EQ(listed["hint"], "Use offset/limit parameters to paginate");
  // A small enough page of it passes, with its paging.
  const Json page = addons::shape_api_result({big_array, 200, std::nullopt, "x"}, context(100, 3));
  EXPECT_EQ(vexa::json::dump(page["result"]), "[100,101,102]");
  EXPECT_TRUE(page.contains("pagination"));
}

TEST(AuthFailureResponse, ResponseBodyAndConfiguration) {
  // An empty body adds no response_body. An info object without the fields gives every
  // addon_config field as null.
  const Json quiet = addons::auth_failure_response("s", "/p", "S", 401, "", Json::object(), "ws_proxy");
  EXPECT_FALSE(quiet.contains("response_body"));
  EXPECT_EQ(vexa::json::dump(quiet["addon_config"]),
            R"({"options":null,"schema":null,"ports":null,"host_network":null,"ingress_port":null,"ingress_url":null,"protected":null})");
  // 2048 characters, not bytes.
  std::string long_text;
  // 2500 two-byte characters make 5000 bytes. The cap of 2048 characters keeps 4096 bytes.
  for (int i = 0; i < 2500; ++i) long_text += "\xC3\xA9";
  const Json cut = addons::auth_failure_response("s", "/p", "S", 403, long_text, Json::array(), "direct_http");
  EXPECT_EQ(cut["response_body"].get<std::string>().size(), 4096u);
}

TEST(TrimAddonPath, DecodesOnceAndDropsLeadingSlashes) {
  // Leading slashes are dropped and the valid escape %41 becomes "A". The malformed "%zz" and the
  // cut "%4" stay as written.
  EXPECT_EQ(addons::trim_addon_path("//api/%41%zz%4"), "api/A%zz%4");
  // A decoded byte that is not valid UTF-8 comes out as the three bytes shown, not as the raw
  // byte.
  EXPECT_EQ(addons::trim_addon_path("%ff"), "\xEF\xBF\xBD");
  // A path of slashes only trims to an empty path.
  EXPECT_EQ(addons::trim_addon_path("///"), "");
}

}  // namespace
}  // namespace domobridge::testing
