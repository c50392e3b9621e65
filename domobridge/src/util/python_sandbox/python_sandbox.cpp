/*
 * Runs one transform from start to end. The text is checked for blankness and length, then
 * tokenized and parsed. The configuration is converted to a sandbox value, checked against the
 * meter's size bounds, and run. Every failure, whether a SandboxFailure or running out of memory,
 * becomes the returned message. `config` is written only after the final value passes the dict
 * check.
 */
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

std::optional<std::string> run_python_transform(std::string_view code, nlohmann::ordered_json& config,
                                                const SandboxLimits& limits) {
  if (vexa::text::trim_white_space(code).empty()) return "Empty expression";
  if (code.size() > limits.max_program_bytes) {
    return "Program too long: " + std::to_string(code.size()) + " bytes (at most " +
           std::to_string(limits.max_program_bytes) + ")";
  }
  try {
    // Parsing comes before the configuration is converted, so a program that fails to parse costs
    // no conversion.
    const SandboxProgram program = parse_program(tokenize(code), limits.max_nesting);
    Meter meter(limits);
    Value input = from_json(config);
    meter.check_value(input);
    std::optional<Value> result = run_program(program, std::move(input), meter);
    // A program that deleted `config` leaves the caller's value as it was.
    if (!result) return std::nullopt;
    if (!result->is_dict()) return std::string("config must be a dict when the program ends, got ") + type_name(*result);
    config = to_json(*result);
    return std::nullopt;
  } catch (SandboxFailure& f) {
    return std::move(f.message);
  } catch (const std::bad_alloc&) {
    return "Program ran out of memory";
  }
}

}  // namespace domobridge::util::python_sandbox
