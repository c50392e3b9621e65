#pragma once
// The pool of authenticated WebSocket connections through which every tool sends Home Assistant
// WebSocket commands. Idle connections are kept (at most `max_idle`, last returned lent first); a
// command takes one, or opens a new one when none is idle, and gives it back afterwards.
//
// A command is sent a second time, on a fresh connection, only when the first attempt failed before
// its message was written whole: Home Assistant never saw it. A command that was written and then
// timed out or lost its connection is not repeated, because it may already have acted.
//
// A WsPool value is a handle: copies share the same idle connections. A tool call works through a
// view of the server's pool bound to its cancellation flag (with_cancellation), so that its
// commands stop waiting as soon as the call is cancelled.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/websocket.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {

namespace ha {
struct Command;
}

class WsPool {
 public:
  using Clock = WsConnection::Clock;

  WsPool(std::string ws_url, std::string token, WsOptions options = {}, std::size_t max_idle = 50);
  ~WsPool();

  // A view of this pool (the same idle connections) whose commands, connecting included, stop
  // waiting within about a tenth of a second once `cancelled` is set: they fail with a Cancelled
  // error, are never sent again, and their connection is closed instead of going back to the pool.
  WsPool with_cancellation(util::CancelFlag cancelled) const;
  // A view whose commands, connecting included, end by `deadline` at the latest (a Timeout error);
  // a command is not even sent once the deadline has passed.
  WsPool until(Clock::time_point deadline) const;

  // Sends one command and yields its result (see WsConnection::send_command). `limit`, when given,
  // bounds the command in place of the pool's command time limit.
  vexa::Result<nlohmann::ordered_json> command(std::string_view type, nlohmann::ordered_json params,
                                               std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // The same for a command made by one of the builders of client/commands/ (the way tool bodies send).
  vexa::Result<nlohmann::ordered_json> command(ha::Command command,
                                               std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // The same, giving the result as text for a reader of its own (see ha::ResultText): for the large
  // answers that are read without a JSON tree.
  vexa::Result<ha::ResultText> command_for_text(ha::Command command,
                                                std::optional<std::chrono::milliseconds> limit = std::nullopt);

  vexa::Result<std::pair<nlohmann::ordered_json, nlohmann::ordered_json>> command_with_event(
      ha::Command command, const WsConnection::EventFilter& wanted = {});
  // Sends one command and yields its result and its first event (the first one `wanted` accepts,
  // when given). The connection carries a live subscription afterwards, so it is closed instead of
  // going back to the pool.
  vexa::Result<std::pair<nlohmann::ordered_json, nlohmann::ordered_json>> command_with_event(
      std::string_view type, nlohmann::ordered_json params, const WsConnection::EventFilter& wanted = {});

  // The most recently returned idle connection that is alive and quiet, or null. Connections met on
  // the way that are dead, or that received anything while idle, are closed.
  std::unique_ptr<WsConnection> take();

  // Gives a connection back: kept when alive and fewer than `max_idle` are idle, else closed.
  void put(std::unique_ptr<WsConnection> connection);

  std::size_t idle_count() const;

 private:
  struct Shared;

  template <class Value, class Attempt>
  vexa::Result<Value> run(std::string_view type, nlohmann::ordered_json params, bool event_command,
                          std::optional<std::chrono::milliseconds> limit, Attempt attempt);
  // A new connection, within this view's deadline and watching its flag.
  vexa::Result<std::unique_ptr<WsConnection>> open() const;
  // The time limit of one command of this view: `limit` or the pool's, cut at the deadline.
  std::chrono::milliseconds command_limit(std::optional<std::chrono::milliseconds> limit) const;

  std::shared_ptr<Shared> shared_;
  util::CancelFlag cancelled_;
  std::optional<Clock::time_point> deadline_;
};

// Whether an error means the connection under the command broke (connect or send failure, read
// failure, closed or ended stream, time-out). Decided by the error's kind, never by its words.
bool is_ws_transport_error(const vexa::Error& error);

// Whether a failed command may be sent again: only when it failed before it was written.
bool is_safe_to_resend(const vexa::Error& error);

}  // namespace domobridge
