#pragma once
// The fixture of tool tests: a fake Home Assistant on a loopback port, the server handles wired to it
// (REST client, WebSocket pool, configuration, operation store) and a fake clock, so that a body's
// waits run in no real time.
//
//   class ZoneTools : public domobridge::testing::HaFixture {};
//
//   TEST_F(ZoneTools, CreatesAZone) {
//     ha.on_command("zone/create", FakeHa::WsReply::result({{"id", "z1"}}));
//     // Through the catalogue (binding included), as a client's tools/call:
//     auto outcome = call_tool("ha_set_zone", {{"name", "Home"}, {"latitude", 1}, {"longitude", 2}});
//     EXPECT_EQ(result_text(outcome), R"({"success":true,...})");
//     // Or a body directly with a bound record:
//     auto direct = call(tools::run_ha_set_zone, params::SetZoneParams{...});
//     EXPECT_EQ(ha.ws_commands_raw().at(0), R"({"id":1,"type":"zone/create",...})");
//   }
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "error.hpp"
#include "fake_ha/fake_ha.hpp"
#include "server.hpp"
#include "support/fake_clock.hpp"
#include "tools/catalog.hpp"
#include "tools/handles.hpp"
#include "tools/operation_store.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"
#include "vexa/mcp/types.hpp"

namespace domobridge::testing {

using Json = nlohmann::ordered_json;
using FakeHa = vexa::testing::FakeHa;

inline Json state(const std::string& id, const char* name = nullptr, Json value = "on", Json attributes = Json::object()) {
  Json s = {{"entity_id", id}, {"state", std::move(value)}, {"attributes", std::move(attributes)}};
  if (name) s["attributes"]["friendly_name"] = name;
  return s;
}

class HaFixture : public ::testing::Test {
 protected:
  HaFixture() {
    ha.set_config({{"time_zone", "Europe/Paris"}, {"version", "2024.1.0"}});
    config->ha_url = ha.url();
    config->fuzzy_threshold = 60;
  }

  // A REST client of the fake with this token; retries pause on the fake clock.
  std::shared_ptr<RestClient> make_rest(const std::string& token) {
    RestOptions options;
    options.clock = clock;
    return std::make_shared<RestClient>(ha.url(), token, 5, std::make_shared<vexa::http::Client>(), 0, options);
  }

  // The server as the route sees it, holding the fixture's current handles.
  const DomobridgeServer& server() {
    server_.rest = rest;
    server_.ws = ws;
    server_.config = config;
    server_.operations = operations;
    server_.clock = clock;
    server_.tools = catalog();
    return server_;
  }

  // What a body receives for one call.
  tools::ToolHandles handles() { return tools::ToolHandles::of(server(), cancelled); }

  // Runs a body with the fixture's handles and answers as the route does.
  template <class Body, class P>
  vexa::mcp::Outcome call(Body body, P&& params) {
    auto result = body(handles(), std::forward<P>(params));
    if constexpr (std::is_same_v<decltype(result), vexa::mcp::Outcome>) {
      return result;
    } else {
      return tool_outcome(std::move(result));
    }
  }

  // A tools/call of the named tool with these arguments, through the catalogue (binding included).
  vexa::mcp::Outcome call_tool(std::string_view name, Json arguments = Json::object()) {
    const tools::ToolEntry* entry = catalog()->find(name);
    if (!entry) return std::unexpected(vexa::mcp::RpcError{-32602, "tool not found", {}});
    tools::ToolCallContext ctx;
    ctx.request.cancelled = cancelled;
    ctx.server = &server();
    ctx.name = std::string(name);
    ctx.arguments = std::make_shared<const Json>(std::move(arguments));
    return (*entry->route)(std::move(ctx));
  }

  // The text of the one content item of a tool result (the tool's JSON as two-space indented text),
  // or "error <code>: <message>" for a JSON-RPC error.
  static std::string result_text(const vexa::mcp::Outcome& outcome) {
    if (!outcome) return "error " + std::to_string(outcome.error().code) + ": " + outcome.error().message;
    const Json result = Json::parse(*outcome);
    return result["content"][0]["text"].get<std::string>();
  }

  // The tool's JSON answer of a successful outcome; null for a JSON-RPC error.
  static Json result_json(const vexa::mcp::Outcome& outcome) {
    if (!outcome) return nullptr;
    return Json::parse(result_text(outcome));
  }

  // The WebSocket commands sent, as their types, in order.
  std::vector<std::string> command_types() const {
    std::vector<std::string> types;
    for (const auto& raw : ha.ws_commands_raw()) types.push_back(Json::parse(raw).value("type", ""));
    return types;
  }

  // The POST requests the fake received (service calls among them), in order.
  std::vector<FakeHa::HttpRequest> posts() const {
    std::vector<FakeHa::HttpRequest> out;
    for (const auto& r : ha.requests())
      if (r.method == "POST") out.push_back(r);
    return out;
  }

  static std::string text(const Json& value) { return vexa::json::dump(value); }

  static std::shared_ptr<const tools::ToolCatalog> catalog() {
    static const auto built = std::make_shared<const tools::ToolCatalog>(tools::build_tool_catalog());
    return built;
  }

  FakeHa ha;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<RestClient> rest = make_rest(ha.token());
  std::shared_ptr<WsPool> ws = std::make_shared<WsPool>(ha.ws_url(), ha.token());
  std::shared_ptr<HaConfig> config = std::make_shared<HaConfig>();
  std::shared_ptr<OperationStore> operations = std::make_shared<OperationStore>(clock);
  // Set it to cancel the calls the fixture makes.
  util::CancelFlag cancelled = std::make_shared<std::atomic<bool>>(false);

 private:
  DomobridgeServer server_;
};

// The metadata member of answers wrapped with the time-zone note of the fixture's configuration.
inline constexpr const char* kParisMetadata =
    R"j("metadata":{"home_assistant_timezone":"Europe/Paris","timestamp_format":"ISO 8601 (UTC)",)j"
    R"j("note":"All timestamps are in UTC. Home Assistant timezone is Europe/Paris."})j";

// The same member last in an answer written with two-space indentation, with the answer's closing
// brace.
inline const std::string kParisMetadataIndented = R"j(  "metadata": {
    "home_assistant_timezone": "Europe/Paris",
    "timestamp_format": "ISO 8601 (UTC)",
    "note": "All timestamps are in UTC. Home Assistant timezone is Europe/Paris."
  }
})j";

// The text of a WebSocket command that Home Assistant refused, as the pool words it.
inline std::string ws_failed(const std::string& type, const std::string& code, const std::string& message) {
  return "WS command '" + type + "' failed: {\n  \"code\": \"" + code + "\",\n  \"message\": \"" + message + "\"\n}";
}

// The same text inside a compact JSON string.
inline std::string ws_failed_json(const std::string& type, const std::string& code, const std::string& message) {
  return "WS command '" + type + "' failed: {\\n  \\\"code\\\": \\\"" + code + "\\\",\\n  \\\"message\\\": \\\"" +
         message + "\\\"\\n}";
}

}  // namespace domobridge::testing
