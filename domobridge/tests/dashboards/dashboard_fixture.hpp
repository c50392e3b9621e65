#pragma once
// The fixture of the dashboard tool tests: the tool-test fixture with Home Assistant's Lovelace store
// installed on the fake, and the inline-resource origin set.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "fake_ha/lovelace.hpp"
#include "support/ha_fixture.hpp"

namespace domobridge::testing {

using FakeLovelace = vexa::testing::FakeLovelace;

inline constexpr const char* kInlineOrigin = "https://inline.example";

class DashboardFixture : public HaFixture {
 protected:
  DashboardFixture() { config->inline_resource_base_url = kInlineOrigin; }

  // The compact text of a tool's JSON answer, or "error <code>: <message>" for a JSON-RPC error.
  std::string run(std::string_view tool, Json arguments) {
    auto outcome = call_tool(tool, std::move(arguments));
    return outcome ? text(result_json(outcome)) : result_text(outcome);
  }

  // The commands sent after authentication, each without its id: {"type":...,<members>}.
  std::vector<std::string> commands_sent() const {
    std::vector<std::string> out;
    for (const auto& message : ha.ws_commands_without_ids()) out.push_back(text(message));
    return out;
  }

  // Commands of the pool end after this long without an answer.
  void shorten_command_time_limit(std::chrono::milliseconds limit = std::chrono::milliseconds(300)) {
    WsOptions options;
    options.command_timeout = limit;
    ws = std::make_shared<WsPool>(ha.ws_url(), ha.token(), options);
  }

  FakeLovelace lovelace{ha};
};

}  // namespace domobridge::testing
