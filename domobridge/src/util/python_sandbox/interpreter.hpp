#pragma once
// Runs parsed statements over one flat environment of variables.
#include <optional>

#include "util/python_sandbox/parser.hpp"
#include "util/python_sandbox/value.hpp"

namespace domobridge::util::python_sandbox {

class Meter;

// Runs `program` with `config` bound to the given value; gives the final value of `config`, or
// nothing when the program deleted it. Fails by throwing SandboxFailure.
std::optional<Value> run_program(const SandboxProgram& program, Value config, Meter& meter);

}  // namespace domobridge::util::python_sandbox
