// End to end over pipes: the built domobridge serves the catalogue, refuses unknown tools and arguments
// that do not bind, and a call that fails to bind never reaches Home Assistant (a loopback listener
// stands in for it and counts the connections it receives).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/catalog.hpp"
#include "tools/params.hpp"

namespace domobridge::tools {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Accepts connections on 127.0.0.1 and counts them; closes each at once.
class CountingListener {
 public:
  CountingListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~CountingListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

  // Connects once from this process and waits until the connection is counted: shows that the
  // listener would see a connection from the server.
  bool counts_a_probe() {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool connected = ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(c);
    for (int i = 0; connected && i < 200 && count_.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    return connected && count_.load() == 1;
  }
  int connections() const { return count_.load(); }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          ++count_;
          ::close(c);
        }
      }
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  std::thread thread_;
};

// The server process with its standard input and output on pipes.
class Server {
 public:
  explicit Server(int ha_port) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    home_ = std::filesystem::temp_directory_path() / ("domobridge-serve-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    const std::string url = "http://127.0.0.1:" + std::to_string(ha_port);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      ::setenv("HOME", home_.c_str(), 1);
      ::setenv("HOMEASSISTANT_URL", url.c_str(), 1);
      ::setenv("HOMEASSISTANT_TOKEN", "test-token", 1);
      ::unsetenv("HA_ACCESS_TOKEN");
      ::execl(DOMOBRIDGE_BINARY, DOMOBRIDGE_BINARY, "--serve", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_server_ = in[1];
    from_server_ = out[0];
  }
  ~Server() {
    if (to_server_ >= 0) ::close(to_server_);
    int status = 0;
    // The server ends when its input closes; give it a generous while before forcing it.
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    ::close(from_server_);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  void send(const Json& message) {
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(::write(to_server_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // The answer to request `id`, skipping other messages; null after a time-out.
  Json answer(int id) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        const std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        Json msg = Json::parse(line, nullptr, false);
        if (!msg.is_discarded() && msg.contains("id") && msg["id"] == id) return msg;
        continue;
      }
      pollfd p{from_server_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(from_server_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return nullptr;
  }

  Json request(int id, const std::string& method, Json params) {
    send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return answer(id);
  }

 private:
  pid_t pid_ = -1;
  int to_server_ = -1;
  int from_server_ = -1;
  std::string buffer_;
  std::filesystem::path home_;
};

// Arguments that fail to bind for the record, or null when every object binds.
Json failing_arguments(const params::RecordSpec& record) {
  for (const auto& f : record.fields) {
    if (f.required()) return Json::object();
  }
  for (const auto& f : record.fields) {
    // [[]] is refused by every kind but the JSON value kinds.
    if (f.kind != params::Kind::Json && f.kind != params::Kind::OptJson) {
      return Json{{std::string(f.name), Json::array({Json::array()})}};
    }
  }
  return nullptr;
}

TEST(Serve, ListsToolsAndRefusesCallsThatDoNotBindWithoutReachingHomeAssistant) {
  CountingListener ha;
  ASSERT_TRUE(ha.counts_a_probe());
  Server server(ha.port());
  const Json init = server.request(1, "initialize",
                                   Json{{"protocolVersion", "2025-03-26"},
                                        {"capabilities", Json::object()},
                                        {"clientInfo", Json{{"name", "serve-test"}, {"version", "1"}}}});
  ASSERT_TRUE(init.contains("result")) << init.dump();
  server.send(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});

  const ToolCatalog catalog = build_tool_catalog();
  const Json list = server.request(2, "tools/list", Json::object());
  ASSERT_TRUE(list.contains("result")) << list.dump();
  EXPECT_EQ(list["result"]["tools"], Json::parse(catalog.list_result_json())["tools"]);

  const Json bad = server.request(3, "tools/call",
                                  Json{{"name", "ha_search_entities"},
                                       {"arguments", Json::parse(R"({"limit":"abc","query":5})")}});
  ASSERT_TRUE(bad.contains("error")) << bad.dump();
  EXPECT_EQ(bad["error"]["code"], -32602);
  EXPECT_EQ(bad["error"]["message"],
            R"(failed to deserialize parameters: invalid type: string "abc", expected usize)");
  EXPECT_FALSE(bad["error"].contains("data"));

  const Json unknown = server.request(4, "tools/call", Json{{"name", "ha_no_such_tool"}, {"arguments", Json::object()}});
  ASSERT_TRUE(unknown.contains("error")) << unknown.dump();
  EXPECT_EQ(unknown["error"]["code"], -32602);
  EXPECT_EQ(unknown["error"]["message"], "tool not found");

  int id = 100;
  int calls = 0;
  for (const auto& entry : catalog.entries()) {
    const Json args = failing_arguments(*entry.record);
    if (args.is_null()) continue;  // a record that takes any object cannot fail to bind
    ToolCallContext ctx;
    ctx.name = entry.name;
    ctx.arguments = std::make_shared<const Json>(args);
    const auto expected = (*entry.route)(ctx);  // fails in binding, so no body runs here either
    ASSERT_FALSE(expected.has_value()) << entry.name;

    const Json got = server.request(++id, "tools/call", Json{{"name", entry.name}, {"arguments", args}});
    ASSERT_TRUE(got.contains("error")) << entry.name << ": " << got.dump();
    EXPECT_EQ(got["error"]["code"], -32602) << entry.name;
    EXPECT_EQ(got["error"]["message"], expected.error().message) << entry.name;
    ++calls;
  }
  EXPECT_EQ(calls, 82);
  EXPECT_EQ(ha.connections(), 1) << "only the probe connected";
}

}  // namespace
}  // namespace domobridge::tools
