/*
 * Tests vexa::mcp::Service end to end: the handshake, which messages get answered, concurrent
 * handling, cancellation, queue limits for tool calls, and the bounds on input and answer sizes.
 * PipeSession runs a Service on a thread and talks to it over two pipes, reading answers line by
 * line with timeouts. ScriptedSession takes its input from a callback and holds back the end of
 * input until the expected answers have been read. Handlers block on promises or a Gate, so each
 * test controls exactly when requests finish.
 */
#include "vexa/mcp/server.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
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
    // The `in` pipe carries client bytes to the service and the `out` pipe carries service bytes
    // back. SIGPIPE is ignored above, so a write to a pipe whose reader has gone fails with an
    // error instead of ending the process.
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
              // Every call goes through the one shared table; each copy of this handler holds it
              // alive.
              return t->dispatch(std::move(r), std::move(c));
            },
            std::move(options)) {}
  // Input is closed first so that a handshake or run waiting on input returns and the thread can
  // be joined. The service is destroyed only after that.
  ~PipeSession() {
    close_input();
    if (thread_.joinable()) thread_.join();
    service_.reset();
    ::close(server_read_);
    ::close(client_read_);
  }

  // Runs the handshake and, when it succeeds and `then_run` is set, the service loop.
  void start(bool then_run = true) {
    // The handshake outcome is stored as an empty string on success or as its error message.
    // `ended_` is set only when run was actually started.
    thread_ = std::thread([this, then_run] {
      auto hs = service_->handshake();
      handshake_.set_value(hs ? std::string() : hs.error().message);
      if (hs && then_run) ended_.set_value(service_->run());
    });
  }
  // A promise's future can be fetched only once, so this may be called only once per session.
  std::string handshake_error() {
    auto f = handshake_.get_future();
    EXPECT_EQ(f.wait_for(kWait), std::future_status::ready);
    return f.get();
  }
  std::optional<std::string> end_reason(std::chrono::milliseconds wait = kWait) {
    // The future is fetched once and kept, so a call that times out can be followed by another
    // wait.
    if (!end_future_.valid()) end_future_ = ended_.get_future();
    if (end_future_.wait_for(wait) != std::future_status::ready) return std::nullopt;
    return end_future_.get();
  }

  // The whole text goes out in one write. A large text blocks until the service has read enough of
  // it.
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
  // On failure the test is marked failed and a null value is returned, so the caller's lookups
  // yield null instead of throwing.
  ordered_json read_json() {
    auto line = read_line();
    EXPECT_TRUE(line) << "no answer";
    if (!line) return nullptr;
    auto v = vexa::json::parse_ordered(*line);
    EXPECT_TRUE(v) << *line;
    return v ? *v : ordered_json();
  }

  // Sends initialize with id 0 and reads its answer before the initialized notification.
  // handshake_error then waits for the service thread to report success.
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

// Picks the lexically smaller string, which for date-shaped versions is the older one.
std::string newest_common_version(std::string_view requested, std::string_view offered) {
  return std::string(requested < offered ? requested : offered);
}

TEST(McpHandshake, InitializeAnswerCarriesTheNegotiatedVersion) {
  struct Case {
    const char* params;
    const char* answered;
  };
  // Tracing the second case: "2025-06-18" and "2025-03-26" first differ at '6' versus '3', so the
  // offered "2025-03-26" is answered. "2025" is a prefix of the offered version and compares
  // smaller, so it is kept. The last two rows expect the table's own version when the version is
  // missing or not a string.
  const Case cases[] = {
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-03-26"},
      {R"({"protocolVersion":"2025"})", "2025"},
      {R"({"capabilities":{}})", "2025-03-26"},
      {R"({"protocolVersion":7})", "2025-03-26"},
  };
  auto table = basic_table();
  for (const auto& c : cases) {
    // A fresh session is used per case because the handshake can run only once.
    PipeSession session(table, {.negotiate_version = newest_common_version});
    session.start();
    session.send(std::string(R"({"jsonrpc":"2.0","id":"init-1","method":"initialize","params":)") + c.params + "}");
    auto line = session.read_line();
    ASSERT_TRUE(line);
    // Exact text: only protocolVersion is replaced, and the rest of the fixed record keeps its
    // order.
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
  // With no lines, the input ends while the first step waits. A wrong message in place of
  // initialize, or in place of the notification after it, is quoted in the error.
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
    // Only the handshake runs, so handshake_error reports its failure without a service loop
    // behind it.
    session.start(false);
    for (const auto& line : c.lines) session.send(line);
    session.close_input();
    EXPECT_EQ(session.handshake_error(), c.error);
  }
}

TEST(McpHandshake, InitializeErrorIsAnsweredAndFailsTheHandshake) {
  // The handler fails every call, so initialize is answered with its error and the handshake
  // reports the message.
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
  // A line that cannot be parsed is answered with a null id and -32700, and the handshake stays at
  // its first step.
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
  // Messages without an id draw no answer, even for a known method such as ping; a response-shaped
  // message with id and result draws none either. Unparseable text, nesting 100000 levels deep, an
  // array, or an id that is an object or a fraction are answered with a null id. A non-string
  // method keeps id 10. Array params give -32602, and null params are accepted. Parse-error
  // messages are compared by prefix only.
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
    // Each case line is followed by a marker ping.
    session.send(c.line);
    // A ping after each line proves that nothing (else) was answered in between.
    session.send(R"({"jsonrpc":"2.0","id":"marker","method":"ping"})");
    if (!c.answer.empty()) {
      auto line = session.read_line();
      ASSERT_TRUE(line) << c.line.substr(0, 80);
      // Only the expected prefix is compared, since the rest of some error messages is not fixed.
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
  // 200 ms without an answer shows that the partial line was not handled.
  EXPECT_FALSE(session.read_line(200ms));
  // The first line ends with CRLF and is still answered. The trailing empty and space-only lines
  // must draw nothing, which the final 200 ms read after end of input checks.
  session.send_raw("\"method\":\"ping\"}\r\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n\n   \n");
  // Requests run concurrently, so the two answers may come in either order.
  std::set<int> answered;
  for (int i = 0; i < 2; ++i) answered.insert(session.read_json()["id"].get<int>());
  EXPECT_EQ(answered, (std::set<int>{1, 2}));
  // An unterminated last line at end of input is never answered.
  session.send_raw(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  session.close_input();
  // The service ends with this reason while the unterminated third request is left unanswered.
  EXPECT_EQ(session.end_reason(), "input closed");
  EXPECT_FALSE(session.read_line(200ms));
}

TEST(McpService, RequestsRunConcurrentlyAndTheFasterIsAnsweredFirst) {
  std::promise<void> release;
  auto released = release.get_future().share();
  vexa::mcp::MethodTable table = basic_table();
  table.add("slow", [released](Request, RequestContext) -> Outcome {
    // A broken test ends with an error after kWait instead of hanging.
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
    // The handler checks that params reached it, then signals that it is running.
    EXPECT_EQ((*request.params)["n"], 1);
    started.set_value();
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!context.is_cancelled() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return context.is_cancelled() ? R"({"cancelled":true})" : R"({"cancelled":false})";
  });
  PipeSession session(table, workers(2));
  session.complete_handshake();
  session.send(R"({"jsonrpc":"2.0","id":"w","method":"wait","params":{"n":1}})");
  // Waiting for the handler makes the cancellations arrive while the request is running, not while
  // it is queued.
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
  // One worker is held by the handler when the input closes.
  PipeSession session(table, workers(1));
  session.complete_handshake();
  session.send(R"({"jsonrpc":"2.0","id":1,"method":"hang"})");
  ASSERT_EQ(started.get_future().wait_for(kWait), std::future_status::ready);
  session.close_input();
  // run returns while the handler is still blocked. Releasing it afterwards lets the worker
  // finish.
  EXPECT_EQ(session.end_reason(), "input closed");
  release.set_value();
}

TEST(McpService, AnswersAreWholeLinesUnderConcurrency) {
  vexa::mcp::MethodTable table = basic_table();
  table.add("big", [](Request request, RequestContext) -> Outcome {
    // Each result is about 50 KB, so 60 of them on 4 workers would expose any interleaving of
    // answer lines.
    ordered_json result = {{"n", (*request.params)["n"]}, {"pad", std::string(50000, 'x')}};
    return vexa::json::dump(result, true);  // pretty text must still go out as one line
  });
  // A thrown exception becomes -32603 with "Internal error: " before its what() text.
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
  // kRequests + 1 lines are read: 60 big answers and the boom error, in any order.
  for (int i = 0; i <= kRequests; ++i) {
    auto v = session.read_json();
    if (v["id"] == "b") {
      EXPECT_EQ(v["error"]["code"], -32603);
      EXPECT_EQ(v["error"]["message"], "Internal error: kaput");
      boom_seen = true;
      continue;
    }
    // Each line parses and carries its own n, which shows that no two answers were mixed.
    ASSERT_EQ(v["result"]["n"], v["id"]);
    seen.insert(v["id"].get<int>());
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRequests));
  EXPECT_TRUE(boom_seen);
}

TEST(McpAnswerLine, EnvelopesFromResultAndErrorTexts) {
  // The pretty result's line breaks are dropped and its indentation spaces kept: "{\n  \"a\""
  // becomes "{  \"a\"". The escaped \n inside the string stays as it is. Error data is inserted as
  // raw JSON.
  EXPECT_EQ(vexa::mcp::answer_line("3", Outcome("{\n  \"a\": \"x\\ny\"\n}")),
            R"({"jsonrpc":"2.0","id":3,"result":{  "a": "x\ny"}})");
  EXPECT_EQ(vexa::mcp::answer_line(R"("id")", std::unexpected(RpcError{-32602, "bad \"x\"", R"({"k":1})"})),
            R"({"jsonrpc":"2.0","id":"id","error":{"code":-32602,"message":"bad \"x\"","data":{"k":1}}})");
}

// A gate that blocking handlers wait on until the test opens it (or kWait passes, when broken).
class Gate {
 public:
  void open() { promise_.set_value(); }
  bool wait() const { return opened_.wait_for(kWait) == std::future_status::ready; }

 private:
  std::promise<void> promise_;
  // promise_ is declared before opened_, so it is constructed first and this initializer can read
  // it. The shared future lets many handlers wait at once.
  std::shared_future<void> opened_ = promise_.get_future().share();
};

std::string tool_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":"t"}})";
}

TEST(McpResponsiveness, PingAndToolsListAreAnsweredWhileManyToolCallsBlock) {
  auto gate = std::make_shared<Gate>();
  vexa::mcp::MethodTable table = basic_table();
  table.add_result("tools/list", R"({"tools":[]})");
  table.add("tools/call", [gate](Request, RequestContext) -> Outcome {
    gate->wait();
    return R"({"content":[]})";
  });
  PipeSession session(table);
  session.complete_handshake();
  constexpr int kCalls = 200;
  // 200 tool calls block on the gate under the default options.
  for (int i = 1; i <= kCalls; ++i) session.send(tool_call(i));
  session.send(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  session.send(R"({"jsonrpc":"2.0","id":"l","method":"tools/list"})");
  // No tool call can end before the gate opens, so the next two answers are these.
  std::set<std::string> control;
  for (int i = 0; i < 2; ++i) {
    auto answer = session.read_json();
    // Only string ids are collected, so an early tool-call answer would leave the set short of "p"
    // and "l".
    if (answer["id"].is_string()) control.insert(answer["id"].get<std::string>());
  }
  EXPECT_EQ(control, (std::set<std::string>{"p", "l"}));
  gate->open();
  std::set<int> answered;
  for (int i = 0; i < kCalls; ++i) {
    auto answer = session.read_json();
    // After the gate opens, every one of the 200 calls must be answered with the handler's result.
    ASSERT_EQ(answer["result"], ordered_json::parse(R"({"content":[]})")) << answer;
    answered.insert(answer["id"].get<int>());
  }
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kCalls));
}

TEST(McpResponsiveness, InlineMethodsAreAnsweredWhileEveryThreadIsBusy) {
  auto gate = std::make_shared<Gate>();
  vexa::mcp::MethodTable table = basic_table();
  table.add_result("tools/list", R"({"tools":[]})");
  table.add("slow", [gate](Request, RequestContext) -> Outcome {
    gate->wait();
    return "{}";
  });
  vexa::mcp::ServeOptions options;
  options.worker_threads = 1;
  // ping and tools/list are named as inline methods, which the test shows answered while the one
  // worker thread is held.
  options.inline_methods = {"ping", "tools/list"};
  PipeSession session(table, options);
  session.complete_handshake();
  // The one request thread is held; the inline methods still answer, in the order they came.
  session.send(R"({"jsonrpc":"2.0","id":1,"method":"slow"})");
  session.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  session.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":3,"result":{"tools":[]}})");
  gate->open();
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST(McpResponsiveness, ToolCallThatCannotStartWithinItsLimitIsAnsweredWithAnError) {
  auto gate = std::make_shared<Gate>();
  auto started = std::make_shared<std::atomic<int>>(0);
  vexa::mcp::MethodTable table = basic_table();
  table.add("tools/call", [gate, started](Request, RequestContext) -> Outcome {
    ++*started;
    gate->wait();
    return "{}";
  });
  vexa::mcp::ServeOptions options;
  // Two call threads and a 50 ms start limit: calls 1 and 2 run and block, and call 3 waits in the
  // queue until its limit passes.
  options.call_threads = 2;
  options.call_queue_limit = 50ms;
  PipeSession session(table, options);
  session.complete_handshake();
  for (int i = 1; i <= 3; ++i) session.send(tool_call(i));
  // The refusal names both the count of running calls (2) and the limit (50).
  EXPECT_EQ(session.read_line(),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":"Server busy: 2 tool calls are running and )"
            R"(this call could not start within 50 ms"}})");
  gate->open();
  std::set<int> answered;
  for (int i = 0; i < 2; ++i) answered.insert(session.read_json()["id"].get<int>());
  EXPECT_EQ(answered, (std::set<int>{1, 2}));
  // Only two handler starts show that the refused call never ran.
  EXPECT_EQ(started->load(), 2);
}

TEST(McpResponsiveness, QueuedCallsStartWhenAThreadFreesAndCancelledOnesNeverStart) {
  auto gate = std::make_shared<Gate>();
  struct Seen {
    std::mutex mutex;
    std::vector<int> ids;
  };
  auto seen = std::make_shared<Seen>();
  vexa::mcp::MethodTable table = basic_table();
  table.add("tools/call", [gate, seen](Request request, RequestContext) -> Outcome {
    // id_json is the id's JSON text, here a plain number such as "1".
    const int id = std::stoi(request.id_json);
    {
      std::lock_guard lock(seen->mutex);
      seen->ids.push_back(id);
    }
    // Only call 1 blocks, so the single thread is held while the cancellation for call 2 arrives.
    if (id == 1) gate->wait();
    return "{}";
  });
  vexa::mcp::ServeOptions options;
  options.call_threads = 1;
  // kWait as the start limit keeps any queued call from expiring during the test.
  options.call_queue_limit = kWait;
  PipeSession session(table, options);
  session.complete_handshake();
  for (int i = 1; i <= 3; ++i) session.send(tool_call(i));
  session.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
  // Lines are read in order: once the ping is answered, the cancellation has been taken.
  session.send(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":"p","result":{}})");
  gate->open();
  // One thread takes the calls in order; the cancelled one is neither run nor answered.
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  EXPECT_EQ(session.read_line(), R"({"jsonrpc":"2.0","id":3,"result":{}})");
  std::lock_guard lock(seen->mutex);
  // Call 2 never reached the handler, so only 1 and 3 are recorded, in order.
  EXPECT_EQ(seen->ids, (std::vector<int>{1, 3}));
}

// Serves a scripted input and collects the answers. The input ends only once the expected answers
// have been read, so that requests still waiting for a thread are not dropped by the end of input.
class ScriptedSession {
 public:
  using Source = std::function<std::ptrdiff_t(char*, std::size_t)>;

  // Only the output uses a pipe; the service reads its input through the callback.
  ScriptedSession(Source source, vexa::mcp::ServeOptions options) {
    ::signal(SIGPIPE, SIG_IGN);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    read_fd_ = out[0];
    auto table = std::make_shared<vexa::mcp::MethodTable>(basic_table());
    // The gate is held through a shared_ptr copy, so the reader lambda does not depend on `this`.
    auto end = end_;
    auto held = [source = std::move(source), end](char* buffer, std::size_t size) -> std::ptrdiff_t {
      const auto n = source(buffer, size);
      // When the source reports end of input, the reader blocks until the gate opens, so the
      // service sees the end only after answers() has collected its lines.
      if (n == 0) end->wait();
      return n;
    };
    thread_ = std::thread([held, options = std::move(options), table, write_fd = out[1]] {
      {
        vexa::mcp::Service service(
            held, write_fd, [table](Request r, RequestContext c) { return table->dispatch(std::move(r), std::move(c)); },
            options);
        // The service is destroyed at the end of the inner block, before write_fd is closed.
        if (service.handshake()) service.run();
      }
      ::close(write_fd);
    });
  }
  ~ScriptedSession() {
    // If answers() was never called, the service thread may still be blocked in the reader, and
    // the join would wait without this.
    if (!ended_) end_->open();
    thread_.join();
    ::close(read_fd_);
  }

  // The first `count` lines written after the handshake's answer (fewer when none comes in time);
  // then the input ends.
  std::vector<std::string> answers(std::size_t count) {
    std::vector<std::string> lines;
    char buf[65536];
    while (lines.size() < count) {
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        // The handshake's answer carries id 0 and is skipped.
        if (!line.starts_with(R"({"jsonrpc":"2.0","id":0,)")) lines.push_back(std::move(line));
        continue;
      }
      pollfd p{read_fd_, POLLIN, 0};
      // A quiet period of kWait or end of file stops collecting early, and fewer lines are
      // returned.
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) <= 0) break;
      const auto n = ::read(read_fd_, buf, sizeof buf);
      if (n <= 0) break;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
    // Only now does the held reader return end of input to the service.
    end_->open();
    ended_ = true;
    return lines;
  }

 private:
  int read_fd_ = -1;
  std::thread thread_;
  std::string pending_;
  std::shared_ptr<Gate> end_ = std::make_shared<Gate>();
  bool ended_ = false;
};

// The handshake whose answer answers() skips by its id 0.
const std::string kHandshake = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"
                               "\n"
                               R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                               "\n";
const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPong = R"({"jsonrpc":"2.0","id":1,"result":{}})";

// Hands out the chunks one read at a time, then the end of input.
ScriptedSession::Source chunks(std::vector<std::string> list) {
  auto queue = std::make_shared<std::deque<std::string>>(list.begin(), list.end());
  return [queue](char* buffer, std::size_t size) -> std::ptrdiff_t {
    if (queue->empty()) return 0;
    std::string& front = queue->front();
    const std::size_t n = std::min(size, front.size());
    std::memcpy(buffer, front.data(), n);
    front.erase(0, n);
    if (front.empty()) queue->pop_front();
    return static_cast<std::ptrdiff_t>(n);
  };
}

TEST(McpInputBound, ALineLongerThanTheLimitIsAnsweredAndSkipped) {
  const std::string too_long =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: the message is longer than )"
      R"(the limit of 100 bytes"}})";
  std::string ping_of_100 = kPing;
  // kPing is 40 bytes, so 60 spaces go in before its closing brace and the line becomes exactly
  // 100 bytes.
  ping_of_100.insert(ping_of_100.size() - 1, 100 - ping_of_100.size(), ' ');
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> answers;
  };
  // The limit includes its bound: 100 bytes pass, while 101, as in the case before initialize or
  // the 99 + 2 case, are refused. In every case, input after the long line is still handled.
  const Case cases[] = {
      {"whole line in one read", {kHandshake + std::string(150, 'x') + "\n" + kPing + "\n"}, {too_long, kPong}},
      {"line arriving in pieces",
       {kHandshake, std::string(80, 'x'), std::string(80, 'y'), std::string(100000, 'z'), "zz\n" + kPing + "\n"},
       {too_long, kPong}},
      {"line break in the read that passes the limit", {kHandshake + std::string(99, 'x'), "xx\n" + kPing + "\n"},
       {too_long, kPong}},
      {"line of exactly the limit", {kHandshake + ping_of_100 + "\n"}, {kPong}},
      {"long line cut off by the end of input", {kHandshake, std::string(500, 'x')}, {too_long}},
      {"long line before initialize", {std::string(101, '{') + "\n" + kHandshake + kPing + "\n"}, {too_long, kPong}},
      {"long line before the initialized notification",
       {kHandshake.substr(0, kHandshake.find('\n') + 1) + std::string(101, 'x') + "\n" +
        kHandshake.substr(kHandshake.find('\n') + 1) + kPing + "\n"},
       {too_long, kPong}},
  };
  for (const auto& c : cases) {
    vexa::mcp::ServeOptions options;
    // Each case gets its own session with a 100-byte limit and one worker.
    options.max_message_bytes = 100;
    options.worker_threads = 1;
    ScriptedSession session(chunks(c.input), options);
    EXPECT_EQ(session.answers(c.answers.size()), c.answers) << c.name;
  }
}

TEST(McpInputBound, ASkippedLineIsNeverHeldInMemory) {
  // 64 MiB of one line without a break, then a ping, read through a limit of 1 MiB; the source
  // watches how much memory the heap holds while the service reads.
  constexpr std::size_t kLine = std::size_t{64} << 20;
  struct Stream {
    std::size_t sent = 0;
    std::size_t baseline = 0;
    std::size_t peak = 0;
    std::string tail;
    bool started = false;
  };
  auto stream = std::make_shared<Stream>();
  stream->tail = "\n" + kPing + "\n";
  auto source = [stream](char* buffer, std::size_t size) -> std::ptrdiff_t {
    const auto info = ::mallinfo2();
    // Heap in use is the sum of small-block bytes and mmapped bytes.
    const std::size_t in_use = info.uordblks + info.hblkhd;
    if (!stream->started) {
      stream->started = true;
      // The baseline is taken before any of the long line is read.
      stream->baseline = in_use;
      const std::size_t n = std::min(size, kHandshake.size());
      std::memcpy(buffer, kHandshake.data(), n);  // the handshake fits one read
      return static_cast<std::ptrdiff_t>(n);
    }
    // The peak is sampled at each later read, while the service is consuming the long line.
    stream->peak = std::max(stream->peak, in_use);
    if (stream->sent < kLine) {
      const std::size_t n = std::min(size, kLine - stream->sent);
      std::memset(buffer, 'x', n);
      stream->sent += n;
      return static_cast<std::ptrdiff_t>(n);
    }
    if (stream->tail.empty()) return 0;
    const std::size_t n = std::min(size, stream->tail.size());
    std::memcpy(buffer, stream->tail.data(), n);
    stream->tail.erase(0, n);
    return static_cast<std::ptrdiff_t>(n);
  };
  vexa::mcp::ServeOptions options;
  options.max_message_bytes = std::size_t{1} << 20;
  {
    ScriptedSession session(source, options);
    auto answers = session.answers(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_NE(answers[0].find(R"("code":-32600)"), std::string::npos) << answers[0];
    EXPECT_EQ(answers[1], kPong);
  }
  // The whole 64 MiB was consumed, so the peak covers the full line.
  EXPECT_EQ(stream->sent, kLine);
  EXPECT_LT(stream->peak, stream->baseline + (std::size_t{4} << 20)) << "the long line was kept";
}

TEST(McpAnswerBound, AnAnswerTooLongForOneMessageBecomesAnError) {
  const std::string prefix = R"({"jsonrpc":"2.0","id":1,"result":)";
  // A string result of n characters makes an answer line of prefix + n + 3 bytes, its break included.
  auto result_for_line_of = [&](std::size_t bytes) { return "\"" + std::string(bytes - prefix.size() - 4, 'x') + "\""; };
  struct Case {
    std::size_t limit;  // 0: the default
    std::string result;
    std::string error;  // empty: answered as it is
  };
  // The answer limit excludes its bound: a 199-byte line passes under a limit of 200, and a
  // 200-byte line fails. The default limit of 10485760 bytes behaves alike.
  const Case cases[] = {
      {200, result_for_line_of(199), ""},
      {200, result_for_line_of(200),
       "Internal error: the answer is 200 bytes long; one message must stay below 200 bytes"},
      {0, result_for_line_of((std::size_t{10} << 20) - 1), ""},
      {0, result_for_line_of(std::size_t{10} << 20),
       "Internal error: the answer is 10485760 bytes long; one message must stay below 10485760 bytes (10 MiB)"},
  };
  for (const auto& c : cases) {
    vexa::mcp::MethodTable table = basic_table();
    table.add("big", [result = c.result](Request, RequestContext) -> Outcome { return result; });
    // The same text is used as error data, to bound error answers too.
    table.add("big error", [result = c.result](Request, RequestContext) -> Outcome {
      return std::unexpected(RpcError{-32000, "x", result});
    });
    vexa::mcp::ServeOptions options;
    // A case limit of 0 leaves max_answer_bytes at its default.
    if (c.limit != 0) options.max_answer_bytes = c.limit;
    PipeSession session(table, options);
    session.complete_handshake();
    session.send(R"({"jsonrpc":"2.0","id":1,"method":"big"})");
    auto line = session.read_line();
    ASSERT_TRUE(line);
    if (c.error.empty()) {
      EXPECT_EQ(*line, prefix + c.result + "}");
    } else {
      EXPECT_EQ(*line, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":")" + c.error + "\"}}");
      // An error answer too long for one message (its data) is bounded alike.
      session.send(R"({"jsonrpc":"2.0","id":2,"method":"big error"})");
      auto error = session.read_json();
      EXPECT_EQ(error["error"]["code"], -32603);
    }
  }
}

}  // namespace
