// The installed programs: `cmake --install` puts the three programs into <prefix>/bin (component
// "programs") and the bundled guest host with component "host"; each installed server starts from
// there and completes the MCP handshake.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vexa/testing/process.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Installs once per suite into a fresh temporary prefix shared by all tests, and removes it
// afterwards.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/vexa-install-XXXXXX";
    prefix_ = ::mkdtemp(tmpl);
    for (const char* component : {"programs", "host"}) {
      // Installs each component separately into the same prefix. Paths are single-quoted for the
      // shell, and a nonzero exit stops setup and shows the command.
      const std::string command = std::string("'") + CMAKE_COMMAND_PATH + "' --install '" + BUILD_DIR + "' --prefix '" +
                                  prefix_.string() + "' --component " + component + " > /dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
  static void TearDownTestSuite() {
    // Errors are ignored, so a prefix that cannot be fully removed never fails the suite.
    std::error_code ignored;
    fs::remove_all(prefix_, ignored);
  }

  static fs::path prefix_;
};

fs::path Installed::prefix_;

TEST_F(Installed, ProgramsAndHostAreInBin) {
  for (const char* name : {"domobridge", "suitebridge", "cinepane", "guest_host_run"}) {
    const fs::path program = prefix_ / "bin" / name;
    EXPECT_TRUE(fs::is_regular_file(program)) << program;
    // Checks only the owner's execute bit.
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
  }
}

TEST_F(Installed, EachServerCompletesTheHandshake) {
  struct Case {
    const char* program;
    const char* name;
  };
  for (const Case c : {Case{"domobridge", "domobridge"}, Case{"suitebridge", "suitebridge"}}) {
    const fs::path home = prefix_ / (std::string("home-") + c.program);
    fs::create_directories(home);
    vexa::testing::ProcessOptions o;
    o.program = (prefix_ / "bin" / c.program).string();
    o.args = {"--serve"};
    // Starts from an empty environment with a per-server HOME inside the prefix, so no user
    // settings and no colour codes reach the server.
    o.inherit_env = false;
    o.env_set = {{"HOME", home.string()}, {"NO_COLOR", "1"}};
    vexa::testing::Process p(o);
    p.write_line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",)"
                 R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})");
    auto line = p.read_line(20s);
    ASSERT_TRUE(line) << c.program << " stderr:\n" << p.stderr_text();
    const auto answer = nlohmann::json::parse(*line);
    EXPECT_EQ(answer["id"], 1) << *line;
    EXPECT_TRUE(answer["result"].contains("serverInfo")) << *line;
    // The notification gets no reply, so the next line read is the tools/list answer.
    p.write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    p.write_line(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    auto tools = p.read_line(20s);
    ASSERT_TRUE(tools) << c.program;
    EXPECT_FALSE(nlohmann::json::parse(*tools)["result"]["tools"].empty()) << c.name;
    // Closing stdin is what should end the server; it is expected to exit with 0 within 20
    // seconds.
    p.close_stdin();
    EXPECT_EQ(p.wait(20s), 0) << c.program << " stderr:\n" << p.stderr_text();
  }
}

}  // namespace
