#pragma once
// The pool of authenticated WebSocket connections through which every tool sends Home Assistant
// WebSocket commands. Idle connections are kept (at most `max_idle`, last returned lent first); a
// command takes one, or opens a new one when none is idle, and gives it back afterwards.
//
// A command is sent a second time, on a fresh connection, only when the first attempt failed before
// its message was written whole: Home Assistant never saw it. A command that was written and then
// timed out or lost its connection is not repeated, because it may already have acted.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/websocket.hpp"
#include "vexa/error.hpp"

namespace domobridge {

namespace ha {
struct Command;
}

class WsPool {
 public:
  WsPool(std::string ws_url, std::string token, WsOptions options = {}, std::size_t max_idle = 50);
  ~WsPool();

  // Sends one command and yields its result (see WsConnection::send_command). `limit`, when given,
  // bounds the command in place of the pool's command time limit.
  vexa::Result<nlohmann::ordered_json> command(std::string_view type, nlohmann::ordered_json params,
                                               std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // The same for a command made by one of the builders of client/commands/ (the way tool bodies send).
  vexa::Result<nlohmann::ordered_json> command(ha::Command command,
                                               std::optional<std::chrono::milliseconds> limit = std::nullopt);
  vexa::Result<std::pair<nlohmann::ordered_json, nlohmann::ordered_json>> command_with_event(ha::Command command);
  // Sends one command and yields its result and its first event. The connection carries a live
  // subscription afterwards, so it is closed instead of going back to the pool.
  vexa::Result<std::pair<nlohmann::ordered_json, nlohmann::ordered_json>> command_with_event(
      std::string_view type, nlohmann::ordered_json params);

  // The most recently returned idle connection that is alive and quiet, or null. Connections met on
  // the way that are dead, or that received anything while idle, are closed.
  std::unique_ptr<WsConnection> take();

  // Gives a connection back: kept when alive and fewer than `max_idle` are idle, else closed.
  void put(std::unique_ptr<WsConnection> connection);

  std::size_t idle_count() const;

 private:
  template <class Value, class Attempt>
  vexa::Result<Value> run(std::string_view type, nlohmann::ordered_json params, bool event_command,
                          Attempt attempt);

  std::string ws_url_;
  std::string token_;
  WsOptions options_;
  std::size_t max_idle_;
  mutable std::mutex mu_;  // guards idle_ only; never held while connecting or sending
  std::vector<std::unique_ptr<WsConnection>> idle_;
};

// Whether an error means the connection under the command broke (connect or send failure, read
// failure, closed or ended stream, time-out). Decided by the error's kind, never by its words.
bool is_ws_transport_error(const vexa::Error& error);

// Whether a failed command may be sent again: only when it failed before it was written.
bool is_safe_to_resend(const vexa::Error& error);

}  // namespace domobridge
