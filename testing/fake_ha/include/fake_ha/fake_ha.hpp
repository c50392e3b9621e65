#pragma once
// FakeHa: an in-process Home Assistant for tests, on an ephemeral loopback port.
//
// It speaks Home Assistant's REST API (bearer token checked on every request) and its WebSocket API
// (`auth_required` -> `auth` -> `auth_ok` / `auth_invalid`, numbered commands answered by `result`
// and `event` messages, `ping` -> `pong`) on one port, answers from fixtures or from per-test
// handlers, and records every request and message byte for byte, in arrival order.
//
// Typical use:
//
//   vexa::testing::FakeHa ha;                       // listens on 127.0.0.1:<ephemeral>
//   (FakeHa tls_ha("token", FakeHa::self_signed()); serves https and wss instead)
//   ha.set_state(R"({"entity_id":"light.kitchen","state":"on","attributes":{}})"_json);
//   ha.on("POST", "/api/services/light/turn_on", FakeHa::HttpReply::json(nlohmann::ordered_json::array()));
//   ha.on_command("config/entity_registry/list", FakeHa::WsReply::result(entries));
//   ha.on_command("render_template", [](const FakeHa::WsCommand& c) {
//     return FakeHa::WsReply::result(nullptr).then_event({{"result", "42"}});
//   });
//
//   RestClient rest(ha.url(), ha.token(), 5, std::make_shared<vexa::http::Client>(), 0);
//   WsPool pool(ha.ws_url(), ha.token());
//   ... run the code under test ...
//   EXPECT_EQ(ha.ws_messages().at(0).raw, R"({"id":1,"type":"config/entity_registry/list"})");
//   EXPECT_EQ(ha.requests("POST", "/api/services/light/turn_on").size(), 1u);
//
// Built-in REST routes (a handler registered with `on` for the same method and path wins):
//   GET  /api/                     {"message":"API running."}
//   GET  /api/config               the config fixture (`set_config`; a small default)
//   GET  /api/states               every state fixture, in the order they were set
//   GET  /api/states/<entity_id>   that state, or 404 {"message":"Entity not found."}
//   GET  /api/services             the services fixture (`set_services`; default [])
//   POST /api/services/<d>/<s>     []
//   anything else                  404 with the text "404: Not Found"
// A request without "Authorization: Bearer <token>" is answered 401 "401: Unauthorized" and is
// recorded all the same.
//
// WebSocket commands without a handler: `ping` is answered with `pong`, anything else with
// {"success":false,"error":{"code":"unknown_command","message":"Unknown command."}}.
//
// Failures to script: a reply can be delayed (`after`), never sent (`none`), or replaced by a
// dropped connection (`drop`) or a close frame (`close`); `hang` keeps a REST request open without
// an answer. `set_auth_required_raw`, `set_auth_reply_raw` and `set_silent_after_upgrade` script the
// handshake. `drop_ws_connections` cuts every open WebSocket connection from the server side.
//
// Handlers run on the thread that serves their connection (one thread per connection), so a handler
// may block, for example on a latch that several concurrent commands meet. Everything is
// thread-safe. The destructor ends every connection and joins every thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vexa::testing {

class FakeHa {
 public:
  using Json = nlohmann::ordered_json;
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // One REST request as it arrived.
  struct HttpRequest {
    int connection = 0;  // 1 for the first TCP connection the fake accepted, 2 for the next, ...
    std::string method;
    std::string target;  // path and query, as sent
    std::string path;    // target without the query
    std::string query;   // after "?", empty when none
    Headers headers;     // in arrival order
    std::string body;    // raw bytes
    // The first header with this name (ASCII case ignored), if any.
    std::optional<std::string> header(std::string_view name) const;
  };

  struct HttpReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    Headers headers;
    std::chrono::milliseconds delay{0};
    bool hang = false;  // keep the connection open, never answer
    bool drop = false;  // close the connection without an answer

    static HttpReply json(const Json& value, int status = 200);
    static HttpReply text(std::string body, int status = 200, std::string content_type = "text/plain");
    static HttpReply empty(int status = 200);
    static HttpReply hanging();
    static HttpReply dropping();
    HttpReply after(std::chrono::milliseconds d) &&;
  };
  using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

  // One WebSocket command (any text message after authentication).
  struct WsCommand {
    int connection = 0;    // WebSocket connection number, 1 for the first upgrade
    std::uint64_t id = 0;  // its `id` when that is an unsigned integer, else 0
    std::string type;      // its `type` when that is a string
    Json message;          // parsed; null when the text was not JSON
    std::string raw;       // the text frame as received
  };

  // What the fake does in answer to one command: a list of steps run in order.
  class WsReply {
   public:
    // {"id":<id>,"type":"result","success":true,"result":<value>}
    static WsReply result(Json value);
    // {"id":<id>,"type":"result","success":true} (no `result` member)
    static WsReply result_without_value();
    // {"id":<id>,"type":"result","success":false,"error":{"code":<code>,"message":<message>}}
    static WsReply error(std::string code, std::string message);
    // A message as given, `id` not filled in.
    static WsReply message(Json value);
    static WsReply raw(std::string text);  // a text frame with exactly these bytes
    static WsReply binary(std::string bytes);
    static WsReply ping(std::string payload);
    static WsReply none();      // no answer; the connection stays open and keeps reading
    static WsReply drop();      // close the TCP connection without a close frame
    static WsReply close();     // send a close frame and end the connection

    // {"id":<id>,"type":"event","event":<value>}
    WsReply then_event(Json value) &&;
    WsReply then(WsReply next) &&;
    // Wait this long before the first step.
    WsReply after(std::chrono::milliseconds delay) &&;

    struct Step {
      enum Kind { Result, ResultNoValue, Error, Event, Message, Raw, Binary, Ping, Drop, Close } kind;
      Json value;
      std::string text;
      std::string code;
      std::chrono::milliseconds delay{0};
    };
    std::vector<Step> steps;
  };
  using WsHandler = std::function<WsReply(const WsCommand&)>;

  // One WebSocket text message received, authentication messages included.
  struct WsMessage {
    int connection = 0;
    std::string raw;
  };

  // A certificate and its key in PEM form, for serving https and wss.
  struct TlsIdentity {
    std::string cert_pem;
    std::string key_pem;
  };
  // A fresh self-signed certificate for these host names and IP addresses (subject alternative
  // names). Tests trust it by writing cert_pem to a file and naming that file as the CA file.
  static TlsIdentity self_signed(const std::vector<std::string>& names = {"127.0.0.1", "localhost"});

  // With `tls`, every connection starts with a TLS handshake (https and wss).
  explicit FakeHa(std::string token = "test-token", std::optional<TlsIdentity> tls = std::nullopt);
  ~FakeHa();
  FakeHa(const FakeHa&) = delete;
  FakeHa& operator=(const FakeHa&) = delete;

  std::string url(std::string_view host = "127.0.0.1") const;     // http(s)://<host>:<port>
  std::string ws_url(std::string_view host = "127.0.0.1") const;  // ws(s)://<host>:<port>/api/websocket
  int port() const { return port_; }
  const std::string& token() const { return token_; }

  // --- fixtures ---
  void set_state(Json state);  // keyed by its entity_id; replaces in place or appends
  void remove_state(std::string_view entity_id);
  std::vector<Json> states() const;  // the state fixtures, in the order they were set
  void set_config(Json config);
  void set_services(Json services);

  // --- REST scripting ---
  void on(std::string method, std::string path, HttpHandler handler);
  void on(std::string method, std::string path, HttpReply reply);
  // For every path that starts with `prefix` (after exact-path handlers were looked up).
  void on_prefix(std::string method, std::string prefix, HttpHandler handler);

  // --- WebSocket scripting ---
  void on_command(std::string type, WsHandler handler);
  void on_command(std::string type, WsReply reply);
  // Replace the first message of every new connection (the default is
  // {"type":"auth_required","ha_version":"2024.1.0"}).
  void set_auth_required_raw(std::string text);
  // Replace the answer to the `auth` message (default: auth_ok, or auth_invalid for a wrong token).
  void set_auth_reply_raw(std::string text);
  // After the upgrade, send nothing at all.
  void set_silent_after_upgrade(bool silent);
  // Cut every open WebSocket connection at the TCP level.
  void drop_ws_connections();

  // --- records ---
  std::vector<HttpRequest> requests() const;
  std::vector<HttpRequest> requests(std::string_view method, std::string_view path) const;
  std::vector<WsMessage> ws_messages() const;       // every text message, in arrival order
  std::vector<std::string> ws_commands_raw() const; // messages after authentication only
  std::vector<Json> ws_commands_without_ids() const; // the same, parsed, each without its "id"
  std::vector<HttpRequest> ws_upgrades() const;     // the upgrade requests
  std::vector<std::string> pongs() const;           // payloads of pong frames received
  std::vector<std::string> tls_server_names() const; // SNI of each TLS handshake ("" when none)
  int tls_handshake_failures() const;               // TLS handshakes the client broke off
  int tcp_connections() const;                      // TCP connections accepted so far
  int ws_connections() const;                       // WebSocket upgrades so far
  int open_ws_connections() const;                  // WebSocket connections open right now
  void clear_records();

  // Waits until `pred` holds (checked after every recorded event) or the time is up.
  bool wait_until(const std::function<bool()>& pred,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::string token_;
  bool tls_ = false;
  int port_ = 0;
};

}  // namespace vexa::testing
