#include "vexa/mcp/server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace {

using nlohmann::ordered_json;
using vexa::mcp::Outcome;
using vexa::mcp::Request;
using vexa::mcp::RequestContext;
using vexa::mcp::RpcError;
using namespace std::chrono_literals;

constexpr auto kWait = 10s;  // generous: only reached when something is broken

// A Service on a pair of pipes, run on its own thread, with the client's end in the test.
class PipeSession {
 public:
  PipeSession(vexa::mcp::Handler handler, vexa::mcp::ServeOptions options = {}) {
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    client_write_ = in[1];
    client_read_ = out[0];
    server_read_ = in[0];
    server_write_ = out[1];
    service_.emplace(server_read_, server_write_, std::move(handler), std::move(options));
    // The service keeps its own duplicate of the output descriptor.
    ::close(server_write_);
  }
  // The table is shared with the service, so handlers abandoned at the end of input outlive the test.
  PipeSession(vexa::mcp::MethodTable table, vexa::mcp::ServeOptions options = {})
      : PipeSession(
            [t = std::make_shared<const vexa::mcp::MethodTable>(std::move(table))](Request r, RequestContext c) {
              return t->dispatch(std::move(r), std::move(c));
            },
            std::move(options)) {}
  ~PipeSession() {
    close_input();
    if (thread_.joinable()) thread_.join();
    service_.reset();
    ::close(server_read_);
    ::close(client_read_);
  }

  // Runs the handshake and, when it succeeds and `then_run` is set, the service loop.
  void start(bool then_run = true) {
    thread_ = std::thread([this, then_run] {
      auto hs = service_->handshake();
      handshake_.set_value(hs ? std::string() : hs.error().message);
      if (hs && then_run) ended_.set_value(service_->run());
    });
  }
  std::string handshake_error() {
    auto f = handshake_.get_future();
    EXPECT_EQ(f.wait_for(kWait), std::future_status::ready);
    return f.get();
  }
  std::optional<std::string> end_reason(std::chrono::milliseconds wait = kWait) {
    if (!end_future_.valid()) end_future_ = ended_.get_future();
    if (end_future_.wait_for(wait) != std::future_status::ready) return std::nullopt;
    return end_future_.get();
  }

  void send_raw(std::string_view text) { ASSERT_EQ(::write(client_write_, text.data(), text.size()), (ssize_t)text.size()); }
  void send(std::string_view line) {
    send_raw(line);
    send_raw("\n");
  }
  void close_input() {
    if (client_write_ >= 0) ::close(client_write_);
    client_write_ = -1;
  }

  // The next line the service wrote, or nothing within `wait`.
  std::optional<std::string> read_line(std::chrono::milliseconds wait = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{client_read_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[65536];
      const auto n = ::read(client_read_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }
  ordered_json read_json() {
    auto line = read_line();
    EXPECT_TRUE(line) << "no answer";
    if (!line) return nullptr;
    auto v = vexa::json::parse_ordered(*line);
    EXPECT_TRUE(v) << *line;
    return v ? *v : ordered_json();
  }

  void complete_handshake() {
    start();
    send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
    auto init = read_json();
    ASSERT_EQ(init["id"], 0);
    send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    ASSERT_EQ(handshake_error(), "");
  }

 private:
  int client_write_ = -1, client_read_ = -1, server_read_ = -1, server_write_ = -1;
  std::optional<vexa::mcp::Service> service_;
  std::thread thread_;
  std::promise<std::string> handshake_;
  std::promise<std::string> ended_;
  std::future<std::string> end_future_;
  std::string pending_;
};

// A server answering initialize with a fixed record, plus the standard methods.
vexa::mcp::MethodTable basic_table() {
  vexa::mcp::MethodTable table;
  vexa::mcp::add_standard_methods(table);
  table.add_result("initialize",
                   R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{}},"serverInfo":{"name":"t","version":"1"}})");
  return table;
}

vexa::mcp::ServeOptions workers(std::size_t n) {
  vexa::mcp::ServeOptions o;
  o.worker_threads = n;
  return o;
}

std::string newest_common_version(std::string_view requested, std::string_view offered) {
  return std::string(requested < offered ? requested : offered);
}

TEST(McpHandshake, InitializeAnswerCarriesTheNegotiatedVersion) {
  struct Case {
    const char* params;
    const char* answered;
  };
  const Case cases[] = {
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-03-26"},
      {R"({"protocolVersion":"2025"})", "2025"},
      {R"({"capabilities":{}})", "2025-03-26"},
      {R"({"protocolVersion":7})", "2025-03-26"},
  };
  auto table = basic_table();
  for (const auto& c : cases) {
    PipeSession session(table, {.negotiate_version = newest_common_version});
    session.start();
    session.send(std::string(R"({"jsonrpc":"2.0","id":"init-1","method":"initialize","params":)") + c.params + "}");
    auto line = session.read_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, std::string(R"({"jsonrpc":"2.0","id":"init-1","result":{"protocolVersion":")") + c.answered +
                         R"(","capabilities":{"tools":{}},"serverInfo":{"name":"t","version":"1"}}})")
        << c.params;
    session.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(session.handshake_error(), "");
  }
}

TEST(McpHandshake, FailuresNameTheStepThatWasUnderWay) {
  struct Case {
    std::vector<std::string> lines;
    std::string error;
  };
  const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
  const Case cases[] = {
      {{}, "connection closed: initialized request"},
      {{R"({"jsonrpc":"2.0","method":"notifications/initialized"})"},
       R"(expect initialized request, but received: {"jsonrpc":"2.0","method":"notifications/initialized"})"},
      {{R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"},
       R"(expect initialized request, but received: {"jsonrpc":"2.0","id":1,"method":"tools/list"})"},
      {{init}, "connection closed: initialize notification"},
      {{init, R"({"jsonrpc":"2.0","id":2,"method":"ping"})"},
       R"(expect initialized notification, but received: {"jsonrpc":"2.0","id":2,"method":"ping"})"},
  };
  auto table = basic_table();
  for (const auto& c : cases) {
    PipeSession session(table);
    session.start(false);
    for (const auto& line : c.lines) session.send(line);
    session.close_input();
    EXPECT_EQ(session.handshake_error(), c.error);
  }
}

TEST(McpHandshake, InitializeErrorIsAnsweredAndFailsTheHandshake) {
  PipeSession session([](Request, RequestContext) -> Outcome { return std::unexpected(RpcError{-32603, "nope", {}}); });
  session.start(false);
  session.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"nope"}})");
  EXPECT_EQ(session.handshake_error(), "initialize request failed: nope");
}

TEST(McpHandshake, LineThatIsNotJsonIsAnsweredAndTheHandshakeWaitsOn) {
  auto table = basic_table();
  PipeSession session(table);
  session.start();
  session.send("this is not json");
  auto answer = session.read_json();
  EXPECT_EQ(answer["id"], nullptr);
  EXPECT_EQ(answer["error"]["code"], -32700);
  session.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  EXPECT_EQ(session.read_json()["id"], 1);
  session.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_EQ(session.handshake_error(), "");
}

TEST(McpService, AnswersRequestsAndNeverNotifications) {
  auto table = basic_table();
  // One worker keeps the answers in request order, so the marker below proves what was not answered.
  PipeSession session(table, workers(1));
  session.complete_handshake();

  struct Case {
    std::string line;
    std::string answer;  // empty: no answer expected
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":5,"method":"ping"})", R"({"jsonrpc":"2.0","id":5,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":"a\"b","method":"prompts/list","params":{"cursor":"x"}})",
       R"({"jsonrpc":"2.0","id":"a\"b","result":{"prompts":[]}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"resources/templates/list"})",
       R"({"jsonrpc":"2.0","id":6,"result":{"resourceTemplates":[]}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"completion/complete","params":{}})",
       R"({"jsonrpc":"2.0","id":7,"result":{"completion":{"values":[]}}})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"resources/read"})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"resources/read"}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"no/such \"method\""})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"no/such \"method\""}})"},
      {R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":1}})", ""},
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","id":99,"result":{}})", ""},
      {"not json", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )"},
      {std::string(100000, '['), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: JSON nests)"},
      {"[1,2]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request)"},
      {R"({"jsonrpc":"2.0","id":{"x":1},"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","id":10,"method":5})", R"({"jsonrpc":"2.0","id":10,"error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","id":11,"method":"ping","params":[1]})", R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,)"},
      {R"({"jsonrpc":"2.0","id":12,"method":"ping","params":null})", R"({"jsonrpc":"2.0","id":12,"result":{}})"},
  };
  for (const auto& c : cases) {
    session.send(c.line);
    // A ping after each line proves that nothing (else) was answered in between.
    session.send(R"({"jsonrpc":"2.0","id":"marker","method":"ping"})");
    if (!c.answer.empty()) {
      auto line = session.read_line();
      ASSERT_TRUE(line) << c.line.substr(0, 80);
      EXPECT_EQ(line->substr(0, c.answer.size()), c.answer) << c.line.substr(0, 80);
    }
    EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":"marker","result":{}})") << c.line.substr(0, 80);
  }
}

TEST(McpService, KeepsAnIncompleteLineUntilItsLineBreak) {
  auto table = basic_table();
  PipeSession session(table);
  session.complete_handshake();
  session.send_raw(R"({"jsonrpc":"2.0","id":1,)");
  EXPECT_FALSE(session.read_line(200ms));
  session.send_raw("\"method\":\"ping\"}\r\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n\n   \n");
  // Requests run concurrently, so the two answers may come in either order.
  std::set<int> answered;
  for (int i = 0; i < 2; ++i) answered.insert(session.read_json()["id"].get<int>());
  EXPECT_EQ(answered, (std::set<int>{1, 2}));
  // An unterminated last line at end of input is never answered.
  session.send_raw(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  session.close_input();
  EXPECT_EQ(session.end_reason(), "input closed");
  EXPECT_FALSE(session.read_line(200ms));
}

TEST(McpService, RequestsRunConcurrentlyAndTheFasterIsAnsweredFirst) {
  std::promise<void> release;
  auto released = release.get_future().share();
  vexa::mcp::MethodTable table = basic_table();
  table.add("slow", [released](Request, RequestContext) -> Outcome {
    if (released.wait_for(kWait) != std::future_status::ready) return std::unexpected(RpcError{1, "never released", {}});
    return R"({"done":"slow"})";
  });
  table.add("fast", [](Request, RequestContext) -> Outcome { return R"({"done":"fast"})"; });
  PipeSession session(table, workers(2));
  session.complete_handshake();
  session.send(R"({"jsonrpc":"2.0","id":1,"method":"slow"})");
  session.send(R"({"jsonrpc":"2.0","id":2,"method":"fast"})");
  // The slow request is held until the fast answer has arrived, so the order is certain.
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":2,"result":{"done":"fast"}})");
  release.set_value();
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":1,"result":{"done":"slow"}})");
}

TEST(McpService, CancelledNotificationSetsTheRequestsFlag) {
  std::promise<void> started;
  vexa::mcp::MethodTable table = basic_table();
  table.add("wait", [&started](Request request, RequestContext context) -> Outcome {
    EXPECT_EQ((*request.params)["n"], 1);
    started.set_value();
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!context.is_cancelled() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return context.is_cancelled() ? R"({"cancelled":true})" : R"({"cancelled":false})";
  });
  PipeSession session(table, workers(2));
  session.complete_handshake();
  session.send(R"({"jsonrpc":"2.0","id":"w","method":"wait","params":{"n":1}})");
  ASSERT_EQ(started.get_future().wait_for(kWait), std::future_status::ready);
  // A cancellation naming another id (the number, not the string) changes nothing.
  session.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})");
  session.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"w","reason":"user"}})");
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":"w","result":{"cancelled":true}})");
}

TEST(McpService, EndOfInputReturnsWithoutWaitingForRunningCalls) {
  std::promise<void> started, release;
  auto released = release.get_future().share();
  vexa::mcp::MethodTable table = basic_table();
  table.add("hang", [&started, released](Request, RequestContext) -> Outcome {
    started.set_value();
    released.wait_for(kWait);
    return "{}";
  });
  PipeSession session(table, workers(1));
  session.complete_handshake();
  session.send(R"({"jsonrpc":"2.0","id":1,"method":"hang"})");
  ASSERT_EQ(started.get_future().wait_for(kWait), std::future_status::ready);
  session.close_input();
  EXPECT_EQ(session.end_reason(), "input closed");
  release.set_value();
}

TEST(McpService, AnswersAreWholeLinesUnderConcurrency) {
  vexa::mcp::MethodTable table = basic_table();
  table.add("big", [](Request request, RequestContext) -> Outcome {
    ordered_json result = {{"n", (*request.params)["n"]}, {"pad", std::string(50000, 'x')}};
    return vexa::json::dump(result, true);  // pretty text must still go out as one line
  });
  table.add("boom", [](Request, RequestContext) -> Outcome { throw std::runtime_error("kaput"); });
  PipeSession session(table, workers(4));
  session.complete_handshake();
  constexpr int kRequests = 60;
  for (int i = 0; i < kRequests; ++i) {
    session.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"big","params":{"n":)" +
                 std::to_string(i) + "}}");
  }
  session.send(R"({"jsonrpc":"2.0","id":"b","method":"boom"})");
  std::set<int> seen;
  bool boom_seen = false;
  for (int i = 0; i <= kRequests; ++i) {
    auto v = session.read_json();
    if (v["id"] == "b") {
      EXPECT_EQ(v["error"]["code"], -32603);
      EXPECT_EQ(v["error"]["message"], "Internal error: kaput");
      boom_seen = true;
      continue;
    }
    ASSERT_EQ(v["result"]["n"], v["id"]);
    seen.insert(v["id"].get<int>());
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRequests));
  EXPECT_TRUE(boom_seen);
}

TEST(McpAnswerLine, EnvelopesFromResultAndErrorTexts) {
  EXPECT_EQ(vexa::mcp::answer_line("3", Outcome("{\n  \"a\": \"x\\ny\"\n}")),
            R"({"jsonrpc":"2.0","id":3,"result":{  "a": "x\ny"}})");
  EXPECT_EQ(vexa::mcp::answer_line(R"("id")", std::unexpected(RpcError{-32602, "bad \"x\"", R"({"k":1})"})),
            R"({"jsonrpc":"2.0","id":"id","error":{"code":-32602,"message":"bad \"x\"","data":{"k":1}}})");
}

}  // namespace
