// The arithmetic, comparison and membership operators.
#include <cmath>
#include <cstring>
#include <string>

#include "util/python_sandbox/meter.hpp"
#include "util/python_sandbox/operations.hpp"

namespace domobridge::util::python_sandbox {
namespace {

// Signed 64-bit arithmetic that wraps around in two's complement instead of overflowing.
std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
// Converting through unsigned makes +, - and * wrap modulo 2^64, so INT64_MAX + 1 gives INT64_MIN
// instead of overflowing.
std::uint64_t bits(std::int64_t v) { return static_cast<std::uint64_t>(v); }

Value concatenate(const Value& left, const Value& right, Meter& meter) {
  if (left.is_text()) {
    // Text is bounded by left's weight plus right's bytes before anything is allocated. The work
    // is charged at one step per 64 bytes.
    meter.check_size(left.weight() + right.text().size());
    meter.bytes(left.text().size() + right.text().size());
    const std::string& a = left.text();
    const std::string& b = right.text();
    std::string out(a.size() + b.size(), '\0');
    std::memcpy(out.data(), a.data(), a.size());
    std::memcpy(out.data() + a.size(), b.data(), b.size());
    return Value::text(std::move(out));
  }
  meter.check_size(left.weight() + right.weight());
  // Lists cost one step per item of both operands, and the items are copied into the new list.
  meter.step(left.items().size() + right.items().size());
  std::vector<Value> items;
  items.reserve(left.items().size() + right.items().size());
  items.insert(items.end(), left.items().begin(), left.items().end());
  items.insert(items.end(), right.items().begin(), right.items().end());
  return Value::list(std::move(items));
}

// The result takes the divisor's sign. For (-7, 3): -7 % 3 is -1, the signs differ, so the result
// is 2. For (7, -3): 1 becomes -2.
std::int64_t floor_modulo(std::int64_t a, std::int64_t b) {
  if (b == -1) return 0;  // INT64_MIN % -1 would overflow; every remainder by -1 is 0
  std::int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

bool contains(const Value& container, const Value& needle, Meter& meter) {
  switch (container.kind()) {
    case Value::Kind::Dict:
      if (!needle.is_text()) return false;
      // Only text keys are matched, and only a text needle can match. The scan is charged one step
      // per 16 entries.
      meter.step(container.entries().size() / 16);
      for (const DictEntry& e : container.entries()) {
        if (e.key == needle.text()) return true;
      }
      return false;
    case Value::Kind::List:
      for (const Value& item : container.items()) {
        // List membership uses the same equal() as ==, which receives the meter.
        if (equal(item, needle, meter)) return true;
      }
      return false;
    case Value::Kind::Text: {
      if (!needle.is_text()) return false;
      const std::string& hay = container.text();
      const std::string& pin = needle.text();
      meter.bytes(hay.size() + pin.size());
      // memmem runs in linear time whatever the texts hold.
      return pin.empty() || ::memmem(hay.data(), hay.size(), pin.data(), pin.size()) != nullptr;
    }
    default:
      return false;
  }
}

}  // namespace

Value apply_operator(BinOp op, const Value& left, const Value& right, Meter& meter) {
  // Two Int values keep integer results; any other pair of numbers is computed in double.
  const bool both_int = left.is_int() && right.is_int();
  const bool both_numbers = left.is_number() && right.is_number();
  switch (op) {
    case BinOp::Add:
      if (both_int) return Value::integer(wrap(bits(left.as_int()) + bits(right.as_int())));
      if (both_numbers) return Value::number(left.to_double() + right.to_double());
      if ((left.is_text() && right.is_text()) || (left.is_list() && right.is_list())) {
        return concatenate(left, right, meter);
      }
      fail("Type mismatch for +");
    case BinOp::Subtract:
    case BinOp::Multiply:
      if (!both_numbers) fail("Numeric required");
      if (op == BinOp::Subtract) {
        if (both_int) return Value::integer(wrap(bits(left.as_int()) - bits(right.as_int())));
        return Value::number(left.to_double() - right.to_double());
      }
      if (both_int) return Value::integer(wrap(bits(left.as_int()) * bits(right.as_int())));
      return Value::number(left.to_double() * right.to_double());
    case BinOp::Divide:
      if (!both_numbers) fail("Numeric required");
      // `/` always gives a number, even for two ints: 7 / 2 gives 3.5. The zero test is made on
      // the double value.
      if (right.to_double() == 0) fail("Division by zero");
      return Value::number(left.to_double() / right.to_double());
    case BinOp::Modulo: {
      if (!both_numbers) fail("Numeric required");
      if (both_int) {
        if (right.as_int() == 0) fail("Modulo by zero");
        return Value::integer(floor_modulo(left.as_int(), right.as_int()));
      }
      const double a = left.to_double();
      const double b = right.to_double();
      if (b == 0) fail("Modulo by zero");
      // Floored like the integer case: a = -7.5, b = 2 gives -7.5 - 2 * floor(-3.75), which is
      // 0.5.
      return Value::number(a - b * std::floor(a / b));
    }
  }
  fail("Numeric required");
}

Value negate(const Value& operand) {
  switch (operand.kind()) {
    // Negating INT64_MIN wraps back to INT64_MIN.
    case Value::Kind::Int: return Value::integer(wrap(0 - bits(operand.as_int())));
    case Value::Kind::UInt: return Value::number(-static_cast<double>(operand.as_uint()));
    case Value::Kind::Float: return Value::number(-operand.as_float());
    default: fail("Cannot negate non-numeric");
  }
}

bool compare(CmpOp op, const Value& left, const Value& right, Meter& meter) {
  switch (op) {
    case CmpOp::Equal: return equal(left, right, meter);
    case CmpOp::NotEqual: return !equal(left, right, meter);
    // The operands swap here because `a in b` searches the container b.
    case CmpOp::In: return contains(right, left, meter);
    case CmpOp::NotIn: return !contains(right, left, meter);
    default: break;
  }
  int order = 0;
  if (left.is_number() && right.is_number()) {
    const double a = left.to_double();
    const double b = right.to_double();
    order = a < b ? -1 : (a > b ? 1 : 0);
  } else if (left.is_text() && right.is_text()) {
    // Byte order; a proper prefix sorts first.
    meter.bytes(std::min(left.text().size(), right.text().size()));
    order = left.text().compare(right.text());
  } else {
    fail("Cannot compare non-numeric, non-string");
  }
  switch (op) {
    case CmpOp::Less: return order < 0;
    case CmpOp::LessEqual: return order <= 0;
    case CmpOp::Greater: return order > 0;
    // GreaterEqual is the only operator left at this point.
    default: return order >= 0;
  }
}

}  // namespace domobridge::util::python_sandbox
