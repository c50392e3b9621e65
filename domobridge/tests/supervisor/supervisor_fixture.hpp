#pragma once
// The fixture of the Supervisor tool tests: the fake Home Assistant with its Supervisor, and the fake
// web (GitHub, the release blog, an add-on's own API) as every outside host, with time limits short
// enough that a test never waits long for a request that hangs.
#include <chrono>

#include "config.hpp"
#include "fake_ha/supervisor.hpp"
#include "support/ha_fixture.hpp"
#include "vexa/fake/web.hpp"

namespace domobridge::testing {

using vexa::fake::FakeWeb;
using vexa::fake::Reply;
using vexa::testing::FakeBackupManager;
using vexa::testing::FakeSupervisor;

class SupervisorFixture : public HaFixture {
 protected:
  SupervisorFixture() {
    config->outside = OutsideServices::at(web.base_url());
    config->outside.addon_request_limit = std::chrono::milliseconds(300);
    config->outside.github_request_limit = std::chrono::milliseconds(300);
    config->outside.release_history_request_limit = std::chrono::milliseconds(300);
  }

  FakeWeb web;
  FakeSupervisor supervisor{ha};
};

}  // namespace domobridge::testing
