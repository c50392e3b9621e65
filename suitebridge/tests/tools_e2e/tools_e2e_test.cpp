// Every tool called through the real program over its standard input and output, without Google
// credentials: a call with `{}` either fails to bind, naming the first required field of the tool's
// published schema, or binds and reaches the tool body, which answers that it is not authenticated.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr const char* kNotAuthenticated =
    "Google Workspace not authenticated. Run the OAuth flow first (--auth) or configure credentials in Vexa "
    "Integrations.";

// The program started with `--serve`, an environment without credentials and a home folder of its own.
class ServerProcess {
 public:
  ServerProcess() {
    signal(SIGPIPE, SIG_IGN);
    home_ = std::filesystem::temp_directory_path() / ("suitebridge-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string home = "HOME=" + home_.string();
    char* argv[] = {const_cast<char*>(SUITEBRIDGE_BINARY), const_cast<char*>("--serve"), nullptr};
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(home.c_str()), nullptr};
    if (posix_spawn(&pid_, SUITEBRIDGE_BINARY, &actions, nullptr, argv, envp) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    to_ = to_child[1];
    from_ = from_child[0];
  }

  ~ServerProcess() {
    if (to_ >= 0) close(to_);
    if (pid_ > 0) {
      // Closing standard input ends the server; do not wait for ever if it does not.
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        usleep(50'000);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (from_ >= 0) close(from_);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  bool started() const { return pid_ > 0 && to_ >= 0 && from_ >= 0; }

  void send(const json& message) {
    const std::string line = message.dump() + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = write(to_, line.data() + done, line.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // The answer to request `id`, or nullopt when none came within a generous limit.
  std::optional<json> answer(int id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = read_line(deadline);
      if (!line) return std::nullopt;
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
  std::optional<std::string> read_line(std::chrono::steady_clock::time_point deadline) {
    while (true) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  std::filesystem::path home_;
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

class ToolsOverPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.started());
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
