#pragma once
// One open, authenticated connection to Home Assistant's WebSocket API.
//
// A connection is used by one thread at a time (the pool lends it to one command). Every operation
// blocks its caller; the command time limit ends a wait that takes too long and marks the connection
// dead, and so does the cancellation flag it watches (the flag of the tool call it serves). Beast and
// TLS stay inside websocket.cpp.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "client/result_text.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {

struct WsOptions {
  // Bounds every command, from its start until its answer (and event) arrived.
  std::chrono::milliseconds command_timeout{std::chrono::seconds(30)};
  // Bounds opening and authenticating a connection, so that a peer that accepts and then stays
  // silent cannot hold a tool call forever.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // Trusted certificates for wss in PEM form; empty means the system trust store.
  std::string ca_file;
  // The longest message read, as the HTTP client's body limit: room for the largest ordinary answers
  // (the registries of a very large home). Receiving stops at the limit: the command fails (TooLarge)
  // and the connection is closed.
  std::size_t message_limit = std::size_t{64} * 1024 * 1024;
};

class WsConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the socket (TCP for ws, verified TLS with SNI for wss), upgrades it with the bearer token
  // and completes Home Assistant's `auth_required` / `auth` / `auth_ok` exchange. The connection then
  // watches `cancelled` (see watch); connecting already ends when it is set.
  static vexa::Result<std::unique_ptr<WsConnection>> connect(std::string_view url, std::string_view token,
                                                             const WsOptions& options = {},
                                                             util::CancelFlag cancelled = {});

  ~WsConnection();
  WsConnection(const WsConnection&) = delete;
  WsConnection& operator=(const WsConnection&) = delete;

  // Sends one numbered command and waits for the `result` message that carries its id; other
  // messages are passed over. Fails with Home Assistant's error (remote_code set from its `code`),
  // with a transport error, or after the command time limit (`limit` when given).
  vexa::Result<nlohmann::ordered_json> send_command(std::string_view type, nlohmann::ordered_json params,
                                                    std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // As send_command, giving the result as text (see ha::ResultText) instead of a JSON tree.
  vexa::Result<ha::ResultText> send_command_for_text(std::string_view type, nlohmann::ordered_json params,
                                                     std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // Decides whether an event is the one a command waits for; the events it refuses are passed over.
  using EventFilter = std::function<bool(const nlohmann::ordered_json& event)>;

  // As send_command, then also waits for the first `event` message with the same id (the first one
  // `wanted` accepts, when given). The subscription stays live on the connection afterwards.
  vexa::Result<std::pair<nlohmann::ordered_json, nlohmann::ordered_json>> send_command_with_event(
      std::string_view type, nlohmann::ordered_json params,
      std::optional<std::chrono::milliseconds> limit = std::nullopt, const EventFilter& wanted = {});

  // The next text message as JSON. Pings are answered, pongs and binary frames passed over.
  // Without a deadline the read waits as long as it takes.
  vexa::Result<nlohmann::ordered_json> read_json(std::optional<Clock::time_point> deadline = std::nullopt);

  // The next text message as it came, with ha::ResultText::kPadding bytes of spare room after it.
  vexa::Result<std::string> read_text(std::optional<Clock::time_point> deadline = std::nullopt);

  // Writes one text frame of compact JSON. A failure here means the frame was not written whole,
  // so the peer never received the message (error kind NotSent).
  vexa::Result<void> send_json(const nlohmann::ordered_json& value,
                               std::optional<Clock::time_point> deadline = std::nullopt);

  bool alive() const { return alive_; }
  std::uint64_t next_id() const { return next_id_.load(); }

  // True when the connection is alive and nothing has arrived on it, not even the peer hanging up.
  // An idle connection that fails this check is not reused: a command written to it might meet a
  // close that was already on its way, and could then not safely be sent again.
  bool is_quiet();

  // Marks the connection unusable (used when a live subscription must not be reused).
  void mark_dead() { alive_ = false; }

  // Every later wait on this connection also ends, within about a tenth of a second, once `cancelled`
  // is set (none: only time limits end waits). A wait ended so fails with a Cancelled error, which is
  // never a reason to send the command again, and leaves the connection closed and dead.
  void watch(util::CancelFlag cancelled);

 private:
  struct Impl;
  explicit WsConnection(std::unique_ptr<Impl> impl, WsOptions options);

  vexa::Result<nlohmann::ordered_json> await_result(std::uint64_t id, std::string_view type,
                                                    Clock::time_point deadline, bool log_skipped);
  vexa::Result<ha::ResultText> await_result_text(std::uint64_t id, std::string_view type, Clock::time_point deadline);
  // Sends the command and waits with `await(id, deadline)`; a time-out names the command.
  template <class Await>
  auto send_and_await(std::string_view type, nlohmann::ordered_json params,
                      std::optional<std::chrono::milliseconds> limit, Await await);
  std::uint64_t take_id();

  std::unique_ptr<Impl> impl_;
  WsOptions options_;
  std::atomic<std::uint64_t> next_id_{1};
  bool alive_ = true;
};

// `value` in the debug notation used by messages and logs: Null, Bool(true), Number(1.5),
// String("a"), Array [..], Object {"k": ..}.
std::string json_debug_notation(const nlohmann::ordered_json& value);

// The URL with any user-info ("user:password@") removed. For log lines and error texts.
std::string url_without_userinfo(std::string_view url);

}  // namespace domobridge
