#include "util/python_sandbox/python_sandbox.hpp"

#include <new>

#include <nlohmann/json.hpp>

#include "util/python_sandbox/interpreter.hpp"
#include "util/python_sandbox/lexer.hpp"
#include "util/python_sandbox/meter.hpp"
#include "util/python_sandbox/parser.hpp"
#include "util/python_sandbox/value.hpp"
#include "vexa/text.hpp"

namespace domobridge::util::python_sandbox {

std::expected<void, std::string> run_python_transform(std::string_view code, nlohmann::ordered_json& config,
                                                      const SandboxLimits& limits) {
  if (vexa::text::trim_white_space(code).empty()) return std::unexpected(std::string("Empty expression"));
  if (code.size() > limits.max_program_bytes) {
    return std::unexpected("Program too long: " + std::to_string(code.size()) + " bytes (at most " +
                           std::to_string(limits.max_program_bytes) + ")");
  }
  auto tokens = tokenize(code);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  auto program = parse_program(*tokens, limits.max_nesting);
  if (!program) return std::unexpected(std::move(program.error()));
  try {
    Meter meter(limits);
    Value input = from_json(config);
    meter.check_value(input);
    std::optional<Value> result = run_program(*program, std::move(input), meter);
    // A program that deleted `config` leaves the caller's value as it was.
    if (!result) return {};
    if (!result->is_dict()) {
      return std::unexpected(std::string("config must be a dict when the program ends, got ") + type_name(*result));
    }
    config = to_json(*result);
    return {};
  } catch (SandboxFailure& f) {
    return std::unexpected(std::move(f.message));
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("Program ran out of memory"));
  }
}

}  // namespace domobridge::util::python_sandbox
