/*
 * Runs the real program as a child process with a fresh home folder and test credentials, and
 * exchanges one JSON-RPC message per line with it over its standard input and output. The
 * constructor does the initialize handshake and sends notifications/initialized before any call
 * can be made. Each request takes the next id and reads lines, skipping any with another id, until
 * its own answer arrives or read_line gives no line within 30 seconds. The destructor closes
 * standard input, waits up to ten seconds and removes the home folder.
 */
#include "suitebridge/testing/served.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "google/endpoints.hpp"

namespace suitebridge::testing {

namespace {

using namespace std::chrono_literals;

// The process id and a counter keep folder names apart across test processes and within one:
// suitebridge-served-<pid>-0, then -1 for the next instance.
std::filesystem::path fresh_home() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("suitebridge-served-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  return dir;
}

vexa::testing::ProcessOptions options(const vexa::fake::FakeHttpServer& google, const std::filesystem::path& home,
                                      std::map<std::string, std::string> env) {
  vexa::testing::ProcessOptions o;
  o.program = SUITEBRIDGE_PATH;
  o.args = {"--serve"};
  // These come out of the inherited environment so the caller's own settings cannot change which
  // credentials or log level the program sees; SUITEBRIDGE_LOG returns only through `env`.
  o.env_unset = {"GOOGLE_CLIENT_ID", "GOOGLE_CLIENT_SECRET", "SUITEBRIDGE_LOG"};
  o.env_set = {{"HOME", home.string()},
               {"NO_COLOR", "1"},
               {"GOOGLE_WORKSPACE_CLIENT_ID", "served-id"},
               {"GOOGLE_WORKSPACE_CLIENT_SECRET", "served-secret"},
               {"GOOGLE_WORKSPACE_ACCESS_TOKEN", "served-access"},
               {"GOOGLE_WORKSPACE_REFRESH_TOKEN", "served-refresh"},
               {google::kTestLoopbackVariable, google.base_url()}};
  // Caller variables are applied last, so one with a name set above replaces that value.
  for (auto& [name, value] : env) o.env_set[name] = std::move(value);
  return o;
}

// The `result` member of an answer line as the program wrote it: the line is
// {"jsonrpc":"2.0","id":<id>,"result":<result>}, the result last.
std::string result_text(const std::string& line, const nlohmann::json& parsed) {
  constexpr std::string_view kKey = ",\"result\":";
  const auto at = line.find(kKey);
  // The raw text runs from after the first ,"result": to just before the last brace; it is kept
  // only when it parses to the same JSON, otherwise the parsed value is dumped again, which may
  // differ in spacing or member order from what the program wrote.
  if (at != std::string::npos && line.ends_with('}')) {
    // For {"jsonrpc":"2.0","id":3,"result":{"a":1}} the key is found at 23, so the raw text starts
    // at 33 and runs 41 - 1 - 33 = 7 characters: {"a":1}.
    std::string raw = line.substr(at + kKey.size(), line.size() - 1 - at - kKey.size());
    // Parsing without exceptions yields a discarded value on bad text, and a discarded value never
    // compares equal, so the dump below is used.
    if (nlohmann::json::parse(raw, nullptr, false) == parsed) return raw;
  }
  return parsed.dump();
}

}  // namespace

ServedSuitebridge::ServedSuitebridge(const vexa::fake::FakeHttpServer& google, std::map<std::string, std::string> env)
    : home_(fresh_home()), process_(std::make_unique<vexa::testing::Process>(options(google, home_, std::move(env)))) {
  const nlohmann::json init = request("initialize", {{"protocolVersion", "2024-11-05"},
                                                     {"capabilities", nlohmann::json::object()},
                                                     {"clientInfo", {{"name", "served"}, {"version", "1"}}}});
  // A constructor that throws runs no destructor, so the process is released and the folder
  // removed here; the log is read first because process_ is null afterwards.
  if (!init.contains("result")) {
    const std::string text = log();
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
    throw std::runtime_error("suitebridge did not answer initialize: " + text);
  }
  process_->write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

ServedSuitebridge::~ServedSuitebridge() {
  process_->close_stdin();
  // The folder is removed whether or not the program ended within the wait.
  process_->wait(10s);
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

nlohmann::json ServedSuitebridge::request(const std::string& method, nlohmann::json params, std::string* line_out) {
  const int id = next_id_++;
  process_->write_line(
      nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump());
  while (auto line = process_->read_line(30s)) {
    nlohmann::json message = nlohmann::json::parse(*line, nullptr, false);
    // Lines that are no JSON object, notifications and answers to other ids are skipped; a missing
    // id reads as 0, which never matches because ids start at 1.
    if (!message.is_object() || message.value("id", 0) != id) continue;
    if (line_out != nullptr) *line_out = std::move(*line);
    return message;
  }
  // A null answer contains neither result nor error, which `call` turns into the code-0 answer.
  return nullptr;
}

ToolAnswer ServedSuitebridge::call(std::string_view tool, const nlohmann::json& arguments) {
  nlohmann::json params = {{"name", std::string(tool)}};
  if (!arguments.is_null()) params["arguments"] = arguments;
  std::string line;
  const nlohmann::json answer = request("tools/call", std::move(params), &line);
  if (answer.contains("result")) return ToolAnswer::from_result(result_text(line, answer["result"]));
  if (!answer.contains("error")) return ToolAnswer::from_error(0, "no answer from suitebridge", false);
  const nlohmann::json& error = answer["error"];
  // A missing code or message defaults to 0 or empty text; has_data records only whether `data`
  // was present.
  return ToolAnswer::from_error(error.value("code", 0), error.value("message", ""), error.contains("data"));
}

void expect_answers(ServedSuitebridge& served, std::span<const ExpectedAnswer> calls) {
  for (const auto& c : calls) {
    auto answer = served.call(c.tool, c.arguments);
    ASSERT_TRUE(answer.ok) << c.tool << ": " << answer;
    // Throws when the result had no lone text item, which gtest reports as an exception in the
    // test.
    const nlohmann::json result = answer.json();
    EXPECT_EQ(c.member != nullptr ? result[c.member] : result, c.value) << c.tool;
  }
}

}  // namespace suitebridge::testing
