#pragma once
// Equality of JSON values that tells number forms apart, as the tools compare values: an integer
// never equals a float (1 is not 1.0), a text never equals a number ("1" is not 1). Integers compare
// by value whether they were read as signed or unsigned; object members compare by name, in any order.
#include <nlohmann/json_fwd.hpp>

namespace domobridge::util {

bool json_equal(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

// Whether `list` is an array holding an element json_equal to `value`.
bool json_contains(const nlohmann::ordered_json& list, const nlohmann::ordered_json& value);

}  // namespace domobridge::util
