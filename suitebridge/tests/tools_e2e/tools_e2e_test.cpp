// Every tool called through the real program over its standard input and output, without Google
// credentials: a call with `{}` either fails to bind, naming the first required field of the tool's
// published schema, or binds and reaches the tool body, which answers that it is not authenticated.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vexa/testing/process.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kNotAuthenticated =
    "Google Workspace not authenticated. Run the OAuth flow first (--auth) or configure credentials in Vexa "
    "Integrations.";

// The program started with `--serve`, an environment without credentials and a home folder of its own.
class ServerProcess {
 public:
  ServerProcess() : home_(make_home()), process_(options(home_)) {}
  ~ServerProcess() {
    process_.close_stdin();
    process_.wait(5s);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  void send(const json& message) { process_.write_line(message.dump()); }

  // The answer to request `id`, or nullopt when none came within a generous limit.
  std::optional<json> answer(int id) {
    while (auto line = process_.read_line(30s)) {
      json message = json::parse(*line, nullptr, false);
      if (message.is_object() && message.contains("id") && message["id"] == id) return message;
    }
    return std::nullopt;
  }

  std::optional<json> request(int id, const std::string& method, json params) {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return answer(id);
  }

 private:
  static std::filesystem::path make_home() {
    auto dir = std::filesystem::temp_directory_path() / ("suitebridge-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
  }

  static vexa::testing::ProcessOptions options(const std::filesystem::path& home) {
    vexa::testing::ProcessOptions o;
    o.program = SUITEBRIDGE_BINARY;
    o.args = {"--serve"};
    o.env_set["HOME"] = home.string();
    o.env_unset = {"GOOGLE_WORKSPACE_CLIENT_ID", "GOOGLE_WORKSPACE_CLIENT_SECRET", "GOOGLE_WORKSPACE_ACCESS_TOKEN",
                   "GOOGLE_WORKSPACE_REFRESH_TOKEN", "GOOGLE_CLIENT_ID", "GOOGLE_CLIENT_SECRET"};
    return o;
  }

  std::filesystem::path home_;
  vexa::testing::Process process_;
};

class ToolsOverPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto init = server_.request(
        1, "initialize",
        json{{"protocolVersion", "2024-11-05"},
             {"capabilities", json::object()},
             {"clientInfo", {{"name", "tools-e2e"}, {"version", "1"}}}});
    ASSERT_TRUE(init) << "no answer to initialize";
    ASSERT_TRUE(init->contains("result")) << init->dump();
    server_.send(json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  }

  json call(int id, const std::string& name, std::optional<json> arguments) {
    json params = {{"name", name}};
    if (arguments) params["arguments"] = *arguments;
    auto reply = server_.request(id, "tools/call", params);
    return reply ? *reply : json();
  }

  ServerProcess server_;
};

TEST_F(ToolsOverPipes, EveryToolWithEmptyArgumentsBindsOrNamesItsFirstRequiredField) {
  auto list = server_.request(2, "tools/list", json::object());
  ASSERT_TRUE(list && list->contains("result"));
  const json& tools = (*list)["result"]["tools"];
  ASSERT_EQ(tools.size(), 111u);
  int id = 100;
  for (const auto& tool : tools) {
    const std::string name = tool["name"];
    const json& schema = tool["inputSchema"];
    json reply = call(id++, name, json::object());
    SCOPED_TRACE(name);
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    json& error = reply["error"];
    if (schema.contains("required")) {
      EXPECT_EQ(error["code"], -32602);
      EXPECT_EQ(error["message"],
                "failed to deserialize parameters: missing field `" + schema["required"][0].get<std::string>() + "`");
    } else {
      EXPECT_EQ(error["code"], -32600);
      EXPECT_EQ(error["message"], kNotAuthenticated);
    }
    EXPECT_FALSE(error.contains("data"));
  }
}

TEST_F(ToolsOverPipes, NamesMatchExactlyAndArgumentsMayBeLeftOut) {
  for (const char* near : {"Drive_search", "drive_search ", "no_such_tool"}) {
    json reply = call(10, near, json{{"query", "x"}});
    SCOPED_TRACE(near);
    EXPECT_EQ(reply["error"]["code"], -32602);
    EXPECT_EQ(reply["error"]["message"], "tool not found");
  }
  // Without `arguments`, and with null, a record without required fields binds and runs its body.
  EXPECT_EQ(call(11, "sheets_list", std::nullopt)["error"]["code"], -32600);
  EXPECT_EQ(call(12, "calendar_list", json(nullptr))["error"]["code"], -32600);
  json bad = call(13, "drive_search", json{{"query", "x"}, {"max_results", -1}});
  EXPECT_EQ(bad["error"]["code"], -32602);
  EXPECT_EQ(bad["error"]["message"], "failed to deserialize parameters: invalid value: integer `-1`, expected u32");
  // The trigger code generator needs no credentials, so its call reaches the body itself.
  json trigger = call(14, "script_generate_trigger_code", json{{"trigger_type", "time"}, {"function_name", "f"}});
  ASSERT_TRUE(trigger.contains("result") || trigger.contains("error")) << trigger.dump();
  if (trigger.contains("error")) {
    EXPECT_NE(trigger["error"]["code"], -32600) << trigger.dump();
  }
}

}  // namespace
