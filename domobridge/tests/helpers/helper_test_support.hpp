#pragma once
// Shared bits of the helper tool tests: the fixture with the fake's stored helpers and flows.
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

}  // namespace domobridge::testing
