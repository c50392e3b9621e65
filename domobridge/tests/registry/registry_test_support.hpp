#pragma once
// Shared bits of the registry tool tests: the fixture with the fake's registries, config entries,
// zones and groups.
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

}  // namespace domobridge::testing
