#pragma once
// The time source of every wait, poll, budget and time stamp in tool bodies and the operation store.
//
// Bodies never read std::chrono clocks or sleep directly: they take the clock from their handles, so
// that tests run a ten-second wait in no real time with a fake clock whose pauses advance its own time.
// Time limits of network I/O (HTTP and WebSocket) are real durations handed to the clients instead;
// they bound waits on a peer, which no fake clock can shorten.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace domobridge::util {

class Clock {
 public:
  using Steady = std::chrono::steady_clock;
  using Wall = std::chrono::system_clock;

  virtual ~Clock() = default;
  // Monotonic time, for limits and budgets.
  virtual Steady::time_point now() const = 0;
  // Calendar time, for records and time stamps.
  virtual Wall::time_point wall_now() const = 0;
  // Pauses the calling thread.
  virtual void sleep_for(std::chrono::milliseconds duration) const = 0;
};

// The real clocks and std::this_thread::sleep_for; one shared instance.
const Clock& system_clock();
std::shared_ptr<const Clock> system_clock_handle();

// Calendar time in milliseconds since the Unix epoch, with its fraction; 0 before the epoch.
double wall_ms(const Clock& clock);

// Set when the client cancels the call (shared with the framework's request context).
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline bool is_cancelled(const CancelFlag& flag) { return flag && flag->load(); }

enum class PollEnd { Done, TimedOut, Cancelled };

// Calls `attempt` until it answers true (Done), `limit` has passed since the start (TimedOut) or the
// call is cancelled (Cancelled), pausing `interval` on `clock` after each attempt that answered false.
// The limit is checked before each attempt, so a limit of 0 makes no attempt. The attempt keeps what
// it learnt (the last state read, an error that ends the wait) in its own captures.
template <class Attempt>
PollEnd poll_until(const Clock& clock, std::chrono::milliseconds limit, std::chrono::milliseconds interval,
                   Attempt&& attempt, const CancelFlag& cancelled = {}) {
  const auto start = clock.now();
  while (clock.now() - start < limit) {
    if (is_cancelled(cancelled)) return PollEnd::Cancelled;
    if (attempt()) return PollEnd::Done;
    clock.sleep_for(interval);
  }
  return PollEnd::TimedOut;
}

}  // namespace domobridge::util
