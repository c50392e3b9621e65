#include "tools/operation_store.hpp"

#include <chrono>

namespace domobridge {

double wall_clock_ms() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  const auto secs = duration_cast<seconds>(since_epoch);
  const auto nanos = duration_cast<nanoseconds>(since_epoch - secs);
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

OperationStore::OperationStore(double now_ms) { contents_.last_cleanup = now_ms; }

}  // namespace domobridge
