#pragma once
// What programs can do with values: the operators, the built-in functions and the methods.
#include <string_view>
#include <vector>

#include "util/python_sandbox/parser.hpp"
#include "util/python_sandbox/value.hpp"

namespace domobridge::util::python_sandbox {

class Meter;

// All of these fail by throwing SandboxFailure with the program's message.

Value apply_operator(BinOp op, const Value& left, const Value& right, Meter& meter);
Value negate(const Value& operand);
bool compare(CmpOp op, const Value& left, const Value& right, Meter& meter);

// A call whose callee is a bare name: len, str, int; forbidden and unknown names fail.
Value call_builtin(std::string_view name, const std::vector<Value>& args, Meter& meter);

// Fails for dunder names and names outside the 23 allowed methods.
void admit_method(std::string_view name);
// True for the methods that change their receiver (when they succeed).
bool is_mutating_method(std::string_view name);

struct MethodResult {
  Value result;
  bool mutated = false;  // `receiver` is the changed receiver, to be written back to its place
  Value receiver;
};

// Runs an admitted method on `receiver` (a copy: lists and dicts are copied when shared before
// they change).
MethodResult call_method(Value receiver, std::string_view name, const std::vector<Value>& args, Meter& meter);

}  // namespace domobridge::util::python_sandbox
