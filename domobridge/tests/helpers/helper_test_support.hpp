#pragma once
// Shared bits of the helper tool tests: the fixture with the fake's stored helpers and flows, and
// the failure text of a refused WebSocket command.
#include <string>

#include "fake_ha/config_flows.hpp"
#include "fake_ha/helper_store.hpp"
#include "support/ha_fixture.hpp"

namespace domobridge::testing {

using HelperStore = vexa::testing::HelperStore;
using ConfigFlows = vexa::testing::ConfigFlows;

class HelperFixture : public HaFixture {
 protected:
  HelperStore store{ha};
  ConfigFlows flows{ha};

  // The compact JSON text of a tool call's answer (the exact text, without the indentation).
  std::string answer(std::string_view tool, Json arguments) { return text(result_json(call_tool(tool, std::move(arguments)))); }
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
