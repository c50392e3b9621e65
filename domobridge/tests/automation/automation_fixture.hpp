#pragma once
// The fixture of the automation tool tests: the tool-test fixture with Home Assistant's automation and
// script stores installed on the fake, and a calendar start of its own for every test, so that the
// ids the set tool makes from the clock are known in advance (ids never repeat within the process).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fake_ha/automation_store.hpp"
#include "support/ha_fixture.hpp"

namespace domobridge::testing {

using AutomationStore = vexa::testing::AutomationStore;

class AutomationFixture : public HaFixture {
 protected:
  AutomationFixture() {
    // 2030-01-01T00:00:00Z, then one day later for each test.
    static std::uint64_t tests = 0;
    start_ms_ = 1893456000000ULL + 86400000ULL * tests++;
    clock->set_wall_start(util::Clock::Wall::time_point(std::chrono::milliseconds(start_ms_)));
  }

  // The id a create makes at this point of the test's clock.
  std::string id_now() const {
    return std::to_string(start_ms_ + static_cast<std::uint64_t>(clock->elapsed().count()));
  }

  // Entities of later saves show up this long after the save, on the fixture's clock.
  void delay_entities(std::chrono::milliseconds delay) {
    store.set_entity_delay(delay, [c = clock] { return c->elapsed(); });
  }

  // The compact text of a tool's JSON answer, or "error <code>: <message>" for a JSON-RPC error.
  std::string run(std::string_view tool, Json arguments) {
    auto outcome = call_tool(tool, std::move(arguments));
    return outcome ? text(result_json(outcome)) : result_text(outcome);
  }

  AutomationStore store{ha};

 private:
  std::uint64_t start_ms_ = 0;
};

}  // namespace domobridge::testing
