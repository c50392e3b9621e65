#include "client/pool.hpp"

#include <nlohmann/json.hpp>

#include "client/command.hpp"
#include "vexa/log.hpp"

namespace domobridge {
namespace {
constexpr std::string_view kTarget = "domobridge::client::pool";
using json = nlohmann::ordered_json;
}  // namespace

WsPool::WsPool(std::string ws_url, std::string token, WsOptions options, std::size_t max_idle)
    : ws_url_(std::move(ws_url)), token_(std::move(token)), options_(std::move(options)), max_idle_(max_idle) {}

WsPool::~WsPool() = default;

std::unique_ptr<WsConnection> WsPool::take() {
  std::vector<std::unique_ptr<WsConnection>> discarded;  // closed after the lock is released
  std::unique_ptr<WsConnection> found;
  {
    std::lock_guard lock(mu_);
    while (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      if (conn->is_quiet()) {
        found = std::move(conn);
        break;
      }
      discarded.push_back(std::move(conn));
    }
  }
  return found;
}

void WsPool::put(std::unique_ptr<WsConnection> connection) {
  if (!connection || !connection->alive()) return;
  std::unique_ptr<WsConnection> overflow;
  std::lock_guard lock(mu_);
  if (idle_.size() < max_idle_) {
    idle_.push_back(std::move(connection));
  } else {
    overflow = std::move(connection);
  }
}

std::size_t WsPool::idle_count() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

template <class Value, class Attempt>
vexa::Result<Value> WsPool::run(std::string_view type, json params, bool event_command, Attempt attempt) {
  auto conn = take();
  if (!conn) {
    if (event_command) {
      VLOG_DEBUG(kTarget, "Creating new WS connection for event command '{}'", type);
    } else {
      VLOG_DEBUG(kTarget, "Creating new WS connection for command '{}'", type);
    }
    auto opened = WsConnection::connect(ws_url_, token_, options_);
    if (!opened) return vexa::fail(opened.error());
    conn = std::move(*opened);
  }

  auto first = attempt(*conn, params);
  if (first || !is_safe_to_resend(first.error())) {
    put(std::move(conn));
    return first;
  }

  if (event_command) {
    VLOG_WARN(kTarget, "WS event transport error, dropping connection and retrying: {}", first.error().message);
  } else {
    VLOG_WARN(kTarget, "WS transport error, dropping connection and retrying: {}", first.error().message);
  }
  conn.reset();
  if (!event_command) VLOG_DEBUG(kTarget, "Retrying with fresh WS connection");
  auto opened = WsConnection::connect(ws_url_, token_, options_);
  if (!opened) return vexa::fail(opened.error());
  auto second = attempt(**opened, std::move(params));
  if (second) put(std::move(*opened));
  return second;
}

vexa::Result<json> WsPool::command(std::string_view type, json params, std::optional<std::chrono::milliseconds> limit) {
  return run<json>(type, std::move(params), false,
                   [type, limit](WsConnection& c, json p) { return c.send_command(type, std::move(p), limit); });
}

vexa::Result<std::pair<json, json>> WsPool::command_with_event(std::string_view type, json params) {
  return run<std::pair<json, json>>(type, std::move(params), true, [type](WsConnection& c, json p) {
    auto r = c.send_command_with_event(type, std::move(p));
    // The event arrived on a subscription that is still live: the connection must not be lent to a
    // later command, which would find the subscription's events in its way.
    if (r) c.mark_dead();
    return r;
  });
}

bool is_ws_transport_error(const vexa::Error& error) {
  switch (error.kind) {
    case vexa::ErrorKind::NotSent:
    case vexa::ErrorKind::Timeout:
    case vexa::ErrorKind::Transport:
      return true;
    default:
      return false;
  }
}

bool is_safe_to_resend(const vexa::Error& error) { return error.kind == vexa::ErrorKind::NotSent; }

vexa::Result<json> WsPool::command(ha::Command c, std::optional<std::chrono::milliseconds> limit) {
  return command(c.type, std::move(c.params), limit);
}

vexa::Result<std::pair<json, json>> WsPool::command_with_event(ha::Command c) {
  return command_with_event(c.type, std::move(c.params));
}

}  // namespace domobridge
