#pragma once
// A fake Home Assistant with the clients and server handles that the tool bodies use.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "fake_ha/fake_ha.hpp"
#include "server.hpp"
#include "tools/catalog.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"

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

  std::shared_ptr<RestClient> make_rest(const std::string& token) {
    RestOptions options;
    options.sleep = [](std::chrono::milliseconds) {};
    return std::make_shared<RestClient>(ha.url(), token, 5, std::make_shared<vexa::http::Client>(), 0, options);
  }

  // The server handles and a call context, for the tool methods.
  tools::ToolCallContext context() {
    server.rest = rest;
    server.ws = ws;
    server.config = config;
    tools::ToolCallContext ctx;
    ctx.server = &server;
    return ctx;
  }

  // The WebSocket commands sent, as their types, in order.
  std::vector<std::string> command_types() const {
    std::vector<std::string> types;
    for (const auto& raw : ha.ws_commands_raw()) types.push_back(Json::parse(raw).value("type", ""));
    return types;
  }

  static std::string text(const Json& value) { return vexa::json::dump(value); }

  FakeHa ha;
  std::shared_ptr<RestClient> rest = make_rest(ha.token());
  std::shared_ptr<WsPool> ws = std::make_shared<WsPool>(ha.ws_url(), ha.token());
  std::shared_ptr<HaConfig> config = std::make_shared<HaConfig>();
  DomobridgeServer server;
};

// The metadata member of answers wrapped with the time-zone note of the fixture's configuration.
inline constexpr const char* kParisMetadata =
    R"j("metadata":{"home_assistant_timezone":"Europe/Paris","timestamp_format":"ISO 8601 (UTC)",)j"
    R"j("note":"All timestamps are in UTC. Home Assistant timezone is Europe/Paris."})j";

}  // namespace domobridge::testing
