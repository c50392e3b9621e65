/*
 * Tests WsConnection against FakeHa. The cases cover the auth handshake and its failure messages,
 * failures before the handshake, command numbering and frame layout, matching answers to their
 * ids, the states that mark a connection dead, command_with_event, log redaction, TLS
 * verification, and reuse through WsPool. Each test scripts replies per command type on the fake,
 * connects through connect_ok or WsConnection::connect, and compares what the client returns with
 * the raw frames the fake recorded. limits() sets a long command time-out by default, so only
 * tests that pass a short one see time-outs.
 */
#include "client/command.hpp"
#include "client/websocket.hpp"

#include "client/pool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"
#include "vexa/json_text.hpp"
#include "vexa/testing/log_capture.hpp"
#include "vexa/testing/temp_file.hpp"

namespace domobridge {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using vexa::testing::FakeHa;
using Reply = FakeHa::WsReply;
using vexa::testing::TempFile;

// Commands that are meant to succeed get a generous limit, so that a loaded machine cannot turn them
// into time-outs; tests that expect a time-out pass a short one.
WsOptions limits(std::chrono::milliseconds command = 10s) {
  WsOptions o;
  o.command_timeout = command;
  // The connect limit stays at 10 s whatever command limit is asked for.
  o.connect_timeout = 10s;
  return o;
}

// On failure, records a non-fatal test failure with the error message and returns null.
std::unique_ptr<WsConnection> connect_ok(FakeHa& ha, WsOptions options = limits()) {
  auto c = WsConnection::connect(ha.ws_url(), ha.token(), options);
  EXPECT_TRUE(c) << c.error().message;
  return c ? std::move(*c) : nullptr;
}

TEST(WsConnection, HandshakeOutcomes) {
  struct Case {
    const char* name;
    std::function<void(FakeHa&)> script;
    std::string token;
    std::string error;  // empty: connects; ends with "*": a prefix
  };
  // An auth refusal without a message reads "unknown". A wrong first message is echoed in a typed
  // notation of its parsed value. A reply type that is missing or not a string shows as None; a
  // string shows as Some(...).
  std::vector<Case> cases = {
      {"accepted", [](FakeHa&) {}, "test-token", ""},
      {"wrong token", [](FakeHa&) {}, "other", "WebSocket auth failed: Invalid access token or password"},
      {"refusal without message", [](FakeHa& ha) { ha.set_auth_reply_raw(R"({"type":"auth_invalid"})"); },
       "test-token", "WebSocket auth failed: unknown"},
      {"first message not auth_required",
       [](FakeHa& ha) { ha.set_auth_required_raw(R"({"type":"hello","x":[1,-2,2.5,"a\"b\n",null,true,{}]})"); },
       "test-token",
       R"(Expected auth_required, got: Object {"type": String("hello"), "x": Array [Number(1), Number(-2), Number(2.5), String("a\"b\n"), Null, Bool(true), Object {}]})"},
      {"auth reply type is a number", [](FakeHa& ha) { ha.set_auth_reply_raw(R"({"type":42})"); }, "test-token",
       "Unexpected auth response type: None"},
      {"auth reply of another type", [](FakeHa& ha) { ha.set_auth_reply_raw(R"({"type":"auth_pending"})"); },
       "test-token", R"(Unexpected auth response type: Some("auth_pending"))"},
      {"auth reply without type", [](FakeHa& ha) { ha.set_auth_reply_raw(R"([1])"); }, "test-token",
       "Unexpected auth response type: None"},
      {"auth reply not JSON", [](FakeHa& ha) { ha.set_auth_reply_raw("nope"); }, "test-token", "WS JSON parse error: *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHa ha;
    c.script(ha);
    auto conn = WsConnection::connect(ha.ws_url(), c.token, limits());
    if (c.error.empty()) {
      ASSERT_TRUE(conn) << conn.error().message;
      EXPECT_TRUE((*conn)->alive());
      // The auth message takes no id, so a fresh connection's first command id is 1.
      EXPECT_EQ((*conn)->next_id(), 1u);
      auto msgs = ha.ws_messages();
      ASSERT_EQ(msgs.size(), 1u);
      // The token is sent twice: in the auth message and as a bearer header on the upgrade
      // request.
      EXPECT_EQ(msgs[0].raw, R"({"type":"auth","access_token":"test-token"})");
      auto up = ha.ws_upgrades().at(0);
      EXPECT_EQ(up.header("Authorization"), "Bearer test-token");
      EXPECT_EQ(up.target, "/api/websocket");
      EXPECT_EQ(up.header("Host"), "127.0.0.1:" + std::to_string(ha.port()));
    } else {
      ASSERT_FALSE(conn);
      // A trailing * marks a prefix: it is dropped and the rest must begin the message.
      if (c.error.back() == '*') {
        EXPECT_TRUE(conn.error().message.starts_with(c.error.substr(0, c.error.size() - 1))) << conn.error().message;
      } else {
        EXPECT_EQ(conn.error().message, c.error);
      }
    }
  }
}

TEST(WsConnection, ConnectFailuresBeforeTheHandshake) {
  // An http scheme, like a ws URL with an empty host, is refused while the request is still being
  // built.
  auto bad = WsConnection::connect("http://127.0.0.1:1/api/websocket", "t");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("Failed to build WS request: ")) << bad.error().message;
  auto empty_host = WsConnection::connect("ws:///api/websocket", "t");
  ASSERT_FALSE(empty_host);
  EXPECT_TRUE(empty_host.error().message.starts_with("Failed to build WS request: "));

  int port = 0;
  {
    FakeHa gone;
    port = gone.port();
  }
  // The fake was destroyed at the end of the block above, so nothing accepts on its former port.
  auto refused = WsConnection::connect("ws://127.0.0.1:" + std::to_string(port) + "/api/websocket", "t");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("WebSocket connect failed: ")) << refused.error().message;
  // A refused connection counts as NotSent, since nothing was written.
  EXPECT_EQ(refused.error().kind, vexa::ErrorKind::NotSent);

  // A peer that upgrades and then stays silent does not hold the caller forever.
  FakeHa silent;
  silent.set_silent_after_upgrade(true);
  WsOptions o;
  // This 200 ms connect limit is what ends the wait on the silent peer.
  o.connect_timeout = 200ms;
  auto stuck = WsConnection::connect(silent.ws_url(), silent.token(), o);
  ASSERT_FALSE(stuck);
  EXPECT_TRUE(stuck.error().message.starts_with("WebSocket connect failed: ")) << stuck.error().message;
}

TEST(WsConnection, NumbersCommandsAndWritesTheirMembersInOrder) {
  FakeHa ha;
  ha.on_command("config/entity_registry/get", Reply::result({{"entity_id", "light.a"}}));
  ha.on_command("render", Reply::result(1));
  auto conn = connect_ok(ha);

  auto first = conn->send_command("config/entity_registry/get", json{{"entity_id", "light.a"}});
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(vexa::json::dump(*first), R"({"entity_id":"light.a"})");
  // A member named `type` replaces the command type where it stands; other members follow.
  auto second = conn->send_command("ignored", json{{"z", 1}, {"type", "render"}, {"a", nullptr}});
  ASSERT_TRUE(second) << second.error().message;
  ASSERT_TRUE(conn->send_command("render", json::array({1, 2})));
  // Three commands used ids 1 to 3.
  EXPECT_EQ(conn->next_id(), 4u);

  // A null or array payload adds no members, so the third frame holds only id and type.
  EXPECT_EQ(ha.ws_commands_raw(),
            (std::vector<std::string>{R"({"id":1,"type":"config/entity_registry/get","entity_id":"light.a"})",
                                      R"({"id":2,"type":"render","z":1,"a":null})", R"({"id":3,"type":"render"})"}));
}

TEST(WsConnection, ReadsTheAnswerThatCarriesItsId) {
  struct Case {
    const char* name;
    Reply reply;
    std::string result;  // compact JSON, or
    std::string error;
  };
  // A refusal quotes the error object pretty-printed with two-space indentation.
  const std::string refused = "WS command 'cmd' failed: {\n  \"code\": \"not_found\",\n  \"message\": \"Entity not found\"\n}";
  // Success given as the string "true" counts as failure. A float id 1.0, another id, an event
  // carrying the same id, a non-object and a binary frame are all skipped until a result with the
  // command's own id arrives.
  std::vector<Case> cases = {
      {"success without result", Reply::result_without_value(), "null", ""},
      {"refused with error object", Reply::error("not_found", "Entity not found"), "", refused},
      {"success given as a string",
       Reply::raw(R"({"id":1,"type":"result","success":"true","result":5})"), "", "WS command 'cmd' failed: unknown error"},
      {"other messages passed over",
       Reply::raw(R"({"id":1.0,"type":"result","success":true,"result":"float id"})")
           .then(Reply::raw(R"({"id":7,"type":"result","success":true,"result":"other id"})"))
           .then(Reply::raw(R"({"id":1,"type":"event","event":{}})"))
           .then(Reply::raw(R"([1,2])"))
           .then(Reply::binary("\x01\x02"))
           .then(Reply::result("mine")),
       R"("mine")", ""},
      {"a ping is answered while waiting", Reply::ping("abc").then(Reply::result(true)), "true", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHa ha;
    ha.on_command("cmd", c.reply);
    auto conn = connect_ok(ha);
    auto r = conn->send_command("cmd", nullptr);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(vexa::json::dump(*r), c.result);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
    EXPECT_TRUE(conn->alive());  // a refusal leaves the connection usable
  }
  FakeHa ha;
  ha.on_command("cmd", Reply::error("not_found", "Entity not found"));
  auto conn = connect_ok(ha);
  const vexa::Error refusal = conn->send_command("cmd", nullptr).error();
  // The refusal's code and message are also kept as separate fields of the error.
  EXPECT_EQ(refusal.remote_code, "not_found");
  EXPECT_EQ(refusal.remote_message, "Entity not found");

  FakeHa pinger;
  pinger.on_command("cmd", Reply::ping("abc").then(Reply::result(true)));
  auto c2 = connect_ok(pinger);
  ASSERT_TRUE(c2->send_command("cmd", nullptr));
  // Waits until the fake has recorded the pong before comparing; the pong echoes the ping's
  // payload.
  EXPECT_TRUE(pinger.wait_until([&] { return !pinger.pongs().empty(); }));
  EXPECT_EQ(pinger.pongs(), std::vector<std::string>{"abc"});
}

TEST(WsConnection, BrokenConnectionsAreMarkedDead) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
    vexa::ErrorKind kind;
    std::chrono::milliseconds limit = 10s;
    // By default the case keeps the message limit of default WsOptions.
    std::size_t message_limit = WsOptions{}.message_limit;
  };
  // A time-out, a close frame, a cut connection and an oversize answer all leave the connection
  // dead. The time-out message gives the limit in seconds, so 300 ms reads as 0.3s.
  std::vector<Case> cases = {
      {"no answer in time", Reply::none(), "WS command 'cmd' timed out after 0.3s", vexa::ErrorKind::Timeout, 300ms},
      {"close frame", Reply::close(), "WebSocket connection closed", vexa::ErrorKind::Transport},
      {"connection cut", Reply::drop(), "", vexa::ErrorKind::Transport},
      {"answer over the message limit", Reply::result(std::string(4096, 'x')),
       "WS message is larger than the limit of 1024 bytes", vexa::ErrorKind::TooLarge, 10s, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHa ha;
    ha.on_command("cmd", c.reply);
    WsOptions options = limits(c.limit);
    options.message_limit = c.message_limit;
    auto conn = connect_ok(ha, options);
    auto r = conn->send_command("cmd", nullptr);
    ASSERT_FALSE(r);
    if (!c.error.empty()) {
      EXPECT_EQ(r.error().message, c.error);
    }
    EXPECT_EQ(r.error().kind, c.kind) << r.error().message;
    EXPECT_FALSE(conn->alive());
  }
}

TEST(WsConnection, CommandWithEventWaitsForBoth) {
  FakeHa ha;
  // The reply is built from the incoming command so the last event can carry its id. The event
  // with id 99 comes first and must be passed over.
  ha.on_command("subscribe_trigger", [](const FakeHa::WsCommand& cmd) {
    return Reply::result(nullptr)
        .then(Reply::raw(R"({"id":99,"type":"event","event":"not mine"})"))
        .then(Reply::message({{"id", cmd.id}, {"type", "event"}, {"event", {{"variables", 1}}}}));
  });
  ha.on_command("slow_event", Reply::result(nullptr));
  ha.on_command("refused", Reply::error("invalid_format", "bad"));
  auto conn = connect_ok(ha);

  auto r = conn->send_command_with_event("subscribe_trigger", json{{"trigger", {{"platform", "state"}}}});
  ASSERT_TRUE(r) << r.error().message;
  // first is the command's result, null here; second is the matching event's body.
  EXPECT_EQ(vexa::json::dump(r->first), "null");
  EXPECT_EQ(vexa::json::dump(r->second), R"({"variables":1})");

  // A refusal before any event fails the call but keeps the connection alive.
  auto refused = conn->send_command_with_event("refused", nullptr);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("WS command 'refused' failed: {")) << refused.error().message;
  EXPECT_TRUE(conn->alive());

  // With a 300 ms limit, a result arrives but no event. Waiting for the event times out and,
  // unlike the refusal, kills the connection.
  auto hurried = connect_ok(ha, limits(300ms));
  auto late = hurried->send_command_with_event("slow_event", nullptr);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "WS command_with_event 'slow_event' timed out after 0.3s");
  EXPECT_FALSE(hurried->alive());
}

TEST(WsConnection, LogLinesCarryNoSecrets) {
  // Trace level, so every log line the connection writes is captured.
  vexa::testing::LogCapture capture("trace");
  FakeHa ha("s3cret-token");
  ha.on_command("config/auth/create", Reply::result(nullptr));
  // The URL carries user info that must not reach the logs.
  const std::string url = "ws://admin:hunter2@127.0.0.1:" + std::to_string(ha.port()) + "/api/websocket";
  auto conn = WsConnection::connect(url, ha.token(), limits());
  ASSERT_TRUE(conn) << conn.error().message;
  ASSERT_TRUE((*conn)->send_command("config/auth/create", json{{"username", "u"}, {"password", "pw-value"}}));

  const std::string log = capture.text();
  // The password member is masked in the send line; other members and the id are shown.
  EXPECT_NE(log.find("WS send [1]: config/auth/create {\"username\":\"u\",\"password\":\"[redacted]\"}"),
            std::string::npos)
      << log;
  // The logged URL has its user info removed.
  EXPECT_NE(log.find("Connecting to HA WebSocket: ws://127.0.0.1:"), std::string::npos) << log;
  for (const char* secret : {"s3cret-token", "pw-value", "hunter2"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(WsConnection, SecureConnectionsVerifyCertificateAndHostName) {
  auto identity = FakeHa::self_signed({"127.0.0.1", "localhost"});
  FakeHa ha("test-token", identity);
  ha.on_command("cmd", Reply::result("over tls"));
  TempFile ca(identity.cert_pem);
  WsOptions trusting = limits();
  trusting.ca_file = ca.path;

  // Trusted through ca_file, which points at the fake's own certificate.
  auto by_name = WsConnection::connect(ha.ws_url("localhost"), ha.token(), trusting);
  ASSERT_TRUE(by_name) << by_name.error().message;
  auto r = (*by_name)->send_command("cmd", nullptr);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "over tls");
  auto by_address = WsConnection::connect(ha.ws_url("127.0.0.1"), ha.token(), trusting);
  ASSERT_TRUE(by_address) << by_address.error().message;
  // The host name travels as SNI; an address does not.
  EXPECT_EQ(ha.tls_server_names(), (std::vector<std::string>{"localhost", ""}));

  // Not in the trust store: refused before anything is sent.
  auto untrusted = WsConnection::connect(ha.ws_url(), ha.token(), limits());
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().message.starts_with("WebSocket connect failed: ")) << untrusted.error().message;

  // Trusted, but issued for another name.
  auto other = FakeHa::self_signed({"other.example"});
  FakeHa wrong_name("test-token", other);
  TempFile other_ca(other.cert_pem);
  WsOptions other_trust = limits();
  other_trust.ca_file = other_ca.path;
  // The wrong_name server's certificate is trusted but names only other.example, so asking for
  // localhost fails verification.
  auto mismatch = WsConnection::connect(wrong_name.ws_url("localhost"), wrong_name.token(), other_trust);
  ASSERT_FALSE(mismatch);
  EXPECT_TRUE(mismatch.error().message.starts_with("WebSocket connect failed: ")) << mismatch.error().message;
  // Only the two verified connections count. The untrusted and mismatched attempts add none.
  EXPECT_EQ(ha.ws_connections() + wrong_name.ws_connections(), 2);

  // Idle secure connections are reused like plain ones.
  WsPool pool(ha.ws_url(), ha.token(), trusting);
  ASSERT_TRUE(pool.command("cmd", nullptr));
  ASSERT_TRUE(pool.command("cmd", nullptr));
  // Two pooled commands raise the count from 2 to 3, so the second command reused the first one's
  // connection.
  EXPECT_EQ(ha.ws_connections(), 3);
}

TEST(WsNotation, SecretsAndUserInfoStayOutOfLogs) {
  // access_token, client_secret and a password nested inside an array are masked. api_key stays
  // null and type is untouched.
  auto redacted = ha::redact_secrets(json::parse(
      R"({"access_token":"x","nested":[{"password":"p","name":"n"}],"client_secret":"s","api_key":null,"type":"auth"})"));
  EXPECT_EQ(vexa::json::dump(redacted),
            R"({"access_token":"[redacted]","nested":[{"password":"[redacted]","name":"n"}],"client_secret":"[redacted]","api_key":null,"type":"auth"})");
  EXPECT_EQ(url_without_userinfo("wss://user:pw@host:8123/api/websocket"), "wss://host:8123/api/websocket");
  // An @ in the path is not user info, so the URL is left as it is.
  EXPECT_EQ(url_without_userinfo("ws://host/a@b"), "ws://host/a@b");
}

}  // namespace
}  // namespace domobridge
