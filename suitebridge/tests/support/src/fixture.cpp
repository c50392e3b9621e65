/*
 * Implements the in-process fixture: a locked pause log, client options aimed at the fake Google
 * with a frozen clock and a sleep that only records, and tool calls that go straight into the
 * server's dispatch_request. Members are built in declaration order, so `google` and `pause_log`
 * exist before `client` takes its options, and `server` is built from `client`. The expect_
 * helpers drive `call` and then compare the answers and the fake's recorded requests.
 */
#include "suitebridge/testing/fixture.hpp"

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "vexa/mcp/types.hpp"

namespace suitebridge::testing {

void PauseLog::add(std::chrono::milliseconds pause) {
  // add and pauses lock the same mutex, so the log can be written and read from different threads.
  std::lock_guard lock(mutex_);
  pauses_.push_back(pause);
}

std::vector<std::chrono::milliseconds> PauseLog::pauses() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller keeps a stable list while the client goes on adding.
  return pauses_;
}

google::GoogleClientOptions options_at(const vexa::fake::FakeGoogle& google, std::shared_ptr<PauseLog> pauses) {
  google::GoogleClientOptions options;
  options.endpoints = google::GoogleEndpoints::at(google.base_url());
  options.now = [] { return kFixedNow; };
  // With no log given the pause is dropped; either way nothing waits.
  options.sleep = [pauses = std::move(pauses)](std::chrono::milliseconds d) {
    if (pauses) pauses->add(d);
  };
  return options;
}

GoogleFixture::GoogleFixture()
    : client("fixture-id", "fixture-secret",
             google::TokenState{kFixtureToken, "fixture-refresh", kFixedNow + std::chrono::hours(1)},
             options_at(google, pause_log)),
      server(client) {}

ToolAnswer GoogleFixture::call(std::string_view tool, const nlohmann::json& arguments) {
  // ordered_json keeps `name` before `arguments` in the params it builds.
  nlohmann::ordered_json params = {{"name", std::string(tool)}};
  if (!arguments.is_null()) params["arguments"] = arguments;
  vexa::mcp::Request request;
  request.method = "tools/call";
  request.id_json = "1";
  request.params = std::make_shared<nlohmann::ordered_json>(std::move(params));
  auto outcome = server.dispatch_request(std::move(request), vexa::mcp::RequestContext{});
  // A dispatch error becomes an error answer; has_data is true when the error carries any data
  // JSON text.
  if (!outcome) return ToolAnswer::from_error(outcome.error().code, outcome.error().message, !outcome.error().data_json.empty());
  return ToolAnswer::from_result(std::move(*outcome));
}

void expect_refusals(GoogleFixture& f, std::string_view tool, std::span<const ExpectedRefusal> cases) {
  for (const auto& c : cases) {
    auto answer = f.call(tool, c.arguments);
    EXPECT_EQ(answer.code, -32603) << c.arguments;
    EXPECT_EQ(answer.message, c.message);
  }
}

void expect_request_paths(GoogleFixture& f, const std::vector<ToolCall>& calls, const std::vector<std::string>& paths) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    auto answer = f.call(calls[i].first, calls[i].second);
    EXPECT_TRUE(answer.ok) << calls[i].first << ": " << answer;
    // ASSERT ends the helper at the first call whose request count is off, since the indexes of
    // later calls would no longer line up with requests().
    ASSERT_EQ(f.google.requests().size(), i + 1);
    EXPECT_EQ(f.google.requests()[i].path, paths[i]) << calls[i].first;
  }
}

void expect_segment_refusals(GoogleFixture& f, const CallsWithId& calls) {
  // Requests already sent earlier in the test are counted first, so only what these refusals send
  // is checked at the end.
  const std::size_t sent = f.google.requests().size();
  for (const char* id : {"..", ".", ""}) {
    for (const auto& [tool, arguments] : calls(id)) {
      auto answer = f.call(tool, arguments);
      EXPECT_EQ(answer.code, -32603) << tool << ": " << answer;
      EXPECT_EQ(answer.message, std::string("invalid URL path segment \"") + id + "\"") << tool;
    }
  }
  EXPECT_EQ(f.google.requests().size(), sent);
}

}  // namespace suitebridge::testing
