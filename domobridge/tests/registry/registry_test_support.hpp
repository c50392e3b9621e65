#pragma once
// Shared bits of the registry tool tests: the fixture with the fake's registries, config entries,
// zones and groups, and the failure text of a refused WebSocket command.
#include <string>
#include <string_view>

#include "fake_ha/config_flows.hpp"
#include "fake_ha/helper_store.hpp"
#include "fake_ha/registries.hpp"
#include "support/ha_fixture.hpp"

namespace domobridge::testing {

using ConfigFlows = vexa::testing::ConfigFlows;
using FakeGroups = vexa::testing::FakeGroups;
using FakeRegistries = vexa::testing::FakeRegistries;
using HelperStore = vexa::testing::HelperStore;

class RegistryFixture : public HaFixture {
 protected:
  FakeRegistries registries{ha};
  // The compact JSON text of a tool call's answer, or "error <code>: <message>" for a JSON-RPC error.
  std::string answer(std::string_view tool, Json arguments = Json::object()) {
    auto outcome = call_tool(tool, std::move(arguments));
    if (!outcome) return result_text(outcome);
    return text(result_json(outcome));
  }
};

// The text of a command that Home Assistant refused.
inline std::string ws_failed(const std::string& type, const std::string& code, const std::string& message) {
  return "WS command '" + type + "' failed: {\n  \"code\": \"" + code + "\",\n  \"message\": \"" + message + "\"\n}";
}

// The same text inside a compact JSON string.
inline std::string ws_failed_json(const std::string& type, const std::string& code, const std::string& message) {
  return "WS command '" + type + "' failed: {\\n  \\\"code\\\": \\\"" + code + "\\\",\\n  \\\"message\\\": \\\"" +
         message + "\\\"\\n}";
}

}  // namespace domobridge::testing
