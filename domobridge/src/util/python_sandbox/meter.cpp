/*
 * Implements fail and the Meter's limit checks. step() adds to a counter and calls check_budget
 * only when a precomputed checkpoint is reached, so the clock is read at most once every
 * kClockInterval steps. check_value and check_size bound one value, while adjust_live keeps a
 * running total for values bound to variables.
 */
#include "util/python_sandbox/meter.hpp"

#include <algorithm>

#include <cstdio>

#include "util/python_sandbox/value.hpp"

namespace domobridge::util::python_sandbox {
namespace {

// Steps between two readings of the clock.
constexpr std::uint64_t kClockInterval = 4096;

// A number the way %g writes it with `digits` significant digits.
std::string shortest(double value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*g", digits, value);
  return buf;
}

// 1 << 20 bytes per MiB with 4 significant digits, so 1572864 prints as "1.5 MiB".
std::string mebibytes(std::uint64_t size) { return shortest(static_cast<double>(size) / (1 << 20), 4) + " MiB"; }

}  // namespace

void fail(std::string message) { throw SandboxFailure{std::move(message)}; }

Meter::Meter(const SandboxLimits& limits) : limits_(limits) {
  start_ = now();
  // The checkpoint is clamped to max_steps + 1, so a small budget is still checked on the first
  // step past it. For example, max_steps 100 gives a next_check_ of 101.
  next_check_ = std::min(kClockInterval, limits_.max_steps + 1);
}

std::chrono::steady_clock::time_point Meter::now() const {
  return limits_.clock ? limits_.clock() : std::chrono::steady_clock::now();
}

void Meter::check_budget() {
  if (steps_ > limits_.max_steps) {
    fail("Program exceeded its work limit of " + std::to_string(limits_.max_steps) +
         " steps (loops inside loops do too much work)");
  }
  if (now() - start_ > limits_.time_limit) {
    fail("Program exceeded its time limit of " +
         shortest(std::chrono::duration<double>(limits_.time_limit).count(), 6) + " seconds");
  }
  // The next checkpoint is 4096 steps later, or one past the budget if that comes sooner.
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
  // Adds through signed arithmetic so a negative delta shrinks the total. Only growth is checked
  // against the bound.
  live_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(live_) + delta);
  if (delta > 0 && live_ > limits_.max_live_size) {
    fail("Program holds too much data: its variables may hold at most " + mebibytes(limits_.max_live_size));
  }
}

}  // namespace domobridge::util::python_sandbox
