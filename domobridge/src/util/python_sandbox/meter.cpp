#include "util/python_sandbox/meter.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/python_sandbox/value.hpp"

namespace domobridge::util::python_sandbox {
namespace {

// Steps between two readings of the clock.
constexpr std::uint64_t kClockInterval = 4096;

std::string mebibytes(std::uint64_t size) { return fmt::format("{:.4g} MiB", static_cast<double>(size) / (1 << 20)); }

}  // namespace

void fail(std::string message) { throw SandboxFailure{std::move(message)}; }

Meter::Meter(const SandboxLimits& limits) : limits_(limits) {
  start_ = now();
  next_check_ = std::min(kClockInterval, limits_.max_steps + 1);
}

std::chrono::steady_clock::time_point Meter::now() const {
  return limits_.clock ? limits_.clock() : std::chrono::steady_clock::now();
}

void Meter::check_budget() {
  if (steps_ > limits_.max_steps) {
    fail(fmt::format("Program exceeded its work limit of {} steps (loops inside loops do too much work)",
                     limits_.max_steps));
  }
  if (now() - start_ > limits_.time_limit) {
    fail(fmt::format("Program exceeded its time limit of {:g} seconds",
                     std::chrono::duration<double>(limits_.time_limit).count()));
  }
  next_check_ = std::min(steps_ + kClockInterval, limits_.max_steps + 1);
}

void Meter::check_value(const Value& value) const {
  if (value.depth() > kMaxValueDepth) fail("Value nests deeper than 128 levels of lists and dicts");
  check_size(value.weight());
}

void Meter::check_size(std::uint64_t size) const {
  if (size > limits_.max_value_size) {
    fail("Value too large: a value may hold at most " + mebibytes(limits_.max_value_size) + " of data");
  }
}

void Meter::adjust_live(std::int64_t delta) {
  live_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(live_) + delta);
  if (delta > 0 && live_ > limits_.max_live_size) {
    fail("Program holds too much data: its variables may hold at most " + mebibytes(limits_.max_live_size));
  }
}

}  // namespace domobridge::util::python_sandbox
