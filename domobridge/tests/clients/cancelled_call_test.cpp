// A tool call cancelled by the client stops waiting on Home Assistant: through the real program, a
// call held up by a silent Home Assistant is answered soon after `notifications/cancelled`, long
// before its time limits would end it.
#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"
#include "support/server_process.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;
using vexa::testing::FakeHa;
using Json = nlohmann::ordered_json;

TEST(CancelledCall, StopsWaitingOnRestAndWebSocketAndIsAnswered) {
  FakeHa ha;
  // ha_get_overview waits for the state list (REST) and five WebSocket commands together.
  ha.on("GET", "/api/states", FakeHa::HttpReply::hanging());
  ha.on_command("config/entity_registry/list", FakeHa::WsReply::none());
  ServerProcess program(ha, {{"HA_TIMEOUT", "300"}});

  const int id = program.send("tools/call", {{"name", "ha_get_overview"}, {"arguments", Json::object()}});
  ASSERT_TRUE(ha.wait_until([&] {
    return !ha.requests("GET", "/api/states").empty() && !ha.ws_commands_raw().empty();
  }));
  const auto start = std::chrono::steady_clock::now();
  program.notify("notifications/cancelled", {{"requestId", id}, {"reason", "user"}});
  const Json answer = program.answer(id, 60s);
  ASSERT_TRUE(answer.is_object()) << "no answer a minute after the cancellation";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(ha.requests("GET", "/api/states").size(), 1u) << "not asked again";
}

}  // namespace
}  // namespace domobridge::testing
