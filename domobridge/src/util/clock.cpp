/*
 * Supplies the real clock as one process-wide SystemClock, handed out shared or by reference, and
 * converts a clock's calendar time to milliseconds since the epoch.
 */
#include "util/clock.hpp"

#include <thread>

namespace domobridge::util {
namespace {

class SystemClock final : public Clock {
 public:
  Steady::time_point now() const override { return Steady::now(); }
  Wall::time_point wall_now() const override { return Wall::now(); }
  void sleep_for(std::chrono::milliseconds duration) const override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::shared_ptr<const Clock> system_clock_handle() {
  // Built on the first call; every handle shares this one instance, which keeps system_clock's
  // reference valid.
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

const Clock& system_clock() { return *system_clock_handle(); }

double wall_ms(const Clock& clock) {
  using namespace std::chrono;
  const auto since_epoch = clock.wall_now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  // Whole seconds and the nanosecond remainder are converted separately so the fraction keeps its
  // precision, e.g. 1.5 s gives (1 + 0.5) × 1000 = 1500.0.
  const auto secs = duration_cast<seconds>(since_epoch);
  const auto nanos = duration_cast<nanoseconds>(since_epoch - secs);
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

}  // namespace domobridge::util
