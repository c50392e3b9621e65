// Start-up, command line, configuration, logging and the MCP handshake of the real program.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"
#include "vexa/testing/process.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using vexa::testing::Process;
using vexa::testing::ProcessOptions;

constexpr auto kWait = 20s;  // only reached when something is broken

const std::string kNotConfigured =
    "WARN domobridge: Home Assistant not configured (missing URL or token) \xe2\x80\x94 starting without client. "
    "Configure via Vexa Integrations; tool calls will succeed once credentials are injected.\n";

// Each test gets an empty HOME of its own and a clean environment.
class Domobridge : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/domobridge-e2e-XXXXXX";
    home_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  ProcessOptions options(std::vector<std::string> args, std::map<std::string, std::string> env = {}) const {
    ProcessOptions o;
    o.program = DOMOBRIDGE_BINARY;
    o.args = std::move(args);
    o.inherit_env = false;
    o.env_set = {{"HOME", home_.string()}, {"NO_COLOR", "1"}};
    for (auto& [k, v] : env) o.env_set[k] = v;
    return o;
  }

  void write_settings(const std::string& text) const {
    std::filesystem::create_directories(home_ / ".vexa");
    std::ofstream(home_ / ".vexa" / "home-assistant-config.yaml") << text;
  }

  static ordered_json read_json(Process& p) {
    auto line = p.read_line(kWait);
    EXPECT_TRUE(line) << "no answer; stderr:\n" << p.stderr_text();
    if (!line) return nullptr;
    auto v = vexa::json::parse_ordered(*line);
    EXPECT_TRUE(v) << *line;
    return v ? *v : ordered_json();
  }

  // Sends initialize with the version and the initialized notification; gives the initialize answer.
  static ordered_json handshake(Process& p, const std::string& version = "2025-03-26") {
    p.write_line(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" + version +
                 R"(","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})");
    auto answer = read_json(p);
    p.write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    return answer;
  }

  // Starts the server, lets start-up log, and closes standard input before any message: gives the
  // standard error text (the run ends with the handshake error).
  std::string startup_log(std::map<std::string, std::string> env) const {
    Process p(options({"--serve"}, std::move(env)));
    p.close_stdin();
    EXPECT_EQ(p.wait(kWait), 1);
    return p.stderr_text();
  }

  std::filesystem::path home_;
};

TEST_F(Domobridge, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string stdout_has;  // empty: stdout must be empty
    std::string stderr_has;  // empty: stderr must be empty
  };
  const std::vector<Case> cases = {
      {{}, 1, "", "Usage: domobridge --serve\nStarts the MCP server on stdio (JSON-RPC).\n"},
      {{"--port", "8080"}, 2, "", "'--port'"},
      {{"--serve", "extra"}, 2, "", "'extra'"},
      {{"--serve=yes"}, 2, "", "--serve"},
      {{"--serve", "--serve"}, 2, "", "--serve"},
      {{"--help"}, 0, "--serve    Run in MCP server mode (stdio JSON-RPC)", ""},
      {{"-h"}, 0, "Domobridge Server", ""},
      {{"--version"}, 0, "domobridge 0.1.0\n", ""},
      {{"-V"}, 0, "domobridge 0.1.0\n", ""},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    Process p(options(c.args));
    p.close_stdin();
    EXPECT_EQ(p.wait(kWait), c.status);
    const std::string out = p.read_rest_of_stdout(kWait);
    const std::string err = p.stderr_text();
    if (c.stdout_has.empty()) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find(c.stdout_has), std::string::npos) << out;
    }
    if (c.stderr_has.empty()) {
      EXPECT_EQ(err, "");
    } else if (c.status == 1) {
      EXPECT_EQ(err, c.stderr_has) << "the usage lines alone, no log line";
    } else {
      EXPECT_NE(err.find(c.stderr_has), std::string::npos) << err;
    }
  }
}

TEST_F(Domobridge, ConfigurationErrorsEndStartUp) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"FUZZY_THRESHOLD", "101"}}, "Error: FUZZY_THRESHOLD must be 0-100, got 101\n"},
      {{{"HOMEASSISTANT_URL", "localhost:8123"}},
       "Error: HOMEASSISTANT_URL must start with http:// or https://, got: localhost:8123\n"},
      {{{"HOMEASSISTANT_URL", "HTTPS://ha.local"}},
       "Error: HOMEASSISTANT_URL must start with http:// or https://, got: HTTPS://ha.local\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Process p(options({"--serve"}, c.env));
    EXPECT_EQ(p.wait(kWait), 1);
    EXPECT_EQ(p.read_rest_of_stdout(kWait), "");
    const std::string err = p.stderr_text();
    EXPECT_NE(err.find("INFO domobridge: Starting Domobridge Server v0.1.0\n"), std::string::npos) << err;
    ASSERT_GE(err.size(), c.error.size());
    EXPECT_EQ(err.substr(err.size() - c.error.size()), c.error) << err;
  }
}

TEST_F(Domobridge, WhereTheUrlAndTokenComeFrom) {
  struct Case {
    const char* name;
    std::optional<std::string> settings;
    std::map<std::string, std::string> env;
    std::string log_has;
  };
  const std::vector<Case> cases = {
      {"nothing configured", std::nullopt, {}, kNotConfigured},
      {"settings file", "url: http://file-host:8123/\naccess_token: file-token\n", {},
       "INFO domobridge: Connecting to Home Assistant at http://file-host:8123\n"},
      {"placeholders in the file", "url: '[configured]'\naccess_token: '[configured]'\n", {}, kNotConfigured},
      {"environment first", "url: http://file-host:8123\naccess_token: file-token\n",
       {{"HOMEASSISTANT_URL", "http://env-host:1///"}},
       "INFO domobridge: Connecting to Home Assistant at http://env-host:1\n"},
      {"token placeholder in the environment", "access_token: file-token\n",
       {{"HOMEASSISTANT_URL", "http://h:1"}, {"HOMEASSISTANT_TOKEN", "[configured]"}, {"HA_ACCESS_TOKEN", "t"}},
       kNotConfigured},
      {"threshold of 100 accepted", std::nullopt, {{"FUZZY_THRESHOLD", "100"}}, kNotConfigured},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_ / ".vexa");
    if (c.settings) write_settings(*c.settings);
    const std::string log = startup_log(c.env);
    EXPECT_NE(log.find(c.log_has), std::string::npos) << log;
  }
}

TEST_F(Domobridge, SecretsStayOutOfTheLog) {
  write_settings("access_token: file-secret-token\n");
  const std::string log = startup_log({{"HOMEASSISTANT_URL", "http://user:hunter2@ha.local:8123"}});
  EXPECT_NE(log.find("Connecting to Home Assistant at http://***@ha.local:8123\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
  EXPECT_EQ(log.find("file-secret-token"), std::string::npos) << log;
}

TEST_F(Domobridge, HandshakeNegotiatesTheProtocolVersion) {
  struct Case {
    const char* requested;
    const char* answered;
  };
  const Case cases[] = {{"2024-11-05", "2024-11-05"}, {"2025-06-18", "2025-03-26"}, {"2025-03-26", "2025-03-26"}};
  for (const auto& c : cases) {
    Process p(options({"--serve"}));
    auto answer = handshake(p, c.requested);
    EXPECT_EQ(answer["id"], 0);
    EXPECT_EQ(answer["result"]["protocolVersion"], c.answered) << c.requested;
    EXPECT_EQ(vexa::json::dump(answer["result"]["capabilities"]), R"({"tools":{}})");
    EXPECT_TRUE(answer["result"]["instructions"].get<std::string>().starts_with("Domobridge Server \xe2\x80\x94 "));
    // A later initialize is answered by the handler itself, with the server's own version.
    p.write_line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    EXPECT_EQ(read_json(p)["result"]["protocolVersion"], "2025-03-26");
    p.close_stdin();
    EXPECT_EQ(p.wait(kWait), 0);
  }
}

TEST_F(Domobridge, ServesTheFixedMethodsThenShutsDownCleanly) {
  Process p(options({"--serve"}));
  handshake(p);
  struct Case {
    const char* request;
    const char* answer;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"prompts/list"})", R"({"jsonrpc":"2.0","id":2,"result":{"prompts":[]}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":3,"result":{"resources":[]}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"resources/templates/list"})",
       R"({"jsonrpc":"2.0","id":4,"result":{"resourceTemplates":[]}})"},
      {R"({"jsonrpc":"2.0","id":"five","method":"no/such/method"})",
       R"({"jsonrpc":"2.0","id":"five","error":{"code":-32601,"message":"no/such/method"}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"HA_NOT_A_TOOL ","arguments":{}}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"tool not found"}})"},
      {"{not json", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )"},
  };
  for (const auto& c : cases) {
    p.write_line(c.request);
    auto line = p.read_line(kWait);
    ASSERT_TRUE(line) << c.request;
    EXPECT_EQ(line->substr(0, std::string_view(c.answer).size()), c.answer);
  }
  p.write_line(R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
  auto list = read_json(p);
  EXPECT_TRUE(list["result"]["tools"].is_array());
  EXPECT_FALSE(list["result"].contains("nextCursor"));

  p.close_stdin();
  EXPECT_EQ(p.wait(kWait), 0);
  const std::string err = p.stderr_text();
  const std::string last = "INFO domobridge: Domobridge Server shutting down\n";
  ASSERT_GE(err.size(), last.size());
  EXPECT_EQ(err.substr(err.size() - last.size()), last) << err;
  EXPECT_EQ(p.read_rest_of_stdout(kWait), "") << "nothing but answers on standard output";
}

TEST_F(Domobridge, InputClosedBeforeTheHandshakeEndsWithAnError) {
  const std::string log = startup_log({});
  EXPECT_NE(log.find("ERROR domobridge: MCP server error: connection closed: initialized request\n"),
            std::string::npos)
      << log;
  const std::string last = "Error: connection closed: initialized request\n";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
  EXPECT_EQ(log.find("shutting down"), std::string::npos);

  Process p(options({"--serve"}));
  p.write_line(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  EXPECT_EQ(p.wait(kWait), 1);
  EXPECT_NE(p.stderr_text().find("expect initialized request, but received: "), std::string::npos);
}

TEST_F(Domobridge, LogFilterAndColour) {
  struct Case {
    const char* filter;  // nullptr: unset
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {nullptr, {"INFO domobridge: Starting"}, {"DEBUG", "vexa::mcp"}},
      // The program's own directive replaces one for exactly its target...
      {"domobridge=debug,bogus=loud",
       {"ignoring `bogus=loud`: ", "INFO domobridge: Domobridge Server shutting down"},
       {"DEBUG"}},
      // ...but a module below it keeps its own level.
      {"vexa::mcp=debug", {"DEBUG vexa::mcp: handshake complete"}, {}},
      {"error", {"INFO domobridge: Starting"}, {"handshake complete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter ? c.filter : "(unset)");
    std::map<std::string, std::string> env;
    if (c.filter) env["DOMOBRIDGE_LOG"] = c.filter;
    Process p(options({"--serve"}, env));
    handshake(p);
    p.close_stdin();
    EXPECT_EQ(p.wait(kWait), 0);
    const std::string err = p.stderr_text();
    for (const auto& s : c.present) EXPECT_NE(err.find(s), std::string::npos) << s << "\n" << err;
    for (const auto& s : c.absent) EXPECT_EQ(err.find(s), std::string::npos) << s << "\n" << err;
  }

  auto coloured = options({"--serve"});
  coloured.env_set.erase("NO_COLOR");
  Process p(coloured);
  p.close_stdin();
  p.wait(kWait);
  EXPECT_NE(p.stderr_text().find("\x1b["), std::string::npos);
  EXPECT_EQ(startup_log({}).find("\x1b["), std::string::npos);
}

}  // namespace
