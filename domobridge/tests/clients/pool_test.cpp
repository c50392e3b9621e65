/*
 * Exercises WsPool, a pool of WebSocket connections that opens connections on demand, lends idle
 * ones last-in first-out, keeps at most fifty idle and drops dead, subscribed or cancelled ones.
 * Each test starts a FakeHa, scripts its reply per command type, and reads the fake's counters of
 * TCP and WebSocket connections and of raw commands to see how many connections and sends took
 * place. Views made by with_cancellation and until add a cancel flag or a deadline to calls; a
 * connection lent through a cancellation view goes back to the same pool. A command is resent on a
 * fresh connection only when it could not be written whole; is_safe_to_resend decides this by
 * error kind.
 */
#include "client/pool.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"
#include "vexa/json_text.hpp"

namespace domobridge {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using vexa::testing::FakeHa;
using Reply = FakeHa::WsReply;

// Commands that are meant to succeed get a generous limit, so that a loaded machine cannot turn them
// into time-outs; tests that expect a time-out pass a short one.
WsOptions limits(std::chrono::milliseconds command = 10s) {
  // The connect limit is fixed at 10s; only the command limit varies per test.
  WsOptions o;
  o.command_timeout = command;
  o.connect_timeout = 10s;
  return o;
}

// The second command carries id 2, so ids keep counting on the reused connection instead of
// restarting.
TEST(WsPool, ReusesAnIdleConnection) {
  FakeHa ha;
  ha.on_command("get_config", Reply::result({{"version", "1"}}));
  WsPool pool(ha.ws_url(), ha.token(), limits());
  EXPECT_EQ(ha.tcp_connections(), 0);  // nothing is opened before the first command

  ASSERT_TRUE(pool.command("get_config", json::object()));
  EXPECT_EQ(pool.idle_count(), 1u);
  auto second = pool.command("get_config", json::object());
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(vexa::json::dump(*second), R"({"version":"1"})");
  EXPECT_EQ(ha.ws_connections(), 1);
  EXPECT_EQ(ha.ws_commands_raw().back(), R"({"id":2,"type":"get_config"})");
}

// Fills the pool directly with put; take must return order[2], then order[1], showing last-in
// first-out lending.
TEST(WsPool, LendsTheLastReturnedConnectionFirst) {
  FakeHa ha;
  WsPool pool(ha.ws_url(), ha.token(), limits());
  std::vector<WsConnection*> order;
  for (int i = 0; i < 3; ++i) {
    auto c = WsConnection::connect(ha.ws_url(), ha.token());
    ASSERT_TRUE(c);
    order.push_back(c->get());
    pool.put(std::move(*c));
  }
  auto dead = WsConnection::connect(ha.ws_url(), ha.token());
  ASSERT_TRUE(dead);
  (*dead)->mark_dead();
  // Idle count stays at 3 because put refuses a connection marked dead.
  pool.put(std::move(*dead));  // a dead connection never enters the pool
  EXPECT_EQ(pool.idle_count(), 3u);

  auto a = pool.take();
  auto b = pool.take();
  EXPECT_EQ(a.get(), order[2]);
  EXPECT_EQ(b.get(), order[1]);
  // A returned connection goes back on top and is the next one lent.
  pool.put(std::move(b));
  EXPECT_EQ(pool.take().get(), order[1]);
}

// The handler holds every command until all 51 have arrived, forcing 51 simultaneous connections;
// when they all return, only 50 are kept idle.
TEST(WsPool, KeepsAtMostFiftyIdleConnections) {
  FakeHa ha;
  constexpr int kCommands = 51;
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  // Every command waits until all have arrived, so that all 51 are in flight at once.
  ha.on_command("slow", [&](const FakeHa::WsCommand&) {
    std::unique_lock lock(mu);
    ++arrived;
    cv.notify_all();
    // The 20s wait bounds a broken pool so the test fails instead of hanging, and stays below the
    // 30s command limit so no command times out first.
    cv.wait_for(lock, 20s, [&] { return arrived >= kCommands; });
    return Reply::result(true);
  });
  WsOptions o = limits();
  o.command_timeout = 30s;
  WsPool pool(ha.ws_url(), ha.token(), o);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < kCommands; ++i)
    threads.emplace_back([&] {
      if (pool.command("slow", nullptr)) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), kCommands);
  EXPECT_EQ(ha.ws_connections(), kCommands);
  EXPECT_EQ(pool.idle_count(), 50u);
}

// After the fake drops every connection, the pool's idle connection is stale; the retry shows up
// as a second connection, with the last message arriving on connection 2.
TEST(WsPool, AnIdleConnectionClosedByHomeAssistantIsNotUsed) {
  FakeHa ha;
  ha.on_command("cmd", Reply::result(1));
  WsPool pool(ha.ws_url(), ha.token(), limits());
  ASSERT_TRUE(pool.command("cmd", nullptr));
  ha.drop_ws_connections();
  ASSERT_TRUE(ha.wait_until([&] { return ha.open_ws_connections() == 0; }));

  auto r = pool.command("cmd", nullptr);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(ha.ws_connections(), 2);
  // The command went out once, on the new connection.
  auto msgs = ha.ws_messages();
  int sent = 0;
  for (const auto& m : msgs)
    if (m.raw.find("\"type\":\"cmd\"") != std::string::npos) ++sent;
  EXPECT_EQ(sent, 2);  // one before the drop, one after
  EXPECT_EQ(msgs.back().connection, 2);
}

// In every case the command was written, so exactly one command and one connection prove no
// resend; a timed-out, closed or cut connection is not kept idle, while an error reply leaves it
// reusable even though its text mentions a time-out, because the outcome is judged by kind, not
// wording.
TEST(WsPool, AWrittenCommandIsNeverSentAgain) {
  struct Case {
    const char* name;
    Reply reply;
    std::size_t idle_after;
    std::chrono::milliseconds limit = 10s;
  };
  std::vector<Case> cases = {
      {"time-out", Reply::none(), 0, 300ms},
      {"connection closed after the command", Reply::close(), 0},
      {"connection cut after the command", Reply::drop(), 0},
      {"refusal whose text says timed out", Reply::error("timeout", "Request timed out, connection refused"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHa ha;
    ha.on_command("turn_on", c.reply);
    WsPool pool(ha.ws_url(), ha.token(), limits(c.limit));
    auto r = pool.command("turn_on", json{{"entity_id", "light.a"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(ha.ws_commands_raw().size(), 1u);
    EXPECT_EQ(ha.ws_connections(), 1);
    EXPECT_EQ(pool.idle_count(), c.idle_after);
  }
}

// 12u << 20 is 12,582,912 bytes, too large to be written whole to a connection that has stopped
// reading; the pool resends on connection 2, the fake sees only park and big complete, and the
// broken connection is not kept.
TEST(WsPool, ACommandThatCouldNotBeWrittenIsSentOnAFreshConnection) {
  FakeHa ha;
  // After answering, the fake reads nothing more on that connection and then resets it, so a command
  // larger than the sockets' buffers, sent meanwhile, cannot be written whole.
  ha.on_command("park", Reply::result(nullptr).then(Reply::drop().after(300ms)));
  ha.on_command("big", [](const FakeHa::WsCommand& cmd) { return Reply::result(cmd.connection); });
  WsPool pool(ha.ws_url(), ha.token(), limits());
  ASSERT_TRUE(pool.command("park", nullptr));
  ASSERT_EQ(pool.idle_count(), 1u);

  auto r = pool.command("big", json{{"blob", std::string(12u << 20, 'x')}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, 2) << "answered on a second connection";
  EXPECT_EQ(ha.ws_connections(), 2);
  EXPECT_EQ(ha.ws_commands_raw().size(), 2u) << "the first connection never received the command whole";
  EXPECT_EQ(pool.idle_count(), 1u);
}

// The 100ms per-call limit overrides the 30s pool limit, and the message reports it in seconds as
// 0.1s.
TEST(WsPool, APerCommandLimitReplacesThePoolLimit) {
  FakeHa ha;
  ha.on_command("config/automation/config/list", Reply::none());
  WsOptions o = limits();
  o.command_timeout = 30s;
  WsPool pool(ha.ws_url(), ha.token(), o);
  auto r = pool.command("config/automation/config/list", nullptr, 100ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "WS command 'config/automation/config/list' timed out after 0.1s");
}

// The port belonged to a fake that has been destroyed, so connecting fails at once; a wrong token
// fails authentication after a single connection, with no retry.
TEST(WsPool, ConnectFailureIsReportedAtOnce) {
  int port = 0;
  {
    FakeHa gone;
    port = gone.port();
  }
  WsPool pool("ws://127.0.0.1:" + std::to_string(port) + "/api/websocket", "t", limits());
  auto r = pool.command("cmd", nullptr);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("WebSocket connect failed: ")) << r.error().message;

  FakeHa ha("right");
  WsPool wrong(ha.ws_url(), "wrong", limits());
  auto denied = wrong.command("cmd", nullptr);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message, "WebSocket auth failed: Invalid access token or password");
  EXPECT_EQ(ha.ws_connections(), 1);
}

// command_with_event returns the reply with its event in second; the subscribed connection is not
// returned, so the next command opens a second one.
TEST(WsPool, ASubscribedConnectionDoesNotGoBackToThePool) {
  FakeHa ha;
  ha.on_command("render_template", Reply::result(nullptr).then_event({{"result", "on"}}));
  ha.on_command("cmd", Reply::result(1));
  WsPool pool(ha.ws_url(), ha.token(), limits());
  auto r = pool.command_with_event("render_template", json{{"template", "{{ 1 }}"}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(vexa::json::dump(r->second), R"({"result":"on"})");
  EXPECT_EQ(pool.idle_count(), 0u);
  ASSERT_TRUE(pool.command("cmd", nullptr));
  EXPECT_EQ(ha.ws_connections(), 2);
}

// The 120s limits mean only the cancellation can end the call within 20s; the flag is set by
// another thread once the fake shows the call is under way, either awaiting the answer or stuck
// connecting.
TEST(WsPool, ACancelledCallStopsWaitingAndItsConnectionIsClosed) {
  struct Case {
    const char* name;
    std::function<void(FakeHa&)> script;
    std::function<bool(const FakeHa&)> waiting;  // the command is under way
  };
  const std::vector<Case> cases = {
      {"waiting for the answer", [](FakeHa& ha) { ha.on_command("turn_on", Reply::none()); },
       [](const FakeHa& ha) { return !ha.ws_commands_raw().empty(); }},
      {"connecting", [](FakeHa& ha) { ha.set_silent_after_upgrade(true); },
       [](const FakeHa& ha) { return ha.ws_connections() > 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHa ha;
    c.script(ha);
    WsOptions o = limits(120s);
    o.connect_timeout = 120s;
    WsPool pool(ha.ws_url(), ha.token(), o);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    WsPool call = pool.with_cancellation(cancelled);
    std::thread canceller([&] {
      ha.wait_until([&] { return c.waiting(ha); });
      cancelled->store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = call.command("turn_on", json{{"entity_id", "light.a"}});
    canceller.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, vexa::ErrorKind::Cancelled) << r.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_LE(ha.ws_commands_raw().size(), 1u);
    EXPECT_EQ(ha.ws_connections(), 1) << "not tried again";
    EXPECT_EQ(pool.idle_count(), 0u);
    EXPECT_TRUE(ha.wait_until([&] { return ha.open_ws_connections() == 0; }));
    // Nothing more is sent for the cancelled call.
    EXPECT_EQ(call.command("turn_on", nullptr).error().kind, vexa::ErrorKind::Cancelled);
    EXPECT_EQ(ha.ws_connections(), 1);
  }
}

// The flag belongs to the view, not the connection: after the flag is set, the plain pool still
// reuses the returned connection, shown by a single WebSocket connection.
TEST(WsPool, AConnectionLentToACallIsReturnedWithoutItsFlag) {
  FakeHa ha;
  ha.on_command("cmd", Reply::result(1));
  WsPool pool(ha.ws_url(), ha.token(), limits());
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(pool.with_cancellation(cancelled).command("cmd", nullptr));
  ASSERT_EQ(pool.idle_count(), 1u);
  cancelled->store(true);  // the first call is cancelled after it ended
  ASSERT_TRUE(pool.command("cmd", nullptr));
  EXPECT_EQ(ha.ws_connections(), 1);
}

// The 300ms deadline cuts connecting short despite the 120s connect limit; a deadline already past
// fails as Timeout before any TCP connection, and the same pool then works under a future
// deadline.
TEST(WsPool, AViewWithADeadlineBoundsConnectingAndSendsNothingOnceItHasPassed) {
  FakeHa ha;
  ha.set_silent_after_upgrade(true);
  WsOptions o = limits(120s);
  o.connect_timeout = 120s;
  WsPool pool(ha.ws_url(), ha.token(), o);
  const auto start = std::chrono::steady_clock::now();
  auto r = pool.until(start + 300ms).command("cmd", nullptr);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("WebSocket connect failed: ")) << r.error().message;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

  FakeHa answering;
  answering.on_command("cmd", Reply::result(1));
  WsPool other(answering.ws_url(), answering.token(), limits());
  auto late = other.until(std::chrono::steady_clock::now() - 1ms).command("cmd", nullptr);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "WS command 'cmd' not sent: its time limit has passed");
  EXPECT_EQ(late.error().kind, vexa::ErrorKind::Timeout);
  EXPECT_EQ(answering.tcp_connections(), 0);
  ASSERT_TRUE(other.until(std::chrono::steady_clock::now() + 10s).command("cmd", nullptr));
}

// Classification goes by kind only: Other and Protocol texts mention reset or broken pipe yet are
// not transport errors, and only NotSent, a command never written, is safe to resend.
TEST(WsPool, TransportErrorsAreDecidedByKind) {
  struct Case {
    vexa::ErrorKind kind;
    const char* text;
    bool transport;
    bool resend;
  };
  for (auto c : std::vector<Case>{
           {vexa::ErrorKind::NotSent, "WS send failed: Broken pipe", true, true},
           {vexa::ErrorKind::Transport, "WebSocket connection closed", true, false},
           {vexa::ErrorKind::Timeout, "WS command 'x' timed out after 30s", true, false},
           {vexa::ErrorKind::Other, "WS command 'x' failed: connection reset, timed out", false, false},
           {vexa::ErrorKind::Protocol, "WS JSON parse error: broken pipe", false, false},
       }) {
    vexa::Error e(c.text, c.kind);
    EXPECT_EQ(is_ws_transport_error(e), c.transport) << c.text;
    EXPECT_EQ(is_safe_to_resend(e), c.resend) << c.text;
  }
}

}  // namespace
}  // namespace domobridge
