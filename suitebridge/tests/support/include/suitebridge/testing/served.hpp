#pragma once
// The real program, `suitebridge --serve`, over pipes, with credentials in its environment and every
// Google endpoint at a fake (SUITEBRIDGE_TEST_LOOPBACK), for tests of whole tool calls:
//
//   vexa::fake::FakeGoogle google;
//   suitebridge::testing::ServedSuitebridge served(google);     // started, handshake done
//   auto answer = served.call("drive_get_permissions", {{"file_id", "f1"}});
//   EXPECT_EQ(answer.text, "...");
//
// A table of calls, each checked by one member of its answer:
//
//   const ExpectedAnswer calls[] = {{"drive_get_permissions", {{"file_id", "f1"}}, "permission_count", 1}};
//   ASSERT_NO_FATAL_FAILURE(expect_answers(served, calls));
//
// The program's access token ("served-access") lasts five minutes from its start, so no token request
// happens unless a test asks for one. Its home folder is an empty folder of its own.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/answer.hpp"
#include "vexa/fake/http_server.hpp"
#include "vexa/testing/process.hpp"

namespace suitebridge::testing {

class ServedSuitebridge {
 public:
  // `env`: further variables for the program (SUITEBRIDGE_LOG, say).
  explicit ServedSuitebridge(const vexa::fake::FakeHttpServer& google, std::map<std::string, std::string> env = {});
  // Closes the program's standard input and waits for it to end.
  ~ServedSuitebridge();
  ServedSuitebridge(const ServedSuitebridge&) = delete;
  ServedSuitebridge& operator=(const ServedSuitebridge&) = delete;

  // Calls `tool` with `arguments` (an object, or null for none); an answer that does not come within
  // 30 seconds is an error answer with code 0.
  [[nodiscard]] ToolAnswer call(std::string_view tool, const nlohmann::json& arguments);

  // What the program wrote to standard error so far.
  [[nodiscard]] std::string log() { return process_->stderr_text(); }

 private:
  // Sends a request and waits for its answer line: the line parsed (null when none came in time), the
  // line itself in `line_out`.
  nlohmann::json request(const std::string& method, nlohmann::json params, std::string* line_out = nullptr);

  std::filesystem::path home_;
  std::unique_ptr<vexa::testing::Process> process_;
  int next_id_ = 1;
};

// A tool call and what its answer must hold: a result whose JSON member `member` equals `value` (the
// whole result when `member` is null).
struct ExpectedAnswer {
  const char* tool;
  nlohmann::json arguments;
  const char* member;
  nlohmann::json value;
};

// Makes the calls in order. A call answered with an error is a fatal failure that ends the run there
// (wrap the call in ASSERT_NO_FATAL_FAILURE to end the test too); a member that differs is a
// non-fatal one.
void expect_answers(ServedSuitebridge& served, std::span<const ExpectedAnswer> calls);

}  // namespace suitebridge::testing
