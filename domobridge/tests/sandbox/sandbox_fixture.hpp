#pragma once
// Helpers shared by the sandbox tests: run a program over a configuration written as JSON text and
// read the outcome back as compact JSON text or as the failure message; check a table of expressions.
#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "util/python_sandbox/python_sandbox.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::util::python_sandbox::testing {

// The final configuration as compact JSON text, or "error: " and the message. On failure the
// configuration must be unchanged, which every run checks.
inline std::string run(std::string_view code, std::string_view config_json = "{}", const SandboxLimits& limits = {}) {
  auto config = vexa::json::parse_ordered(config_json);
  if (!config) return "bad test configuration";
  const nlohmann::ordered_json before = *config;
  const auto failure = run_python_transform(code, *config, limits);
  if (failure) {
    if (*config != before) return "configuration changed on failure: " + *failure;
    return "error: " + *failure;
  }
  return vexa::json::dump(*config);
}

// What a program run over {} leaves in config['r'] as compact JSON text; else the whole outcome
// (the final configuration, or "error: " and the message).
inline std::string result_of(std::string_view program) {
  const std::string out = run(program);
  if (out.starts_with("{\"r\":")) return out.substr(5, out.size() - 6);
  return out;
}

// The value of `expr` as compact JSON text (via config['r']), or "error: " and the message.
inline std::string value_of(std::string_view expr) { return result_of("config['r'] = " + std::string(expr)); }

// An expression and the text value_of must give for it.
struct ExprCase {
  std::string expr;
  std::string want;
};

template <std::size_t N>
void check_values(const ExprCase (&cases)[N]) {
  for (const auto& c : cases) EXPECT_EQ(value_of(c.expr), c.want) << c.expr;
}

}  // namespace domobridge::util::python_sandbox::testing
