/*
 * The test clock moves only when code sleeps on it or a test advances it, and a single mutex
 * guards its time and its record of pauses. The steady and wall readings share one elapsed count,
 * so advancing moves both.
 */
#include "support/fake_clock.hpp"

namespace domobridge::testing {

util::Clock::Steady::time_point FakeClock::now() const {
  std::lock_guard lock(mutex_);
  // Steady time starts at the clock's zero point, so a reading equals the elapsed time.
  return Steady::time_point{} + elapsed_;
}

util::Clock::Wall::time_point FakeClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_start_ + elapsed_;
}

// const as the interface requires, yet it changes the mutable fields; the lock keeps pauses from
// several threads recorded whole and in order.
void FakeClock::sleep_for(std::chrono::milliseconds duration) const {
  std::lock_guard lock(mutex_);
  sleeps_.push_back(duration);
  elapsed_ += duration;
}

void FakeClock::advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  elapsed_ += duration;
}

void FakeClock::set_wall_start(Wall::time_point start) {
  std::lock_guard lock(mutex_);
  wall_start_ = start;
}

std::vector<std::chrono::milliseconds> FakeClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

std::chrono::milliseconds FakeClock::elapsed() const {
  std::lock_guard lock(mutex_);
  return elapsed_;
}

}  // namespace domobridge::testing
