/*
 * Keeps authenticated WebSocket connections to Home Assistant for reuse and sends each command
 * through one of them. Every public command method goes through run, which checks the view's
 * cancellation flag and deadline, borrows a connection with take or opens one, makes one attempt,
 * and gives the connection back with put. A second attempt on a fresh connection follows only when
 * the first failed with a NotSent error. Views made by with_cancellation and until are copies that
 * share one Shared block, so the idle list and its mutex are common to all of them.
 */
#include "client/pool.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/command.hpp"
#include "vexa/log.hpp"

namespace domobridge {
namespace {
constexpr std::string_view kTarget = "domobridge::client::pool";
using json = nlohmann::ordered_json;
}  // namespace

// State common to every copy of a pool: settings fixed at construction and the idle list, whose
// back is the most recently returned connection.
struct WsPool::Shared {
  std::string ws_url;
  std::string token;
  WsOptions options;
  std::size_t max_idle = 0;
  std::mutex mu;  // guards idle only; never held while connecting or sending
  std::vector<std::unique_ptr<WsConnection>> idle;
};

WsPool::WsPool(std::string ws_url, std::string token, WsOptions options, std::size_t max_idle)
    : shared_(std::make_shared<Shared>()) {
  shared_->ws_url = std::move(ws_url);
  shared_->token = std::move(token);
  shared_->options = std::move(options);
  shared_->max_idle = max_idle;
}

WsPool::~WsPool() = default;

// The view shares the idle connections and keeps any deadline already set; only the flag is
// replaced.
WsPool WsPool::with_cancellation(util::CancelFlag cancelled) const {
  WsPool view = *this;
  view.cancelled_ = std::move(cancelled);
  return view;
}

WsPool WsPool::until(Clock::time_point deadline) const {
  WsPool view = *this;
  // A deadline can only move earlier: a view that ends in 5 s, asked to end in 8 s, still ends in
  // 5 s.
  view.deadline_ = deadline_ ? std::min(*deadline_, deadline) : deadline;
  return view;
}

std::unique_ptr<WsConnection> WsPool::take() {
  // Refused connections are destroyed when this function returns, after the lock's scope has
  // ended, so closing them never holds the mutex.
  std::vector<std::unique_ptr<WsConnection>> discarded;  // closed after the lock is released
  std::unique_ptr<WsConnection> found;
  {
    std::lock_guard lock(shared_->mu);
    auto& idle = shared_->idle;
    while (!idle.empty()) {
      auto conn = std::move(idle.back());
      idle.pop_back();
      // The search runs from the back, so the most recently returned connection is tried first;
      // one that fails the check is discarded, not put back.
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
  connection->watch({});  // the call that used it may be cancelled later; the next one brings its own flag
  // Declared before the lock so that, destroyed after it, a connection refused by a full pool is
  // closed once the mutex is free.
  std::unique_ptr<WsConnection> overflow;
  std::lock_guard lock(shared_->mu);
  // With max_idle 0, every returned connection is closed.
  if (shared_->idle.size() < shared_->max_idle) {
    shared_->idle.push_back(std::move(connection));
  } else {
    overflow = std::move(connection);
  }
}

std::size_t WsPool::idle_count() const {
  std::lock_guard lock(shared_->mu);
  return shared_->idle.size();
}

vexa::Result<std::unique_ptr<WsConnection>> WsPool::open() const {
  WsOptions options = shared_->options;
  if (deadline_) {
    // Only the connect time is cut to what remains before the deadline; the other options are
    // copied unchanged.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
    options.connect_timeout = std::min(options.connect_timeout, left);
  }
  return WsConnection::connect(shared_->ws_url, shared_->token, options, cancelled_);
}

std::chrono::milliseconds WsPool::command_limit(std::optional<std::chrono::milliseconds> limit) const {
  auto chosen = limit.value_or(shared_->options.command_timeout);
  if (deadline_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
    // Example: no limit, a command timeout of 30000 ms and a deadline 4000 ms away give 4000 ms; a
    // deadline already passed gives 0, not a negative span.
    chosen = std::min(chosen, std::max(left, std::chrono::milliseconds(0)));
  }
  return chosen;
}

template <class Value, class Attempt>
vexa::Result<Value> WsPool::run(std::string_view type, json params, bool event_command,
                                std::optional<std::chrono::milliseconds> limit, Attempt attempt) {
  // Nothing is sent for a call already cancelled, nor once this view's time is up.
  auto refused = [&]() -> std::optional<vexa::Error> {
    if (util::is_cancelled(cancelled_)) return vexa::Error("WS command cancelled", vexa::ErrorKind::Cancelled);
    if (deadline_ && Clock::now() >= *deadline_)
      return vexa::Error(fmt::format("WS command '{}' not sent: its time limit has passed", type),
                         vexa::ErrorKind::Timeout);
    return std::nullopt;
  };
  // Checked before a connection is taken, so a refused command neither borrows nor opens one.
  if (auto stop = refused()) return vexa::fail(std::move(*stop));
  auto conn = take();
  if (!conn) {
    if (event_command) {
      VLOG_DEBUG(kTarget, "Creating new WS connection for event command '{}'", type);
    } else {
      VLOG_DEBUG(kTarget, "Creating new WS connection for command '{}'", type);
    }
    auto opened = open();
    if (!opened) return vexa::fail(opened.error());
    conn = std::move(*opened);
  }
  // The connection watches this view's flag for the attempt; put clears it again.
  conn->watch(cancelled_);

  // params is copied into the attempt here, which keeps it intact for a possible second attempt.
  auto first = attempt(*conn, params, command_limit(limit));
  // A success, or any failure other than NotSent, ends the call; put then keeps the connection
  // only if it is still alive.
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
  // Checked again, because the first attempt may have used up the time or seen the flag set.
  if (auto stop = refused()) return vexa::fail(std::move(*stop));
  if (!event_command) VLOG_DEBUG(kTarget, "Retrying with fresh WS connection");
  auto opened = open();
  if (!opened) return vexa::fail(opened.error());
  auto second = attempt(**opened, std::move(params), command_limit(limit));
  // After a failed second attempt, its connection is closed when opened goes out of scope.
  if (second) put(std::move(*opened));
  return second;
}

vexa::Result<json> WsPool::command(std::string_view type, json params, std::optional<std::chrono::milliseconds> limit) {
  return run<json>(type, std::move(params), false, limit,
                   [type](WsConnection& c, json p, std::chrono::milliseconds l) {
                     return c.send_command(type, std::move(p), l);
                   });
}

vexa::Result<ha::ResultText> WsPool::command_for_text(ha::Command c, std::optional<std::chrono::milliseconds> limit) {
  const std::string_view type = c.type;
  return run<ha::ResultText>(type, std::move(c.params), false, limit,
                             [type](WsConnection& conn, json p, std::chrono::milliseconds l) {
                               return conn.send_command_for_text(type, std::move(p), l);
                             });
}

vexa::Result<std::pair<json, json>> WsPool::command_with_event(std::string_view type, json params,
                                                               const WsConnection::EventFilter& wanted) {
  return run<std::pair<json, json>>(type, std::move(params), true, std::nullopt,
                                    [type, &wanted](WsConnection& c, json p, std::chrono::milliseconds l) {
    auto r = c.send_command_with_event(type, std::move(p), l, wanted);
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

// Timeout and Transport count as transport errors but are not resent, since the message may
// already have reached Home Assistant.
bool is_safe_to_resend(const vexa::Error& error) { return error.kind == vexa::ErrorKind::NotSent; }

vexa::Result<json> WsPool::command(ha::Command c, std::optional<std::chrono::milliseconds> limit) {
  return command(c.type, std::move(c.params), limit);
}

vexa::Result<std::pair<json, json>> WsPool::command_with_event(ha::Command c, const WsConnection::EventFilter& wanted) {
  return command_with_event(c.type, std::move(c.params), wanted);
}

}  // namespace domobridge
