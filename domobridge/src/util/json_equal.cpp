/*
 * json_equal dispatches on kind: integers go to integers_equal, floats compare as doubles, arrays
 * and objects recurse member by member, and every other kind falls to the library's own equality.
 * json_contains is a linear scan using it.
 */
#include "util/json_equal.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace domobridge::util {
namespace {

using Json = nlohmann::ordered_json;

bool is_integer(const Json& v) { return v.is_number_integer(); }  // signed or unsigned

bool integers_equal(const Json& a, const Json& b) {
  // Same signedness compares directly. Mixed forms match only when the signed one is non-negative,
  // so unsigned 5 equals signed 5, but signed -1 never equals unsigned 18446744073709551615.
  if (a.is_number_unsigned() == b.is_number_unsigned())
    return a.is_number_unsigned() ? a.get<std::uint64_t>() == b.get<std::uint64_t>()
                                  : a.get<std::int64_t>() == b.get<std::int64_t>();
  const Json& u = a.is_number_unsigned() ? a : b;
  const Json& s = a.is_number_unsigned() ? b : a;
  const std::int64_t signed_value = s.get<std::int64_t>();
  return signed_value >= 0 && std::uint64_t(signed_value) == u.get<std::uint64_t>();
}

}  // namespace

bool json_equal(const Json& a, const Json& b) {
  // Integers are tested first, so an integer never reaches the float branch, and 1 against 1.0 is
  // false.
  if (is_integer(a) || is_integer(b)) return is_integer(a) && is_integer(b) && integers_equal(a, b);
  if (a.is_number_float() || b.is_number_float())
    return a.is_number_float() && b.is_number_float() && a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      auto other = b.find(key);
      if (other == b.end() || !json_equal(value, *other)) return false;
    }
    return true;
  }
  return a == b;  // null, boolean, text, binary
}

bool json_contains(const Json& list, const Json& value) {
  if (!list.is_array()) return false;
  for (const auto& element : list)
    if (json_equal(element, value)) return true;
  return false;
}

}  // namespace domobridge::util
