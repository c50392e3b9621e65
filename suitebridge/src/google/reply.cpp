/*
 * Reads members and integers out of a JSON reply, turning a wrong type or a missing member into an
 * empty result.
 */
#include "google/reply.hpp"

#include <limits>

namespace suitebridge::google {

const nlohmann::json* member(const nlohmann::json& value, std::string_view name) {
  // Arrays, strings, numbers and null all give null here, not just objects that lack the member.
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const nlohmann::json& value, std::string_view name) {
  const nlohmann::json* m = member(value, name);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<std::int64_t> as_i64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // An unsigned value of 2^63 or more gives nothing rather than wrapping to a negative number.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // This test is also true for unsigned numbers, which is why they are handled first. A floating
  // value fails both tests.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

nlohmann::json copied_member(const nlohmann::json& value, std::string_view name, nlohmann::json fallback) {
  const nlohmann::json* m = member(value, name);
  // `fallback` is taken by value and moved out, so a default object or array is not copied a
  // second time.
  return m != nullptr ? *m : std::move(fallback);
}

}  // namespace suitebridge::google
