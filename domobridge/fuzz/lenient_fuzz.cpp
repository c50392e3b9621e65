// Fuzz target of the lenient argument readers: the input is read both as a JSON value (with the
// bounded parser, as arguments arrive) and, when it is UTF-8, as the text of a string argument.
// Every reader must end with a value or a message, and the readers must agree with one another: a
// number that one integer reader takes, a wider one takes too, and the floating-point reader as well.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/lenient.hpp"
#include "vexa/json_text.hpp"
#include "vexa/utf8.hpp"

namespace {

using domobridge::util::Json;
namespace u = domobridge::util;

[[noreturn]] void fail(const char* what, const Json& value) {
  std::fprintf(stderr, "%s: %s\n", what, vexa::json::dump(value).c_str());
  std::abort();
}

template <class R>
void check_message(const R& read, const Json& value) {
  if (read) return;
  if (read.error().empty()) fail("a failure without a message", value);
  if (!vexa::is_valid_utf8(read.error())) fail("a message that is not UTF-8", value);
}

void check(const Json& value) {
  const Json coerced = u::coerce_numeric_string(value);
  if (coerced.is_number_float() && !std::isfinite(coerced.get<double>())) fail("a number that is not finite", value);
  if (!value.is_string() && coerced != value) fail("coercion changed a value that is no string", value);

  const auto b = u::parse_flexible_bool(value);
  if (!b && u::flexible_bool_error(value).empty()) fail("a boolean failure without a message", value);
  const auto ob = u::deserialize_optional_flexible_bool(value);
  check_message(ob, value);
  if (!value.is_null() && ob.has_value() != b.has_value()) fail("the boolean readers disagree", value);

  const auto f64 = u::deserialize_optional_flexible_f64(value);
  const auto i32 = u::deserialize_optional_flexible_i32(value);
  const auto u16 = u::deserialize_optional_flexible_u16(value);
  const auto u64 = u::deserialize_optional_flexible_u64(value);
  const auto usize = u::deserialize_optional_flexible_usize(value);
  const auto req_u64 = u::deserialize_flexible_u64(value);
  const auto req_usize = u::deserialize_flexible_usize(value);
  check_message(f64, value);
  check_message(i32, value);
  check_message(u16, value);
  check_message(u64, value);
  check_message(usize, value);
  check_message(req_u64, value);
  check_message(req_usize, value);

  if (value.is_null()) {
    if (!f64 || *f64 || !i32 || *i32 || !u16 || *u16 || !u64 || *u64 || !usize || *usize) {
      fail("null is not none", value);
    }
    if (req_u64 || req_usize) fail("a required number took null", value);
    return;
  }
  if (u16 && (!u64 || **u64 != **u16)) fail("u64 refused a u16", value);
  if (u64 && (!usize || **usize != **u64)) fail("usize disagrees with u64", value);
  if (u64 && (!req_u64 || *req_u64 != **u64)) fail("the required u64 disagrees", value);
  if (usize && (!req_usize || *req_usize != **usize)) fail("the required usize disagrees", value);
  if (i32 && (!f64 || **f64 != static_cast<double>(**i32))) fail("f64 refused an i32", value);
  if (u64 && !f64) fail("f64 refused a u64", value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = vexa::json::parse_ordered(text)) check(*value);
  if (vexa::is_valid_utf8(text)) check(Json(std::string(text)));
  return 0;
}
