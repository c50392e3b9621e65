// ha_call_service and ha_list_services against the fake Home Assistant.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "support/server_process.hpp"
#include "tools/bodies.hpp"
#include "tools/search/service.hpp"
#include "tools/search/services.hpp"

namespace domobridge::testing {
namespace {

using ::testing::HasSubstr;
namespace service = tools::service;
namespace params = tools::params;

class CallService : public HaFixture {
 protected:
  CallService() {
    ha.set_state(state("light.kitchen", "Kitchen", "off"));
    // Turning the light on changes its state, and its brightness when asked, as Home Assistant would.
    ha.on("POST", "/api/services/light/turn_on", [this](const FakeHa::HttpRequest& request) {
      const Json data = Json::parse(request.body, nullptr, false);
      Json attributes = Json::object();
      if (data.is_object() && data.contains("brightness")) attributes["brightness"] = data["brightness"];
      ha.set_state(state("light.kitchen", "Kitchen", "on", attributes));
      return FakeHa::HttpReply::json(Json::array({state("light.kitchen", "Kitchen", "on", attributes)}));
    });
  }

  Json call(params::CallServiceParams p) { return service::call_service(*rest, p, *clock); }

  static params::CallServiceParams request(std::string domain, std::string name, std::optional<std::string> entity) {
    params::CallServiceParams p;
    p.domain = std::move(domain);
    p.service = std::move(name);
    p.entity_id = std::move(entity);
    return p;
  }
};

TEST_F(CallService, VerifiedCallInFull) {
  auto p = request("light", "turn_on", "light.kitchen");
  p.data = Json{{"entity_id", "light.other"}, {"brightness", 50}};
  EXPECT_EQ(text(call(p)),
            R"j({"success":true,"service_called":true,"domain":"light","service":"turn_on","entity_id":"light.kitchen",)j"
            R"j("parameters":{"entity_id":"light.other","brightness":50},"message":"Successfully executed light.turn_on",)j"
            R"j("result":[{"entity_id":"light.kitchen","state":"on","attributes":{"brightness":50,"friendly_name":"Kitchen"}}],)j"
            R"j("verified_state":"on","state_change_verified":true})j");
  // The argument's id is posted in the place of the data's own member.
  const auto posts = ha.requests("POST", "/api/services/light/turn_on");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"j({"entity_id":"light.kitchen","brightness":50})j");
}

TEST_F(CallService, WhenTheStateIsChecked) {
  // wait false: the state is read once before the call, and no check follows.
  auto p = request("light", "turn_off", "light.kitchen");
  p.wait = false;
  Json out = call(p);
  EXPECT_FALSE(out.contains("state_change_verified"));
  EXPECT_EQ(ha.requests("GET", "/api/states/light.kitchen").size(), 1u);

  // Services and domains that are never verified.
  const std::vector<std::pair<std::string, std::string>> unchecked = {
      {"light", "reload"}, {"script", "turn_on"}, {"automation", "trigger"}};
  for (const auto& [domain, name] : unchecked) {
    out = call(request(domain, name, "light.kitchen"));
    EXPECT_FALSE(out.contains("state_change_verified")) << domain << "." << name;
  }

  // A list as data is posted unchanged.
  ha.clear_records();
  p = request("light", "turn_off", "light.kitchen");
  p.data = Json::array({1, 2});
  p.wait = false;
  call(p);
  EXPECT_EQ(ha.requests("POST", "/api/services/light/turn_off")[0].body, "[1,2]");
  EXPECT_EQ(ha.requests("GET", "/api/states/light.kitchen").size(), 1u);
}

TEST_F(CallService, UnchangedStateTimesOutWithAWarning) {
  const Json out = call(request("climate", "set_temperature", "light.kitchen"));
  EXPECT_EQ(out["warning"], "Service executed but state change could not be verified within timeout.");
  EXPECT_FALSE(out["state_change_verified"].get<bool>());
}

// Changes that the state text never shows: the wait reads the attribute the data asks for. Home
// Assistant moves a cover step by step and may show a number as a float.
TEST_F(CallService, AttributeChangesAreCheckedInTheAttribute) {
  struct Case {
    const char* domain;
    const char* service;
    const char* entity;
    Json state;                // the state text before and after: it does not change
    Json data;
    const char* attribute;
    std::vector<Json> shown;   // the attribute's value at each read after the call
  };
  const std::vector<Case> cases = {
      {"cover", "set_cover_position", "cover.hall", "open", {{"position", 50}}, "current_position", {70, 60, 50}},
      {"climate", "set_temperature", "climate.hall", "heat", {{"temperature", 21}}, "temperature", {19.5, 21.0}},
      {"light", "turn_on", "light.hall", "on", {{"brightness", 128}}, "brightness", {255, 128}},
      // 50 % of 255 is 128 (127.5 rounded half to even); the light shows 127.
      {"light", "turn_on", "light.hall", "on", {{"brightness_pct", 50}}, "brightness", {255, 200, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    ha.clear_records();
    auto reads = std::make_shared<std::atomic<std::size_t>>(0);
    auto serve = [&c, reads](const FakeHa::HttpRequest&) {
      // The first read is the one before the call.
      const std::size_t n = (*reads)++;
      const Json value = n == 0 ? c.shown.front() : c.shown.at(std::min(n - 1, c.shown.size() - 1));
      return FakeHa::HttpReply::json(state(c.entity, nullptr, c.state, {{c.attribute, value}}));
    };
    ha.on("GET", std::string("/api/states/") + c.entity, serve);
    ha.on("POST", std::string("/api/services/") + c.domain + "/" + c.service, FakeHa::HttpReply::json(Json::array()));
    auto p = request(c.domain, c.service, c.entity);
    p.data = c.data;
    const Json out = call(p);
    EXPECT_EQ(out["state_change_verified"], true) << text(out);
    EXPECT_EQ(out["verified_state"], c.state);
    EXPECT_EQ(reads->load(), 1 + c.shown.size());
  }

  // An attribute that never reaches the value asked for: the warning after the wait.
  ha.on("GET", "/api/states/cover.hall",
        FakeHa::HttpReply::json(state("cover.hall", nullptr, "open", {{"current_position", 70}})));
  auto p = request("cover", "set_cover_position", "cover.hall");
  p.data = Json{{"position", 50}};
  EXPECT_EQ(call(p)["warning"], "Service executed but state change could not be verified within timeout.");
  // Only what the service itself sets is awaited.
  EXPECT_EQ(text(service::expected_attributes("set_cover_position", Json{{"position", 1}, {"tilt_position", 2}})),
            R"({"current_position":1})");
  EXPECT_EQ(text(service::expected_attributes("turn_on", Json{{"brightness", "x"}})), "{}");
  EXPECT_EQ(text(service::expected_attributes("toggle", Json{{"brightness", 128}})), "{}");
  // A percentage is awaited as the brightness Home Assistant makes of it; one that makes 0 turns the
  // light off, which the state text shows.
  EXPECT_EQ(text(service::expected_attributes("turn_on", Json{{"brightness_pct", 30}})), R"({"brightness":76})");
  EXPECT_EQ(text(service::expected_attributes("turn_on", Json{{"brightness_pct", 0.3}})), R"({"brightness":1})");
  EXPECT_EQ(text(service::expected_attributes("turn_on", Json{{"brightness_pct", 0.1}})), "{}");
  EXPECT_EQ(text(service::expected_attributes("toggle", Json{{"brightness_pct", 50}})), "{}");
  EXPECT_EQ(service::expected_state("turn_on", "on", Json{{"brightness_pct", 0.1}}), "off");
  EXPECT_EQ(service::expected_state("turn_on", "on", Json{{"brightness", 0}}), "off");
  EXPECT_EQ(service::expected_state("turn_on", "off", Json{{"brightness_pct", 1}}), "on");
}

// The state text decides where the service changes it; a value the service sets is awaited only
// while the entity is active, and is compared within what devices round it to (brightness within 3
// of 255, positions within 1, a temperature within the thermostat's own step, else 0.5).
TEST_F(CallService, SetValuesAreVerifiedWithinWhatDevicesRoundTo) {
  struct Case {
    const char* what;
    const char* service;
    const char* entity;
    Json data;
    Json before;  // state text and attributes before the call
    Json after;   // what the entity shows from the call on
    bool verified;
  };
  const Json no_step = Json::object();
  const std::vector<Case> cases = {
      {"toggle turns a light that is on off", "toggle", "light.hall", {{"brightness", 128}},
       {"on", {{"brightness", 255}}}, {"off", {{"brightness", nullptr}}}, true},
      {"turn_on of a light that is off", "turn_on", "light.hall", {{"brightness", 128}},
       {"off", {{"brightness", nullptr}}}, {"on", {{"brightness", 127}}}, true},
      {"brightness outside rounding", "turn_on", "light.hall", {{"brightness", 128}},
       {"on", {{"brightness", 255}}}, {"on", {{"brightness", 124}}}, false},
      {"brightness_pct of a light that is on", "turn_on", "light.hall", {{"brightness_pct", 50}},
       {"on", {{"brightness", 255}}}, {"on", {{"brightness", 130}}}, true},
      {"brightness_pct outside rounding", "turn_on", "light.hall", {{"brightness_pct", 50}},
       {"on", {{"brightness", 255}}}, {"on", {{"brightness", 124}}}, false},
      {"brightness_pct of a light that is off", "turn_on", "light.hall", {{"brightness_pct", 10}},
       {"off", {{"brightness", nullptr}}}, {"on", {{"brightness", 26}}}, true},
      {"brightness_pct 0 turns a light that is on off", "turn_on", "light.hall", {{"brightness_pct", 0}},
       {"on", {{"brightness", 255}}}, {"off", {{"brightness", nullptr}}}, true},
      {"brightness 0 turns a light that is on off", "turn_on", "light.hall", {{"brightness", 0}},
       {"on", {{"brightness", 255}}}, {"off", {{"brightness", nullptr}}}, true},
      {"cover position", "set_cover_position", "cover.hall", {{"position", 30}},
       {"open", {{"current_position", 10}}}, {"open", {{"current_position", 29}}}, true},
      {"cover position outside rounding", "set_cover_position", "cover.hall", {{"position", 30}},
       {"open", {{"current_position", 10}}}, {"open", {{"current_position", 28}}}, false},
      {"cover tilt", "set_cover_tilt_position", "cover.hall", {{"tilt_position", 45}},
       {"open", {{"current_tilt_position", 20}}}, {"open", {{"current_tilt_position", 44}}}, true},
      {"temperature without a step", "set_temperature", "climate.hall", {{"temperature", 21.3}},
       {"heat", {{"temperature", 19}}}, {"heat", {{"temperature", 21.5}}}, true},
      {"temperature within the entity's step", "set_temperature", "climate.hall", {{"temperature", 20.4}},
       {"heat", {{"temperature", 19}, {"target_temp_step", 1}}}, {"heat", {{"temperature", 21}, {"target_temp_step", 1}}},
       true},
      {"temperature outside its step", "set_temperature", "climate.hall", {{"temperature", 21}},
       {"heat", {{"temperature", 19}}}, {"heat", {{"temperature", 21.6}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string entity = c.entity;
    const std::string domain = entity.substr(0, entity.find('.'));
    ha.clear_records();
    ha.set_state(state(entity, nullptr, c.before[0], c.before[1]));
    ha.on("POST", "/api/services/" + domain + "/" + c.service, [&](const FakeHa::HttpRequest&) {
      ha.set_state(state(entity, nullptr, c.after[0], c.after[1]));
      return FakeHa::HttpReply::json(Json::array());
    });
    auto p = request(domain, c.service, entity);
    p.data = c.data;
    const auto start = clock->elapsed();
    const Json out = call(p);
    EXPECT_EQ(out.value("state_change_verified", Json()), c.verified) << text(out);
    if (c.verified) {
      // The first read after the call already shows the change: no pause.
      EXPECT_EQ(out.value("verified_state", Json()), c.after[0]);
      EXPECT_EQ(clock->elapsed(), start);
      EXPECT_EQ(ha.requests("GET", "/api/states/" + entity).size(), 2u);
    } else {
      EXPECT_EQ(out.value("warning", Json()), "Service executed but state change could not be verified within timeout.");
    }
  }
}

TEST_F(CallService, ToggleFromAnUnknownStateWaitsForAnyChange) {
  ha.set_state(state("light.kitchen", "Kitchen", "unavailable"));
  ha.on("POST", "/api/services/light/toggle", [this](const FakeHa::HttpRequest&) {
    ha.set_state(state("light.kitchen", "Kitchen", "on"));
    return FakeHa::HttpReply::json(Json::array());
  });
  const Json out = call(request("light", "toggle", "light.kitchen"));
  EXPECT_EQ(out["verified_state"], "on");
  EXPECT_EQ(service::expected_state("toggle", "locked"), "unlocked");
  EXPECT_EQ(service::expected_state("toggle", "unavailable"), std::nullopt);
  EXPECT_EQ(service::expected_state("close", std::nullopt), "closed");
}

// Home Assistant runs a service for an entity it does not have and answers success. Where the call's
// effect would be awaited, a single entity id whose state is not found is refused before anything is
// sent. Every other call is left for Home Assistant to judge: one not awaited (wait false, a service
// that is not awaited, such as recorder.purge_entities, meant for entities that are gone, or a domain
// never verified), a list of ids, "all", or a state that cannot be read for another reason.
TEST_F(CallService, AnEntityHomeAssistantDoesNotHaveIsNotFoundWhereTheCallIsAwaited) {
  EXPECT_EQ(text(call(request("light", "turn_on", "light.cellar"))),
            R"({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Entity 'light.cellar' not found",)"
            R"("suggestion":"Use ha_search_entities to find the correct entity ID"}})");
  EXPECT_TRUE(ha.requests("POST", "/api/services/light/turn_on").empty());

  ha.on("GET", "/api/states/light.busy", FakeHa::HttpReply::text("busy", 503));
  struct Case {
    const char* domain;
    const char* service;
    const char* entity_id;
    bool wait;
  };
  const Case sent[] = {
      {"light", "turn_on", "light.cellar", false},
      {"recorder", "purge_entities", "sensor.gone", true},
      {"homeassistant", "turn_on", "light.cellar", true},
      {"light", "turn_on", "light.kitchen, light.cellar", false},
      {"light", "turn_on", "all", false},
      {"light", "turn_on", "light.busy", false},
  };
  for (const Case& c : sent) {
    SCOPED_TRACE(std::string(c.domain) + "." + c.service + " " + c.entity_id);
    ha.clear_records();
    auto p = request(c.domain, c.service, c.entity_id);
    p.wait = c.wait;
    EXPECT_EQ(call(p)["success"], true);
    EXPECT_EQ(ha.requests("POST", std::string("/api/services/") + c.domain + "/" + c.service).size(), 1u);
  }
}

TEST_F(CallService, RefusedReadsDuringTheCheckDoNotTurnTheCallIntoAFailure) {
  std::atomic<int> reads{0};
  ha.on("GET", "/api/states/light.kitchen", [&](const FakeHa::HttpRequest&) {
    return ++reads == 1 ? FakeHa::HttpReply::json(state("light.kitchen", "Kitchen", "off"))
                        : FakeHa::HttpReply::text("401: Unauthorized", 401);
  });
  ha.on("POST", "/api/services/light/turn_on", FakeHa::HttpReply::json(Json::array()));
  const Json out = call(request("light", "turn_on", "light.kitchen"));
  EXPECT_TRUE(out["success"].get<bool>());
  EXPECT_FALSE(out["state_change_verified"].get<bool>());
  EXPECT_THAT(out["warning"].get<std::string>(), HasSubstr("could not be verified"));
  EXPECT_EQ(ha.requests("POST", "/api/services/light/turn_on").size(), 1u);
}

TEST_F(CallService, FailedCallCodesComeFromTheStatus) {
  struct Case {
    int status;
    std::string body;
    const char* code;
  };
  const std::vector<Case> cases = {
      {400, "bad", "SERVICE_INVALID_DATA"},      {422, "bad", "SERVICE_INVALID_DATA"},
      {404, "missing", "RESOURCE_NOT_FOUND"},    {403, "no", "RESOURCE_PERMISSION_DENIED"},
      {500, "upstream said 403", "SERVICE_CALL_FAILED"}, {500, "HTTP 404", "SERVICE_CALL_FAILED"},
  };
  for (const auto& c : cases) {
    ha.on("POST", "/api/services/switch/turn_on", FakeHa::HttpReply::text(c.body, c.status));
    const Json out = call(request("switch", "turn_on", std::nullopt));
    EXPECT_EQ(out["error"]["code"], c.code) << c.status << " " << c.body;
  }
  rest = make_rest("wrong");
  EXPECT_EQ(call(request("switch", "turn_on", std::nullopt))["error"]["code"], "RESOURCE_PERMISSION_DENIED");
}

TEST_F(CallService, FailedCallErrorObject) {
  ha.on("POST", "/api/services/light/turn_on", FakeHa::HttpReply::text("bad data", 400));
  auto p = request("light", "turn_on", std::nullopt);
  p.data = Json{{"brightness", 500}};
  EXPECT_EQ(text(call(p)),
            R"j({"success":false,"error":{"code":"SERVICE_INVALID_DATA",)j"
            R"j("message":"Service call 'light.turn_on' failed: HTTP 400 from POST /api/services/light/turn_on: bad data",)j"
            R"j("suggestion":"No entity_id was supplied. Most services need one — call ha_search_entities first to find the target.",)j"
            R"j("suggestions":["No entity_id was supplied. Most services need one — call ha_search_entities first to find the target.",)j"
            R"j("Discover valid services for this domain: ha_list_services(domain=\"light\").",)j"
            R"j("Universal fallback: ha_call_service(domain=\"homeassistant\", service=\"turn_on\"/\"turn_off\"/\"toggle\", entity_id=...) works for most on/off entities.",)j"
            R"j("For automations/scripts use service=\"trigger\" / \"turn_on\" on the automation.* or script.* entity, not 'light.turn_on'."]},)j"
            R"j("domain":"light","service":"turn_on","entity_id":null,"parameters":{"brightness":500}})j");
  const Json with_entity = call(request("light", "turn_on", "light.kitchen"));
  EXPECT_EQ(with_entity["error"]["suggestions"].size(), 5u);
  EXPECT_EQ(with_entity["error"]["suggestion"],
            "Verify 'light.kitchen' is a real entity_id — call ha_search_entities(query=\"light.kitchen\") to find the correct ID.");
}

TEST_F(CallService, ResponseDataIsAskedForAndCopied) {
  ha.on("POST", "/api/services/weather/get_forecasts", [](const FakeHa::HttpRequest& r) {
    EXPECT_EQ(r.query, "return_response=true");
    return FakeHa::HttpReply::json({{"changed_states", Json::array()}, {"service_response", {{"x", 1}}}});
  });
  auto p = request("weather", "get_forecasts", std::nullopt);
  p.return_response = true;
  EXPECT_EQ(text(call(p)["service_response"]), R"j({"x":1})j");
  // Domain and service are each one path segment.
  auto odd = request("light/../x", "turn on", std::nullopt);
  call(odd);
  EXPECT_EQ(ha.requests().back().path, "/api/services/light%2F..%2Fx/turn%20on");
}

TEST_F(CallService, ToolMethodAnswersTheObject) {
  auto outcome = HaFixture::call(tools::run_ha_call_service, request("light", "turn_on", std::nullopt));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_THAT(*outcome, HasSubstr("Successfully executed light.turn_on"));
}

// The way every tool is tested: a tools/call through the catalogue with JSON arguments (binding
// included) against the fake, the answer compared as exact text, waits run on the fake clock; and
// once through the real program over pipes.
TEST_F(CallService, ThroughTheCatalogueTheWaitRunsOnTheFakeClock) {
  ha.on("POST", "/api/services/light/turn_on", FakeHa::HttpReply::json(Json::array()));  // the light stays off
  auto outcome = call_tool("ha_call_service", {{"domain", "light"}, {"service", "turn_on"}, {"entity_id", "light.kitchen"}});
  EXPECT_EQ(result_text(outcome), R"j({
  "success": true,
  "service_called": true,
  "domain": "light",
  "service": "turn_on",
  "entity_id": "light.kitchen",
  "parameters": null,
  "message": "Successfully executed light.turn_on",
  "result": [],
  "warning": "Service executed but state change could not be verified within timeout.",
  "state_change_verified": false
})j");
  // Ten seconds of polling every 300 ms, in no real time.
  EXPECT_EQ(clock->elapsed(), std::chrono::milliseconds(10200));
  EXPECT_EQ(ha.requests("GET", "/api/states/light.kitchen").size(), 35u);
  EXPECT_EQ(ha.requests("POST", "/api/services/light/turn_on").size(), 1u);
}

TEST_F(CallService, OverPipesTheProgramAnswersTheSameObject) {
  ServerProcess program(ha);
  const Json answer =
      program.call_tool("ha_call_service", {{"domain", "light"}, {"service", "turn_on"}, {"wait", false}});
  EXPECT_EQ(ServerProcess::result_text(answer), R"j({
  "success": true,
  "service_called": true,
  "domain": "light",
  "service": "turn_on",
  "entity_id": null,
  "parameters": null,
  "message": "Successfully executed light.turn_on",
  "result": [
    {
      "entity_id": "light.kitchen",
      "state": "on",
      "attributes": {
        "friendly_name": "Kitchen"
      }
    }
  ]
})j");
  // A binding failure is the JSON-RPC error -32602 and sends nothing.
  ha.clear_records();
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_call_service", {{"domain", "light"}})),
            "error -32602: failed to deserialize parameters: missing field `service`");
  EXPECT_TRUE(ha.requests().empty());
}

// ---- ha_list_services ----

TEST_F(CallService, ListServicesFetchesOnceAndFailsWithTheRequest) {
  ha.set_services(Json::parse(R"j([{"domain":"light","services":{"turn_on":{"description":"On"}}}])j"));
  params::ListServicesParams p;
  auto out = tools::services::list_services(*rest, p);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(text((*out)["services"]),
            R"j({"light.turn_on":{"name":"Turn On","description":"On","domain":"light","service":"turn_on"}})j");
  EXPECT_TRUE((*out)["success"].get<bool>());

  ha.on("GET", "/api/services", FakeHa::HttpReply::text("down", 503));
  auto outcome = HaFixture::call(tools::run_ha_list_services, std::move(p));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_EQ(outcome.error().message, "HTTP 503 from GET /api/services: down");
}

}  // namespace
}  // namespace domobridge::testing
