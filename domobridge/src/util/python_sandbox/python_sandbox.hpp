#pragma once
// The sandbox that runs `python_transform` programs: a small Python subset (assignments, del,
// if/elif/else, for, while, a few built-in functions and list, dict and text methods) over the
// dashboard configuration, which the program sees as the variable `config`.
//
// The program is text an assistant wrote, so every run is bounded: program size, nesting, the
// depth and size of the values it builds, the total work and the wall time. Exceeding a bound ends
// the run with a message like any other failure. The sandbox reaches nothing but its arguments.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace domobridge::util::python_sandbox {

struct SandboxLimits {
  // Longest program text, in bytes.
  std::size_t max_program_bytes = 64 * 1024;
  // Deepest nesting of brackets, parentheses, `not` and blocks in the program text.
  std::size_t max_nesting = 64;
  // Total work of one run: one step per statement and per expression evaluated, plus steps in
  // proportion to the items and bytes that copies, searches, comparisons and conversions touch.
  std::uint64_t max_steps = 5'000'000;
  // Size of one value and of all values bound to variables together, counted as the bytes of its
  // texts and keys plus 16 for every value in it (a 1 MiB dashboard counts about 1.5 MiB).
  std::uint64_t max_value_size = 32ull << 20;
  std::uint64_t max_live_size = 64ull << 20;
  // Wall time of one run, read from `clock` (steady_clock::now when empty) every few thousand steps.
  std::chrono::milliseconds time_limit{5000};
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// Runs `code` with `config` bound to a copy of the given value. Gives nothing on success: the
// final value of `config` has then replaced the given one (a program that deletes `config` leaves
// it as it was), and it is still a JSON object. On failure gives the message that says what went
// wrong, and `config` is left untouched.
std::optional<std::string> run_python_transform(std::string_view code, nlohmann::ordered_json& config,
                                                const SandboxLimits& limits = {});

}  // namespace domobridge::util::python_sandbox
