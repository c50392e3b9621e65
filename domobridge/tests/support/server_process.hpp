#pragma once
// The real domobridge program, started with --serve over pipes and pointed at a fake Home Assistant,
// after the MCP handshake. For tests that check a tool the way a client sees it:
//
//   FakeHa ha;
//   ServerProcess server(ha);
//   Json answer = server.call_tool("ha_get_zone", {{"zone_id", "home"}});
//   EXPECT_EQ(answer["result"]["content"][0]["text"], "...");
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing {
class Process;
}

namespace domobridge::testing {

class ServerProcess {
 public:
  using Json = nlohmann::ordered_json;

  // `env`: more variables for the program (they replace the defaults of the same name).
  explicit ServerProcess(const vexa::testing::FakeHa& ha, std::map<std::string, std::string> env = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Sends one request and gives the answer message with its id; null when none arrives in time.
  Json request(std::string_view method, Json params);
  // The same in two steps, for tests that act while a request runs: `send` gives the request's id,
  // `answer` waits at most `wait` for the answer with that id (null when none arrives in time).
  int send(std::string_view method, Json params);
  Json answer(int id, std::chrono::milliseconds wait = std::chrono::seconds(30));
  // Sends one notification (a message without id).
  void notify(std::string_view method, Json params);
  // A tools/call: the whole answer message (`result` or `error`).
  Json call_tool(std::string_view name, Json arguments);
  // The text of the one content item of a tools/call answer, or "error <code>: <message>".
  static std::string result_text(const Json& answer);
  // The same with the tool's JSON answer written compactly (members in the order the program wrote
  // them); a text that is not JSON (an error, "no answer") as it is.
  static std::string result_compact(const Json& answer);

  // The program's process id (its /proc entry, for tests of what it has loaded).
  int pid() const;

  std::string stderr_text();
  // Waits until the program's standard error holds `needle` (its log reaches the test a little after
  // the answers); true when it does in time.
  bool wait_for_stderr(std::string_view needle, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::filesystem::path home_;
  std::unique_ptr<vexa::testing::Process> process_;
  int next_id_ = 1;
};

}  // namespace domobridge::testing
