// The built-in functions len, str and int, and the methods of lists, dicts and texts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "util/python_sandbox/meter.hpp"
#include "util/python_sandbox/operations.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::util::python_sandbox {
namespace {

// call_builtin checks these names before any other lookup, so they fail as "Forbidden function"
// rather than "Unknown function".
constexpr std::array<std::string_view, 17> kForbiddenFunctions = {
    "eval", "exec", "compile", "__import__", "open", "input", "exit", "quit", "help",
    "dir", "vars", "globals", "locals", "getattr", "setattr", "delattr", "hasattr",
};

// admit_method accepts only these names. Each one is routed by dispatch, and a name that reaches
// dispatch without a handler falls to list_method and fails there as forbidden.
constexpr std::array<std::string_view, 23> kMethods = {
    "append", "insert", "pop", "remove", "clear", "extend", "index", "count", "sort", "reverse", "update", "get",
    "setdefault", "keys", "values", "items", "startswith", "endswith", "lower", "upper", "strip", "split", "join",
};

// is_mutating_method reads this list. setdefault is in it because it may add a key, and its
// handler marks the result changed even when the key was present.
constexpr std::array<std::string_view, 10> kMutatingMethods = {
    "append", "insert", "pop", "remove", "clear", "extend", "sort", "reverse", "update", "setdefault",
};

// A base-10 signed 64-bit integer: an optional sign, then digits only. Digits are taken left to
// right, so an overflow is reported before a bad character that follows it.
std::int64_t parse_int_text(const std::string& text) {
  // Each failure message names the whole input text, followed by the reason.
  const auto failure = [&](const char* reason) -> std::int64_t {
    fail("int(" + vexa::text::debug_quoted(text) + "): " + reason);
  };
  if (text.empty()) return failure("cannot parse integer from empty string");
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    // A lone sign is reported as a bad digit, not as an empty string.
    if (digits.size() == 1) return failure("invalid digit found in string");
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return failure("invalid digit found in string");
    const int d = c - '0';
    // Negatives accumulate by subtraction, so "-9223372036854775808" reaches INT64_MIN without
    // overflow. "9223372036854775808" overflows on the last add and fails as too large.
    if (__builtin_mul_overflow(value, 10, &value) ||
        (negative ? __builtin_sub_overflow(value, d, &value) : __builtin_add_overflow(value, d, &value))) {
      return failure(negative ? "number too small to fit in target type" : "number too large to fit in target type");
    }
  }
  return value;
}

std::int64_t float_to_int(double f) {
  // Truncates toward zero and saturates at the ends of the range.
  if (f >= 9223372036854775807.0) return INT64_MAX;
  if (f <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(f);
}

// ---- Methods ----------------------------------------------------------------------------------

// One method call: the receiver (changed in place by mutating methods), the method's name and the
// evaluated arguments.
struct MethodCall {
  // A reference to the caller's value, so mutating methods edit it in place before changed() moves
  // it into the result.
  Value& receiver;
  std::string_view name;
  const std::vector<Value>& args;
  Meter& meter;

  // A missing argument reads as a null pointer, which each method turns into its own message.
  // Arguments beyond those a method reads are ignored.
  const Value* arg(std::size_t i) const { return i < args.size() ? &args[i] : nullptr; }

  // Fails with the method's name and `what` unless `ok`: "append takes 1 arg".
  void require(bool ok, const char* what) const {
    if (!ok) fail(std::string(name) + " " + what);
  }
  // The argument as text, or a failure with the method's name and `what`.
  const std::string& text_arg(std::size_t i, const char* what) const {
    const Value* a = arg(i);
    if (a == nullptr || !a->is_text()) fail(std::string(name) + " " + what);
    return a->text();
  }
};

// Checks the receiver against the meter's limits after the change, then moves it out. call_method
// only hands the receiver back itself when mutated is false.
MethodResult changed(Value& receiver, Value result, Meter& meter) {
  meter.check_value(receiver);
  MethodResult r;
  r.result = std::move(result);
  r.mutated = true;
  r.receiver = std::move(receiver);
  return r;
}

// Leaves receiver unset and mutated false, so call_method returns the receiver as it came.
MethodResult read(Value result) {
  MethodResult r;
  r.result = std::move(result);
  return r;
}

Value checked(Value v, Meter& meter) {
  meter.check_value(v);
  return v;
}

// Returns items.size() when nothing matches, and callers compare against that as the not-found
// marker.
std::size_t find_equal(const std::vector<Value>& items, const Value& x, Meter& meter) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (equal(items[i], x, meter)) return i;
  }
  return items.size();
}

// Sort order: numbers by value, texts by their bytes; anything else before texts, and texts before
// numbers. Stable, so equal items keep their order.
int sort_rank(const Value& v) { return v.is_number() ? 2 : v.is_text() ? 1 : 0; }

void sort_items(std::vector<Value>& items, Meter& meter) {
  const std::size_t n = items.size();
  // log is ceil(log2 n), at least 1, so the sort is charged an n·log n estimate up front: 1000
  // items give log 10 and 10000 steps.
  std::uint64_t log = 1;
  while ((std::size_t{1} << log) < n) ++log;
  meter.step(n * log);
  std::uint64_t compared_bytes = 0;
  std::stable_sort(items.begin(), items.end(), [&](const Value& a, const Value& b) {
    const int ra = sort_rank(a);
    const int rb = sort_rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 2) return a.to_double() < b.to_double();
    if (ra == 1) {
      // Each text comparison is charged the shorter length, the most bytes it can read, and the
      // total is billed once after sorting.
      compared_bytes += std::min(a.text().size(), b.text().size());
      return a.text() < b.text();
    }
    // Items of rank 0 compare equal to one another, so stable_sort keeps their order.
    return false;
  });
  meter.bytes(compared_bytes);
}

std::string change_case(const std::string& text, bool upper, Meter& meter) {
  // Charged at four times the input length before converting, since case mapping can lengthen
  // text; the result's real size is checked afterwards.
  meter.bytes(text.size() * 4);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (upper) {
    // The root locale gives language-neutral mapping, so results do not depend on the process
    // locale.
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  meter.check_size(out.size());
  return out;
}

Value split_text(const std::string& text, const Value* separator, Meter& meter) {
  meter.bytes(text.size());
  std::vector<Value> pieces;
  auto add = [&](std::string_view piece) {
    meter.step();
    pieces.push_back(Value::text(std::string(piece)));
  };
  if (separator != nullptr && separator->is_text()) {
    const std::string& sep = separator->text();
    // An empty separator splits into single UTF-8 characters framed by two empty pieces: "ab"
    // gives ["", "a", "b", ""].
    if (sep.empty()) {
      add("");
      vexa::for_each_utf8_char(text, [&](const vexa::Utf8Char&, std::size_t b, std::size_t e) {
        add(std::string_view(text).substr(b, e - b));
      });
      add("");
    } else {
      std::size_t from = 0;
      while (true) {
        // memmem finds byte matches left to right without overlap. "a,,b" with "," gives ["a", "",
        // "b"], and a trailing separator leaves a final empty piece.
        const void* hit = ::memmem(text.data() + from, text.size() - from, sep.data(), sep.size());
        if (hit == nullptr) break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        add(std::string_view(text).substr(from, at - from));
        from = at + sep.size();
      }
      add(std::string_view(text).substr(from));
    }
  } else {
    // With no separator, or one that is not text, runs of Unicode white space separate the pieces
    // and none are empty. "  a  b " gives ["a", "b"], and a blank text gives an empty list.
    std::size_t start = std::string::npos;
    vexa::for_each_utf8_char(text, [&](const vexa::Utf8Char& c, std::size_t b, std::size_t) {
      const bool blank = vexa::text::is_white_space(c.value);
      if (blank && start != std::string::npos) {
        add(std::string_view(text).substr(start, b - start));
        start = std::string::npos;
      } else if (!blank && start == std::string::npos) {
        start = b;
      }
    });
    if (start != std::string::npos) add(std::string_view(text).substr(start));
  }
  return checked(Value::list(std::move(pieces)), meter);
}

MethodResult list_method(MethodCall& c) {
  Value& recv = c.receiver;
  Meter& m = c.meter;
  const std::string_view name = c.name;
  if (name == "append") {
    c.require(recv.is_list(), "requires list");
    c.require(c.arg(0) != nullptr, "takes 1 arg");
    recv.list_mut(m).push_back(*c.arg(0));
    return changed(recv, Value(), m);
  }
  if (name == "insert") {
    c.require(recv.is_list(), "requires list");
    c.require(c.arg(0) != nullptr && c.arg(0)->is_int(), "takes (int, value)");
    c.require(c.arg(1) != nullptr, "takes 2 args");
    const auto length = static_cast<std::int64_t>(recv.items().size());
    const std::int64_t p = c.arg(0)->as_int();
    // Positions clamp as in Python. On a list of length 3, -5 becomes 0 and 7 becomes 3, so insert
    // never fails on range.
    const std::int64_t q = p < 0 ? std::max<std::int64_t>(p + length, 0) : std::min(p, length);
    // Charged one step for every 16 elements, as an estimate of the shifting.
    m.step(recv.items().size() / 16);
    recv.list_mut(m).insert(static_cast<std::size_t>(q), *c.arg(1));
    return changed(recv, Value(), m);
  }
  if (name == "remove") {
    c.require(recv.is_list(), "requires list");
    c.require(c.arg(0) != nullptr, "takes 1 arg");
    const std::size_t i = find_equal(recv.items(), *c.arg(0), m);
    // Only the first equal item is removed.
    if (i == recv.items().size()) fail("ValueError: item not in list");
    recv.list_mut(m).erase(i, m);
    return changed(recv, Value(), m);
  }
  if (name == "extend") {
    c.require(recv.is_list(), "requires list");
    c.require(c.arg(0) != nullptr && c.arg(0)->is_list(), "takes list arg");
    // The combined weight is checked before any item is copied, so an oversized extend fails
    // before the copy loop.
    m.check_size(recv.weight() + c.arg(0)->weight());
    m.step(c.arg(0)->items().size());
    ListNode& node = recv.list_mut(m);
    for (const Value& item : c.arg(0)->items()) node.push_back(item);
    return changed(recv, Value(), m);
  }
  if (name == "index" || name == "count") {
    c.require(recv.is_list(), "requires list");
    c.require(c.arg(0) != nullptr, "takes 1 arg");
    if (name == "count") {
      std::int64_t n = 0;
      for (const Value& item : recv.items()) n += equal(item, *c.arg(0), m) ? 1 : 0;
      return read(Value::integer(n));
    }
    // index returns the position of the first match, counting from 0.
    const std::size_t i = find_equal(recv.items(), *c.arg(0), m);
    if (i == recv.items().size()) fail("ValueError: item not in list");
    return read(Value::integer(static_cast<std::int64_t>(i)));
  }
  if (name == "sort" || name == "reverse") {
    c.require(recv.is_list(), "requires list");
    ListNode& node = recv.list_mut(m);
    if (name == "sort") {
      sort_items(node.items, m);
    } else {
      m.step(node.items.size());
      std::reverse(node.items.begin(), node.items.end());
    }
    return changed(recv, Value(), m);
  }
  // Any name left over after the list methods fails here, so dispatch needs no separate check for
  // unknown names.
  fail("Forbidden method: " + std::string(name));
}

MethodResult pop(MethodCall& c) {
  Value& recv = c.receiver;
  Meter& m = c.meter;
  if (recv.is_list()) {
    if (recv.items().empty()) fail("pop from empty list");
    const auto length = static_cast<std::int64_t>(recv.items().size());
    // Without an integer argument the last item is popped; an argument that is not an integer is
    // ignored rather than refused.
    const std::int64_t p = c.arg(0) != nullptr && c.arg(0)->is_int() ? c.arg(0)->as_int() : length - 1;
    // list_position resolves the position against the list length, and a position it cannot map
    // fails as IndexError.
    const std::optional<std::size_t> i = list_position(p, recv.items().size());
    if (!i) fail("IndexError: pop index " + std::to_string(p) + " out of range");
    Value item = recv.list_mut(m).erase(*i, m);
    return changed(recv, std::move(item), m);
  }
  if (recv.is_dict()) {
    if (c.arg(0) == nullptr || !c.arg(0)->is_text()) fail("dict pop requires string key");
    const std::string& key = c.arg(0)->text();
    // A missing key yields None instead of a KeyError, and no default argument is read.
    std::optional<Value> removed = recv.dict_mut(m).erase(key, m);
    return changed(recv, removed ? std::move(*removed) : Value(), m);
  }
  fail("pop requires list/dict");
}

MethodResult dict_method(MethodCall& c) {
  Value& recv = c.receiver;
  Meter& m = c.meter;
  const std::string_view name = c.name;
  // Checked first, so a wrong receiver fails as "<name> requires dict" before its arguments are
  // looked at.
  c.require(recv.is_dict(), "requires dict");
  if (name == "update") {
    c.require(c.arg(0) != nullptr && c.arg(0)->is_dict(), "takes dict arg");
    m.check_size(recv.weight() + c.arg(0)->weight());
    DictNode& node = recv.dict_mut(m);
    for (const DictEntry& e : c.arg(0)->entries()) node.set(e.key, e.value, m);
    return changed(recv, Value(), m);
  }
  if (name == "get" || name == "setdefault") {
    const std::string& key = c.text_arg(0, "takes string key");
    const std::size_t i = recv.find_key(key, m);
    if (name == "get") {
      if (i != DictNode::npos) return read(recv.entries()[i].value);
      // get never changes the dict; a missing key gives the second argument, or None.
      return read(c.arg(1) != nullptr ? *c.arg(1) : Value());
    }
    if (i != DictNode::npos) {
      Value present = recv.entries()[i].value;
      // setdefault reports the receiver as changed even when the key exists, so the caller stores
      // the unchanged dict back.
      return changed(recv, std::move(present), m);
    }
    Value fallback = c.arg(1) != nullptr ? *c.arg(1) : Value();
    recv.dict_mut(m).append(key, fallback);
    return changed(recv, std::move(fallback), m);
  }
  // The remaining names are keys, values and items; each pair from items becomes a two-element
  // list.
  std::vector<Value> out;
  out.reserve(recv.entries().size());
  m.step(recv.entries().size());
  for (const DictEntry& e : recv.entries()) {
    if (name == "keys") {
      out.push_back(Value::text(e.key));
    } else if (name == "values") {
      out.push_back(e.value);
    } else {
      out.push_back(Value::list({Value::text(e.key), e.value}));
    }
  }
  return read(checked(Value::list(std::move(out)), m));
}

MethodResult text_method(MethodCall& c) {
  const Value& recv = c.receiver;
  Meter& m = c.meter;
  const std::string_view name = c.name;
  c.require(recv.is_text(), "requires str");
  const std::string& text = recv.text();
  if (name == "startswith" || name == "endswith") {
    const std::string& affix = c.text_arg(0, "takes str arg");
    m.bytes(affix.size());
    // A longer affix cannot match, and this guard keeps text.size() - affix.size() from wrapping
    // below zero.
    if (affix.size() > text.size()) return read(Value::boolean(false));
    const std::size_t at = name == "startswith" ? 0 : text.size() - affix.size();
    return read(Value::boolean(text.compare(at, affix.size(), affix) == 0));
  }
  if (name == "lower" || name == "upper") return read(Value::text(change_case(text, name == "upper", m)));
  if (name == "strip") {
    m.bytes(text.size());
    // strip reads no argument and trims Unicode white space at both ends.
    return read(Value::text(std::string(vexa::text::trim_white_space(text))));
  }
  if (name == "split") return read(split_text(text, c.arg(0), m));
  // join
  c.require(c.arg(0) != nullptr && c.arg(0)->is_list(), "takes list arg");
  const auto& items = c.arg(0)->items();
  std::uint64_t total = 0;
  for (const Value& item : items) {
    if (!item.is_text()) fail("join requires list of strings");
    // Each piece is counted with one separator, one more than the result holds, so the size check
    // errs high by one separator length.
    total += item.text().size() + text.size();
  }
  // The limits are checked before the output is reserved and built, so an oversized join fails
  // without allocating it.
  m.check_size(total);
  m.step(items.size());
  m.bytes(total);
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += text;
    out += items[i].text();
  }
  return read(Value::text(std::move(out)));
}

}  // namespace

Value call_builtin(std::string_view name, const std::vector<Value>& args, Meter& meter) {
  meter.step();
  if (std::find(kForbiddenFunctions.begin(), kForbiddenFunctions.end(), name) != kForbiddenFunctions.end()) {
    fail("Forbidden function: " + std::string(name));
  }
  const Value* arg = args.empty() ? nullptr : &args.front();
  if (name == "len") {
    if (arg == nullptr) fail("len() takes 1 arg");
    switch (arg->kind()) {
      case Value::Kind::Text:
        meter.bytes(arg->text().size());
        // len of a text counts UTF-8 characters, not bytes: "é" gives 1.
        return Value::integer(static_cast<std::int64_t>(vexa::utf8_char_count(arg->text())));
      case Value::Kind::List: return Value::integer(static_cast<std::int64_t>(arg->items().size()));
      case Value::Kind::Dict: return Value::integer(static_cast<std::int64_t>(arg->entries().size()));
      default: fail("len() requires list/dict/str");
    }
  }
  if (name == "str") {
    if (arg == nullptr) fail("str() takes 1 arg");
    if (arg->is_text()) return *arg;
    // A text argument is returned as is, without quotes. Other values are rendered by json_text
    // under the same meter.
    return Value::text(json_text(*arg, meter));
  }
  if (name == "int") {
    if (arg == nullptr) fail("int() takes 1 arg");
    switch (arg->kind()) {
      case Value::Kind::Int: return *arg;
      // An unsigned value becomes INT64_MAX, whatever its size.
      case Value::Kind::UInt: return Value::integer(INT64_MAX);
      case Value::Kind::Float: return Value::integer(float_to_int(arg->as_float()));
      case Value::Kind::Text: return Value::integer(parse_int_text(arg->text()));
      default: fail("int() requires number/string");
    }
  }
  fail("Unknown function: " + std::string(name));
}

void admit_method(std::string_view name) {
  // Any name that starts and ends with two underscores is refused before the list lookup. "__"
  // itself counts, because its prefix and suffix overlap.
  if (name.size() >= 2 && name.starts_with("__") && name.ends_with("__")) {
    fail("Forbidden: dunder method call (" + std::string(name) + ")");
  }
  if (std::find(kMethods.begin(), kMethods.end(), name) == kMethods.end()) {
    fail("Forbidden method: " + std::string(name));
  }
}

bool is_mutating_method(std::string_view name) {
  return std::find(kMutatingMethods.begin(), kMutatingMethods.end(), name) != kMutatingMethods.end();
}

namespace {

// Routing goes by name only. pop and clear take lists or dicts, dict and text names go to their
// handlers, and every other name goes to list_method, which also raises the forbidden-method
// failure.
MethodResult dispatch(Value& receiver, std::string_view name, const std::vector<Value>& args, Meter& meter) {
  MethodCall call{receiver, name, args, meter};
  if (name == "pop") return pop(call);
  if (name == "clear") {
    if (receiver.is_list()) {
      receiver.list_mut(meter).clear();
    } else if (receiver.is_dict()) {
      receiver.dict_mut(meter).clear();
    } else {
      fail("clear requires list/dict");
    }
    return changed(receiver, Value(), meter);
  }
  if (name == "update" || name == "get" || name == "setdefault" || name == "keys" || name == "values" ||
      name == "items") {
    return dict_method(call);
  }
  if (name == "startswith" || name == "endswith" || name == "lower" || name == "upper" || name == "strip" ||
      name == "split" || name == "join") {
    return text_method(call);
  }
  return list_method(call);
}

}  // namespace

MethodResult call_method(Value receiver, std::string_view name, const std::vector<Value>& args, Meter& meter) {
  meter.step();
  // dispatch works on the local receiver. Mutating methods move it into r.receiver, and read-only
  // ones leave it here to be handed back.
  MethodResult r = dispatch(receiver, name, args, meter);
  // A method that only reads hands the receiver back as it came.
  if (!r.mutated) r.receiver = std::move(receiver);
  return r;
}

}  // namespace domobridge::util::python_sandbox
