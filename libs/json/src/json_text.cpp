/*
 * Turns nlohmann JSON values into text and text back into values. dump hands a value to dump_impl,
 * which keeps non-empty containers open on a heap stack and passes everything else to
 * append_scalar; scalars use number_text for floating-point numbers and append_quoted for strings
 * and object keys. parse_ordered and parse_sorted go through parse_impl, which scans the raw text
 * with nests_deeper_than first and only then calls the library parser, turning its exceptions into
 * an empty optional and a message. describe_found and erase_member work on values that are already
 * built.
 */
#include "vexa/json_text.hpp"

#include "vexa/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vexa/text.hpp"

namespace vexa::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// A newline, then two spaces per level: depth 3 gives six spaces. Written before each element or
// member and before each closing bracket.
void append_indent(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

// Writes a scalar (anything but a non-empty container).
template <class J>
void append_scalar(std::string& out, const J& v) {
  using nlohmann::detail::value_t;
  // An array or object only reaches this switch when empty, because open_or_write pushes every
  // non-empty container; that is why both are written here as [] and {}.
  switch (v.type()) {
    case value_t::null:
    case value_t::discarded:
      out += "null";
      break;
    case value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      break;
    case value_t::number_integer: {
      char buf[32];
      // 32 bytes hold any 64-bit integer, which needs at most 20 characters with its sign.
      auto r = std::to_chars(buf, buf + sizeof buf, v.template get<std::int64_t>());
      out.append(buf, r.ptr);
      break;
    }
    case value_t::number_unsigned: {
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, v.template get<std::uint64_t>());
      out.append(buf, r.ptr);
      break;
    }
    case value_t::number_float:
      out += number_text(v.template get<double>());
      break;
    case value_t::string:
      append_quoted(out, v.template get_ref<const std::string&>());
      break;
    case value_t::binary: {
      // Not produced by this system; written as an array of byte values to stay valid JSON.
      out.push_back('[');
      bool first = true;
      // Each byte is written in decimal, so bytes 1 and 255 give [1,255].
      for (auto byte : v.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        out += std::to_string(static_cast<unsigned>(byte));
      }
      out.push_back(']');
      break;
    }
    case value_t::array:
      out += "[]";
      break;
    case value_t::object:
      out += "{}";
      break;
  }
}

// Walks the value with an explicit stack of open containers so that nesting depth costs heap, not
// call stack.
template <class J>
std::string dump_impl(const J& root, bool pretty) {
  struct Frame {
    const J* container;
    typename J::const_iterator next;
  };
  std::string out;
  std::vector<Frame> stack;

  // An empty container is written whole, so no frame with nothing inside is ever pushed; this
  // keeps pretty output from putting a newline between {}.
  auto open_or_write = [&](const J& v) {
    if ((v.is_array() || v.is_object()) && !v.empty()) {
      out.push_back(v.is_array() ? '[' : '{');
      stack.push_back(Frame{&v, v.cbegin()});
    } else {
      append_scalar(out, v);
    }
  };

  open_or_write(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const bool is_object = top.container->is_object();
    // The closing bracket is indented one level less than the members (stack.size() - 1). For
    // {"a":1} pretty: the member gets indent 1, giving a newline, two spaces and "a": 1, and the
    // brace gets indent 0, giving a newline and }.
    if (top.next == top.container->cend()) {
      if (pretty) append_indent(out, stack.size() - 1);
      out.push_back(is_object ? '}' : ']');
      stack.pop_back();
      continue;
    }
    // next equals cbegin only before the first element, so every later element gets a comma in
    // front.
    if (top.next != top.container->cbegin()) out.push_back(',');
    if (pretty) append_indent(out, stack.size());
    // The iterator is advanced before open_or_write, which may push a frame and move the vector's
    // storage.
    auto it = top.next++;
    if (is_object) {
      append_quoted(out, it.key());
      out += pretty ? ": " : ":";
    }
    // `top` may dangle after this call (the stack can grow), so it is not used again.
    open_or_write(*it);
  }
  return out;
}

// True when `text` opens more than `max_depth` arrays and objects at once. Checked on the raw text
// so that a hostile input is refused before any value is built.
bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
  // Only brackets outside strings are counted; inside a string a backslash skips the next byte, so
  // \" does not end it. Closers never take the count below zero. With max_depth 2, "[[[" returns
  // true at the third bracket. Other malformed text passes and is left to the parser.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

// The parser's message without its "[json.exception.parse_error.101] " prefix.
std::string clean_parse_message(std::string_view what) {
  // Cuts everything up to the first "] "; a message without that shape is kept whole.
  if (!what.empty() && what.front() == '[') {
    auto close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  return std::string(what);
}

template <class J>
std::optional<J> parse_impl(std::string_view text, std::string* error, std::size_t max_depth) {
  // The depth check runs before the parser, so a text nested too deeply never builds a value.
  if (nests_deeper_than(text, max_depth)) {
    if (error) *error = "JSON nests deeper than " + std::to_string(max_depth) + " levels";
    return std::nullopt;
  }
  try {
    // J picks the result type: ordered_json keeps members in input order, json sorts them by key.
    return J::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = clean_parse_message(e.what());
    return std::nullopt;
  }
}

}  // namespace

std::string number_text(double value) {
  if (!std::isfinite(value)) return "null";
  // Zero keeps its sign, so negative zero gives "-0.0".
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form, e.g. "-1.2345e+20" or "5e-07".
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back to the same double.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));

  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  // The digits lose their point and the exponent is read after 'e'; the '+' is removed because
  // from_chars does not accept it. "1.2345e+20" gives digits 12345 and exponent 20.
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  auto exp_text = sci.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const double magnitude = std::fabs(value);
  // point is the count of digits before the decimal point. 1e-5 gives digits 1, exponent -5, point
  // -4, so "0." plus four zeros plus "1" is 0.00001. 10 gives point 2 with one digit, so 10.0. 2.5
  // gives point 1 with digits 25, so 2.5.
  if (magnitude >= 1e-5 && magnitude < 1e16) {
    // Number of digits before the decimal point.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point >= count) {
      out += digits;
      out.append(static_cast<std::size_t>(point - count), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
  }
  // Exponent form: 1.5e-7 gives digits 15 and exponent -7, so 1.5e-7; std::to_string writes no '+'
  // and no zero padding.
  out.push_back(digits.front());
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out += std::to_string(exponent);
  return out;
}

void append_quoted(std::string& out, std::string_view text) {
  // Only a lower bound, since escapes and replacement characters make the text longer.
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // ASCII is handled byte by byte; any byte from 0x80 up starts a multi-byte sequence that
    // next_utf8_char decodes.
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    // Ill-formed bytes become U+FFFD, one for each maximal ill-formed subpart, as in every other
    // lossy conversion of this code base.
    const vexa::Utf8Char ch = vexa::next_utf8_char(text, i);
    // Valid sequences are copied as raw UTF-8, not escaped.
    if (ch.valid) {
      out.append(text.substr(i, ch.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += ch.length;
  }
  out.push_back('"');
}

namespace {

template <class J>
std::string describe_found_impl(const J& value) {
  using nlohmann::detail::value_t;
  // Signed and unsigned integers are both described as "integer"; a discarded value falls through
  // to "unknown value".
  switch (value.type()) {
    case value_t::null:
      return "null";
    case value_t::boolean:
      return value.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case value_t::number_unsigned:
      return fmt::format("integer `{}`", value.template get<std::uint64_t>());
    case value_t::number_integer:
      return fmt::format("integer `{}`", value.template get<std::int64_t>());
    case value_t::number_float:
      return fmt::format("floating point `{}`", number_text(value.template get<double>()));
    case value_t::string:
      return "string " + vexa::text::debug_quoted(value.template get_ref<const std::string&>());
    case value_t::array:
      return "sequence";
    case value_t::object:
      return "map";
    case value_t::binary:
      return "byte array";
    case value_t::discarded:
      break;
  }
  return "unknown value";
}

}  // namespace

std::string describe_found(const nlohmann::ordered_json& value) { return describe_found_impl(value); }
std::string describe_found(const nlohmann::json& value) { return describe_found_impl(value); }

std::string dump(const nlohmann::ordered_json& value, bool pretty) { return dump_impl(value, pretty); }
std::string dump(const nlohmann::json& value, bool pretty) { return dump_impl(value, pretty); }

std::optional<nlohmann::ordered_json> parse_ordered(std::string_view text, std::string* error,
                                                    std::size_t max_depth) {
  return parse_impl<nlohmann::ordered_json>(text, error, max_depth);
}

std::optional<nlohmann::json> parse_sorted(std::string_view text, std::string* error, std::size_t max_depth) {
  return parse_impl<nlohmann::json>(text, error, max_depth);
}

// Removing b from members a, b, c, d gives a, d, c.
bool erase_member(nlohmann::ordered_json& value, std::string_view key) {
  if (!value.is_object()) return false;
  auto& members = value.get_ref<nlohmann::ordered_json::object_t&>();
  // ordered_map is a vector of (const key, value) pairs; the keys cannot be assigned, so the object
  // is rebuilt with the last member standing where the removed one stood.
  using Pair = nlohmann::ordered_json::object_t::value_type;
  std::vector<Pair>& items = members;
  std::size_t index = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].first == key) {
      index = i;
      break;
    }
  }
  // A missing key leaves the object unchanged.
  if (index == items.size()) return false;
  const std::size_t last = items.size() - 1;
  // Removing the last member needs no move, so the vector simply shrinks.
  if (index == last) {
    items.pop_back();
    return true;
  }
  std::vector<Pair> rebuilt;
  rebuilt.reserve(last);
  for (std::size_t i = 0; i < last; ++i) {
    // Slot index takes the last member; keys are copied because they are const, and values are
    // moved.
    const std::size_t from = (i == index) ? last : i;
    rebuilt.emplace_back(items[from].first, std::move(items[from].second));
  }
  items = std::move(rebuilt);
  return true;
}

}  // namespace vexa::json
