/*
 * Runs the suitebridge binary as a child process and checks its command-line handling, its MCP
 * exchange over standard input and output, and its log on standard error. Each test builds
 * ProcessOptions through suitebridge(), which removes the Google credential and logging variables
 * so the parent's environment cannot leak in. Alternatively it uses with_credentials(), which adds
 * fixed credentials and points the program at a FakeGoogle. Serving tests call handshake() first,
 * then send JSON-RPC lines built by request() and parse each reply line with read_json(). Closing
 * standard input ends the server, and the exit code and the whole stderr text are then checked.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/calendar.hpp"
#include "vexa/testing/process.hpp"

using vexa::testing::Process;
using vexa::testing::ProcessOptions;
using namespace std::chrono_literals;

namespace {

// Upper bound on every wait for output or exit, so a hung child fails the test instead of blocking
// it.
constexpr auto kLimit = 20s;
// The refusal text a Google tool returns when the program started without credentials; tests
// compare it whole, so any wording change must be made here too.
constexpr const char* kNotAuthenticated =
    "Google Workspace not authenticated. Run the OAuth flow first (--auth) or configure credentials in Vexa "
    "Integrations.";

ProcessOptions suitebridge(std::vector<std::string> args = {}) {
  ProcessOptions o;
  o.program = SUITEBRIDGE_PATH;
  o.args = std::move(args);
  o.env_unset = {"GOOGLE_WORKSPACE_CLIENT_ID", "GOOGLE_WORKSPACE_CLIENT_SECRET", "GOOGLE_WORKSPACE_ACCESS_TOKEN",
                 "GOOGLE_WORKSPACE_REFRESH_TOKEN", "SUITEBRIDGE_LOG", "SUITEBRIDGE_TEST_LOOPBACK"};
  // NO_COLOR=1 keeps ANSI colour codes out of stderr so log lines match as plain text;
  // LogFilterAndColour removes it to test colour itself.
  o.env_set["NO_COLOR"] = "1";
  return o;
}

// The program with credentials in its environment and every Google endpoint at `google`.
ProcessOptions with_credentials(const vexa::fake::FakeGoogle& google) {
  auto o = suitebridge();
  o.env_set["GOOGLE_WORKSPACE_CLIENT_ID"] = "cid";
  o.env_set["GOOGLE_WORKSPACE_CLIENT_SECRET"] = "csecret";
  o.env_set["GOOGLE_WORKSPACE_ACCESS_TOKEN"] = "env-access";
  o.env_set["GOOGLE_WORKSPACE_REFRESH_TOKEN"] = "env-refresh";
  // The fake's base URL goes in this variable; the credential tests expect the program's Google
  // requests to arrive at `google`.
  o.env_set["SUITEBRIDGE_TEST_LOOPBACK"] = google.base_url();
  return o;
}

// Splits on '\n' with getline, so a trailing newline adds no empty last entry: "a\nb\n" gives
// {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Builds one request line by concatenation; `params` is inserted as raw JSON text without
// escaping, so callers must pass valid JSON. request(5, "ping") gives
// {"jsonrpc":"2.0","id":5,"method":"ping","params":{}}.
std::string request(int id, const std::string& method, const std::string& params = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}";
}

// If no line arrives within kLimit this returns the JSON string "no answer" instead of an empty
// value, so the caller's checks on it fail; a line that is not JSON makes parse throw.
nlohmann::json read_json(Process& p) {
  auto line = p.read_line(kLimit);
  if (!line) return nlohmann::json("no answer");
  return nlohmann::json::parse(*line);
}

// Sends initialize with id 1 and expects protocol version 2024-11-05 back although 2025-03-26 was
// asked for, then sends the initialized notification, which has no id and gets no reply. An ASSERT
// failure here returns only from handshake, not from the calling test.
void handshake(Process& p) {
  p.write_line(request(1, "initialize",
                       R"({"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}})"));
  auto init = read_json(p);
  ASSERT_EQ(init["id"], 1) << init;
  EXPECT_EQ(init["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "suitebridge");
  p.write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

// Each flag runs in a fresh process; --help is tested after --serve to show that help still prints
// and exits 0 when another option comes first.
TEST(CommandLine, VersionAndHelpPrintAndExitZero) {
  for (const char* flag : {"--version", "-V"}) {
    Process p(suitebridge({flag}));
    EXPECT_EQ(p.read_rest_of_stdout(kLimit), "suitebridge 0.1.0\n");
    EXPECT_EQ(p.wait(kLimit), 0);
    EXPECT_EQ(p.stderr_text(), "") << "nothing is logged before the options are read";
  }
  for (const char* flag : {"--help", "-h"}) {
    Process p(suitebridge({"--serve", flag}));
    const std::string help = p.read_rest_of_stdout(kLimit);
    EXPECT_EQ(p.wait(kLimit), 0);
    EXPECT_TRUE(help.starts_with("Google Workspace tools via Model Context Protocol\n")) << help;
    EXPECT_NE(help.find("Usage: suitebridge [OPTIONS]"), std::string::npos) << help;
    for (const char* text : {"--serve    Run as MCP server (used by integrations framework)",
                             "--auth     Run OAuth 2.0 authorization flow", "-h, --help     Print help",
                             "-V, --version  Print version"}) {
      EXPECT_NE(help.find(text), std::string::npos) << text;
    }
  }
}

TEST(CommandLine, BadOptionsExitTwoWithNothingOnStandardOutput) {
  const std::vector<std::vector<std::string>> cases = {
      {"--foo"}, {"--serve=yes"}, {"serve"}, {"-s"}, {"--serve", "--serve"}, {"--auth", "--bogus"}};
  for (const auto& args : cases) {
    Process p(suitebridge(args));
    // With stdin closed first, a case that wrongly starts serving still ends instead of waiting
    // for input.
    p.close_stdin();
    EXPECT_EQ(p.read_rest_of_stdout(kLimit), "") << args[0];
    EXPECT_EQ(p.wait(kLimit), 2) << args[0];
    const std::string err = p.stderr_text();
    EXPECT_TRUE(err.starts_with("error: ")) << err;
    // No start-up log line means the options were rejected before the server began.
    EXPECT_EQ(err.find("Starting Suitebridge Server"), std::string::npos);
  }
}

TEST(Serving, InputClosedBeforeInitializeFailsTheHandshake) {
  // No arguments means serving; closing input before initialize makes the program exit 1.
  Process p(suitebridge());
  p.close_stdin();
  EXPECT_EQ(p.read_rest_of_stdout(kLimit), "");
  EXPECT_EQ(p.wait(kLimit), 1);
  const auto log = lines(p.stderr_text());
  ASSERT_GE(log.size(), 2u);
  // The second-to-last line is the logged ERROR and the last is a plain "Error:" line with the
  // same cause; the ASSERT above guarantees both indices exist.
  EXPECT_NE(log[log.size() - 2].find(" ERROR suitebridge: Error starting MCP server: connection closed: initialized request"),
            std::string::npos)
      << p.stderr_text();
  EXPECT_EQ(log.back(), "Error: connection closed: initialized request");
}

TEST(Serving, FullExchangeEndsWithTheShutdownLine) {
  Process p(suitebridge({"--serve"}));
  handshake(p);
  p.write_line(request(2, "tools/list"));
  auto list = read_json(p);
  ASSERT_EQ(list["id"], 2) << list;
  // 111 tools are listed even without credentials.
  EXPECT_EQ(list["result"]["tools"].size(), 111u);

  // Without credentials a Google tool is refused with -32600 and the exact text.
  p.write_line(request(3, "tools/call", R"({"name":"drive_search","arguments":{"query":"report"}})"));
  auto refused = read_json(p);
  EXPECT_EQ(refused["id"], 3);
  EXPECT_EQ(refused["error"]["code"], -32600);
  EXPECT_EQ(refused["error"]["message"], kNotAuthenticated);
  EXPECT_FALSE(refused["error"].contains("data"));

  p.write_line(request(4, "tools/call", R"({"name":"no_such_tool","arguments":{}})"));
  auto missing = read_json(p);
  // An unknown tool gets -32602, unlike -32600 for missing credentials.
  EXPECT_EQ(missing["error"]["code"], -32602);
  EXPECT_EQ(missing["error"]["message"], "tool not found");

  p.write_line(request(5, "ping"));
  // dump() compares the whole reply; nlohmann's default object sorts keys, hence id, jsonrpc,
  // result in that order.
  EXPECT_EQ(read_json(p).dump(), R"({"id":5,"jsonrpc":"2.0","result":{}})");

  p.close_stdin();
  // Closing stdin is the shutdown signal; nothing may follow on stdout.
  EXPECT_EQ(p.read_rest_of_stdout(kLimit), "") << "standard output carries only MCP answers";
  EXPECT_EQ(p.wait(kLimit), 0);
  const auto log = lines(p.stderr_text());
  // Fixed order: start line, missing-credentials warning, ready line, and the shutdown line last;
  // anything between ready and shutdown is unchecked.
  ASSERT_GE(log.size(), 4u) << p.stderr_text();
  EXPECT_NE(log[0].find(" INFO suitebridge: Starting Suitebridge Server v0.1.0"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find(" WARN suitebridge: No Google credentials available: GOOGLE_WORKSPACE_CLIENT_ID not set "
                        "\u2014 starting without client"),
            std::string::npos)
      << log[1];
  EXPECT_NE(log[2].find(" INFO suitebridge: MCP server ready, waiting for connections..."), std::string::npos);
  EXPECT_NE(log.back().find(" INFO suitebridge: Suitebridge Server shutting down"), std::string::npos) << log.back();
}

TEST(Serving, CredentialsFromTheEnvironmentAreUsed) {
  vexa::fake::FakeGoogle google;
  Process p(with_credentials(google));
  handshake(p);
  p.close_stdin();
  EXPECT_EQ(p.wait(kLimit), 0);
  const std::string log = p.stderr_text();
  EXPECT_NE(log.find(" INFO suitebridge: Google client initialized with credentials"), std::string::npos) << log;
  EXPECT_EQ(log.find("No Google credentials"), std::string::npos);
  // None of the secret values may reach the log; the client id "cid" is not checked.
  for (const char* secret : {"csecret", "env-access", "env-refresh"}) EXPECT_EQ(log.find(secret), std::string::npos);
}

// Whether a library whose file name starts with `name` ("libssl.so") is mapped into the process.
bool maps_library(int pid, const std::string& name) {
  // Reads the Linux-only maps file; if it cannot be opened, getline fails at once and the result
  // is false. Matching "/" + name anywhere also accepts versioned files such as libssl.so.3.
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/" + name) != std::string::npos) return true;
  }
  return false;
}

// ICU (time zones, text outside ASCII), libcurl and the TLS libraries it brings are loaded by the first
// call that needs them, not at start-up.
TEST(Serving, LoadsIcuAndTheTlsLibrariesOnlyForTheFirstCallThatNeedsThem) {
  const char* const kLibraries[] = {"libicuuc.so", "libicui18n.so", "libicudata.so",
                                    "libcurl.so",  "libssl.so",     "libcrypto.so"};
  vexa::fake::FakeGoogle google;
  // The fake answers the primary calendar's time zone and an empty event list.
  vexa::fake::calendar::serve_calendar_zone(google, "primary", "Europe/Paris");
  vexa::fake::calendar::serve_events(google, "primary", "[]");
  Process p(with_credentials(google));
  handshake(p);
  p.write_line(request(2, "tools/list"));
  ASSERT_EQ(read_json(p)["result"]["tools"].size(), 111u);
  // After start-up and tools/list, none of the six libraries may be mapped yet.
  for (const char* library : kLibraries) EXPECT_FALSE(maps_library(p.pid(), library)) << library;

  // A date read in the calendar's time zone needs both.
  p.write_line(request(3, "tools/call",
                       R"({"name":"calendar_get_events","arguments":{"time_min":"2025-03-01","time_max":"2025-07-01"}})"));
  const auto answer = read_json(p);
  ASSERT_TRUE(answer.contains("result")) << answer;
  const auto listed = google.requests_to("GET", vexa::fake::calendar::events_path("primary"));
  ASSERT_EQ(listed.size(), 1u);
  const auto pairs = listed[0].query_pairs();
  // Returns the value of the first pair with that key, or "(none)" so a missing parameter shows up
  // in the failure message.
  const auto bound = [&](std::string_view name) {
    for (const auto& [key, value] : pairs) {
      if (key == name) return value;
    }
    return std::string("(none)");
  };
  // Dates are read as midnight in Europe/Paris: 1 March is winter time, +01:00. time_max
  // "2025-07-01" becomes the start of the next day, 2 July, in summer time, +02:00, so the whole
  // last day is covered.
  EXPECT_EQ(bound("timeMin"), "2025-03-01T00:00:00+01:00");
  EXPECT_EQ(bound("timeMax"), "2025-07-02T00:00:00+02:00");
  // That one calendar call must have loaded all six.
  for (const char* library : kLibraries) EXPECT_TRUE(maps_library(p.pid(), library)) << library;
  p.close_stdin();
  EXPECT_EQ(p.wait(kLimit), 0);
}

// One run of LogFilterAndColour: an empty optional leaves the variable unset. info, warn and
// colour say whether the start-up INFO line, the credentials WARN line and an ANSI escape are
// expected on stderr.
struct FilterCase {
  std::optional<std::string> filter;  // SUITEBRIDGE_LOG; none: unset
  std::optional<std::string> no_color;
  bool info, warn, colour;
};

TEST(Serving, LogFilterAndColour) {
  // An unset or unparseable filter shows info and warn, "warn" drops info, and an empty filter
  // shows neither. Colour is off only when NO_COLOR is "1" here; it is on when NO_COLOR is unset,
  // empty, or not valid UTF-8.
  const FilterCase cases[] = {
      {std::nullopt, "1", true, true, false},  {"not a ==== filter", "1", true, true, false},
      {"warn", "1", false, true, false},       {"", "1", false, false, false},
      {"suitebridge=info", std::nullopt, true, true, true}, {"info", "", true, true, true},
      {"info", "\xff", true, true, true},  // a NO_COLOR that is not valid UTF-8 leaves colour on
  };
  for (const auto& c : cases) {
    auto o = suitebridge();
    // Both steps are needed: erasing from env_set stops the base "1", and env_unset keeps the
    // parent's NO_COLOR from being inherited.
    o.env_unset.push_back("NO_COLOR");
    o.env_set.erase("NO_COLOR");
    if (c.filter) o.env_set["SUITEBRIDGE_LOG"] = *c.filter;
    if (c.no_color) o.env_set["NO_COLOR"] = *c.no_color;
    Process p(o);
    handshake(p);
    p.close_stdin();
    EXPECT_EQ(p.wait(kLimit), 0);
    const std::string log = p.stderr_text();
    const std::string what = c.filter.value_or("<unset>");
    EXPECT_EQ(log.find("Starting Suitebridge Server v0.1.0") != std::string::npos, c.info) << what << "\n" << log;
    EXPECT_EQ(log.find("No Google credentials available") != std::string::npos, c.warn) << what << "\n" << log;
    // "\x1b[" begins an ANSI escape sequence, so its presence means colour was written.
    EXPECT_EQ(log.find("\x1b[") != std::string::npos, c.colour) << what << "\n" << log;
  }
}

}  // namespace
