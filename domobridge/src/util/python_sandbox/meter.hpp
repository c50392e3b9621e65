#pragma once
// How a run fails and how its work and data are bounded. Inside the sandbox a failure is thrown as
// SandboxFailure and caught at the module's entry points, which return its message as a value:
// every failure ends the whole lex, parse or run, so nothing in between needs to see it.
#include <chrono>
#include <cstdint>
#include <string>

#include "util/python_sandbox/python_sandbox.hpp"

namespace domobridge::util::python_sandbox {

struct SandboxFailure {
  std::string message;
};

[[noreturn]] void fail(std::string message);

// Deepest nesting of lists and dicts in any value, the same bound as the JSON parser's, so every
// configuration that can be read can be transformed and written back.
inline constexpr std::uint32_t kMaxValueDepth = 128;
// Deepest syntax tree of one expression: operator chains like `a + b + c + …` nest on the left,
// and evaluating them recurses once per level.
inline constexpr std::uint32_t kMaxExpressionDepth = 256;

class Value;

class Meter {
 public:
  explicit Meter(const SandboxLimits& limits);

  // Counts `n` steps of work; fails when the run's budget or wall time is spent.
  void step(std::uint64_t n = 1) {
    steps_ += n;
    if (steps_ >= next_check_) check_budget();
  }
  // Steps for touching `bytes` bytes of text.
  void bytes(std::uint64_t n) { step(n / 64); }

  // Fails when a value that was just built is deeper or larger than a value may be.
  void check_value(const Value& value) const;
  void check_size(std::uint64_t size) const;
  // Adds `delta` to the size of all values bound to variables; fails when that passes the bound.
  void adjust_live(std::int64_t delta);

  [[nodiscard]] const SandboxLimits& limits() const { return limits_; }
  [[nodiscard]] std::uint64_t steps() const { return steps_; }

 private:
  void check_budget();
  std::chrono::steady_clock::time_point now() const;

  const SandboxLimits& limits_;
  std::uint64_t steps_ = 0;
  std::uint64_t next_check_ = 0;
  std::uint64_t live_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace domobridge::util::python_sandbox
