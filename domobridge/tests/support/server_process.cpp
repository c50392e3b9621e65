/*
 * Runs the built server binary as a child over stdio, with an empty environment apart from a fresh
 * temporary HOME and the fake Home Assistant's address and token. The constructor completes the
 * MCP initialize handshake before any test request. Requests are written as single JSON lines, and
 * stdout lines are read until one carries the matching id. The destructor closes stdin, waits up
 * to five seconds, then deletes the temporary home.
 */
#include "support/server_process.hpp"

#include <stdlib.h>

#include <chrono>

#include "vexa/json_text.hpp"
#include "vexa/testing/process.hpp"

namespace domobridge::testing {

using namespace std::chrono_literals;

namespace {
// Only reached when something is broken.
constexpr auto kAnswerWait = 30s;
}  // namespace

ServerProcess::ServerProcess(const vexa::testing::FakeHa& ha, std::map<std::string, std::string> env) {
  char tmpl[] = "/tmp/domobridge-test-XXXXXX";
  // mkdtemp fills in the X's in place and creates the directory.
  home_ = ::mkdtemp(tmpl);
  vexa::testing::ProcessOptions o;
  o.program = DOMOBRIDGE_BINARY;
  o.args = {"--serve"};
  o.inherit_env = false;
  o.env_set = {{"HOME", home_.string()},
               {"NO_COLOR", "1"},
               {"HOMEASSISTANT_URL", ha.url()},
               {"HOMEASSISTANT_TOKEN", ha.token()}};
  // Entries from the caller replace the defaults of the same name.
  for (auto& [k, v] : env) o.env_set[k] = v;
  process_ = std::make_unique<vexa::testing::Process>(o);
  request("initialize", {{"protocolVersion", "2025-03-26"},
                         {"capabilities", Json::object()},
                         {"clientInfo", {{"name", "test"}, {"version", "1"}}}});
  // Sent only after the initialize answer has been read, which is the order the protocol asks for.
  process_->write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

ServerProcess::~ServerProcess() {
  process_->close_stdin();
  process_->wait(5s);
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

ServerProcess::Json ServerProcess::request(std::string_view method, Json params) {
  const int id = send(method, std::move(params));
  // send gives 0 when the write failed, and then no answer is awaited.
  return id == 0 ? Json(nullptr) : answer(id, kAnswerWait);
}

int ServerProcess::send(std::string_view method, Json params) {
  const int id = next_id_++;
  Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
  return process_->write_line(vexa::json::dump(message)) ? id : 0;
}

ServerProcess::Json ServerProcess::answer(int id, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    // The time left is taken again on each pass, so lines that are skipped cannot stretch the wait
    // past the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return nullptr;
    auto line = process_->read_line(left);
    // A read that times out or finds the output closed ends the wait with null.
    if (!line) return nullptr;
    auto answer = vexa::json::parse_ordered(*line);
    // Lines that do not parse, notifications and answers to other ids are dropped.
    if (answer && answer->is_object() && answer->contains("id") && (*answer)["id"] == id) return *answer;
  }
}

int ServerProcess::pid() const { return process_->pid(); }

void ServerProcess::notify(std::string_view method, Json params) {
  Json message = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  process_->write_line(vexa::json::dump(message));
}

ServerProcess::Json ServerProcess::call_tool(std::string_view name, Json arguments) {
  return request("tools/call", {{"name", name}, {"arguments", std::move(arguments)}});
}

std::string ServerProcess::result_text(const Json& answer) {
  // A null answer, from a timeout or a closed process, reads as "no answer".
  if (!answer.is_object()) return "no answer";
  if (answer.contains("error")) {
    return "error " + vexa::json::dump(answer["error"]["code"]) + ": " + answer["error"]["message"].get<std::string>();
  }
  return answer["result"]["content"][0]["text"].get<std::string>();
}

std::string ServerProcess::result_compact(const Json& answer) {
  const std::string text = result_text(answer);
  const auto value = vexa::json::parse_ordered(text);
  // Indented tool text is recompacted for comparison; text that is not JSON, such as an error
  // line, is returned unchanged.
  return value ? vexa::json::dump(*value) : text;
}

std::string ServerProcess::stderr_text() { return process_->stderr_text(); }

bool ServerProcess::wait_for_stderr(std::string_view needle, std::chrono::milliseconds timeout) {
  return process_->wait_for_stderr(needle, timeout);
}

}  // namespace domobridge::testing
