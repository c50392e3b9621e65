#pragma once
// A suitebridge server whose Google client talks to a fake Google on a loopback port, for in-process
// tests of tool bodies:
//
//   suitebridge::testing::GoogleFixture f;
//   vexa::fake::drive::serve_item(f.google, "f1", R"({"name":"Plan"})");   // or f.google.on(...)
//   auto answer = f.call("drive_get_permissions", {{"file_id", "f1"}});
//   EXPECT_EQ(answer.text, "...");                                          // the exact text item
//   EXPECT_EQ(f.google.requests()[1].target, "/drive/v3/files/f1?fields=...");
//
// The client reads a fixed clock (kFixedNow) and holds a token valid for an hour past it, so no token
// request happens unless a test asks for one. Its pauses between requests are recorded, not waited
// (`pauses()`). Calls go through the server's request handler exactly as
// a `tools/call` from the assistant does: binding, the client slot, the body, the answer.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "google/client.hpp"
#include "server.hpp"
#include "suitebridge/testing/answer.hpp"
#include "vexa/fake/fake_google.hpp"

namespace suitebridge::testing {

inline const google::Clock::time_point kFixedNow{std::chrono::seconds(1'700'000'000)};
// The access token of the fixture's client: requests carry "Bearer " + this.
inline constexpr const char* kFixtureToken = "fixture-token";

// The pauses a client was asked to make, in order, none of them waited.
class PauseLog {
 public:
  void add(std::chrono::milliseconds pause);
  [[nodiscard]] std::vector<std::chrono::milliseconds> pauses() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// Options of a client at `google` that reads the fixed clock and never waits its pauses (they go to
// `pauses` when given).
[[nodiscard]] google::GoogleClientOptions options_at(const vexa::fake::FakeGoogle& google,
                                                     std::shared_ptr<PauseLog> pauses = nullptr);

class GoogleFixture {
 public:
  GoogleFixture();

  // Calls `tool` with `arguments` (an object, or null for none) through `tools/call`.
  [[nodiscard]] ToolAnswer call(std::string_view tool, const nlohmann::json& arguments);

  // The pauses the client made so far, in order.
  [[nodiscard]] std::vector<std::chrono::milliseconds> pauses() const { return pause_log->pauses(); }

  vexa::fake::FakeGoogle google;   // script replies per test; read what was sent
  std::shared_ptr<PauseLog> pause_log = std::make_shared<PauseLog>();
  google::GoogleClient client;     // a copy of the server's client, for calling helpers directly
  SuitebridgeServer server;
};

// Arguments that the tool must refuse with JSON-RPC error -32603 and `message`.
struct ExpectedRefusal {
  nlohmann::json arguments;
  const char* message;
};

// Calls `tool` with each case's arguments; each must be refused with its message.
void expect_refusals(GoogleFixture& f, std::string_view tool, std::span<const ExpectedRefusal> cases);

// A tool and its arguments.
using ToolCall = std::pair<const char*, nlohmann::json>;

// Makes the calls in order on a fixture that has recorded no request yet and answers every request
// (through its fallback, say): each call must be answered with a result and send exactly one request,
// `calls[i]` to the path `paths[i]`. A call that sends another number of requests is a fatal failure
// that ends the run there.
void expect_request_paths(GoogleFixture& f, const std::vector<ToolCall>& calls, const std::vector<std::string>& paths);

// The calls that put one id into their request paths.
using CallsWithId = std::function<std::vector<ToolCall>(const std::string& id)>;

// For each of "..", "." and "" as the id, every call of `calls(id)` must be refused with JSON-RPC error
// -32603 and `invalid URL path segment "<id>"`, and none may send a request.
void expect_segment_refusals(GoogleFixture& f, const CallsWithId& calls);

}  // namespace suitebridge::testing
