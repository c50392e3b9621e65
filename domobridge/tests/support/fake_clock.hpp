#pragma once
// A clock for tests: time stands still until something sleeps on it or the test advances it, and
// every pause is recorded. A ten-second wait runs in no real time.
#include <chrono>
#include <mutex>
#include <vector>

#include "util/clock.hpp"

namespace domobridge::testing {

class FakeClock final : public util::Clock {
 public:
  // The calendar time at the start: 2024-01-01T00:00:00Z.
  static constexpr std::chrono::seconds kStartEpochSeconds{1704067200};

  Steady::time_point now() const override;
  Wall::time_point wall_now() const override;
  // Records the pause and moves time forward by it.
  void sleep_for(std::chrono::milliseconds duration) const override;

  void advance(std::chrono::milliseconds duration);
  void set_wall_start(Wall::time_point start);
  // Every pause so far, in order.
  std::vector<std::chrono::milliseconds> sleeps() const;
  std::chrono::milliseconds elapsed() const;

 private:
  mutable std::mutex mutex_;
  mutable std::chrono::milliseconds elapsed_{0};
  mutable std::vector<std::chrono::milliseconds> sleeps_;
  Wall::time_point wall_start_{kStartEpochSeconds};
};

}  // namespace domobridge::testing
