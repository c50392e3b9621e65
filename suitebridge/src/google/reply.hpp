#pragma once
// Lenient reading of Google's JSON replies: a member that is absent, or of another JSON type than
// asked for, counts as absent, and the caller picks the default. Nothing here fails.
//
//   const std::string name = google::text_member(reply, "name").value_or("Unknown");
//   result["shared"] = google::copied_member(reply, "shared", false);
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace suitebridge::google {

// The member `name` of `value` when `value` is an object that has it, else null.
[[nodiscard]] const nlohmann::json* member(const nlohmann::json& value, std::string_view name);

// The member's text when it is a JSON string.
[[nodiscard]] std::optional<std::string> text_member(const nlohmann::json& value, std::string_view name);

// `value` as a signed 64-bit integer when it is a JSON integer in that range (10.0 is not one).
[[nodiscard]] std::optional<std::int64_t> as_i64(const nlohmann::json& value);

// A copy of the member, whatever its type, or `fallback` when `value` has none.
[[nodiscard]] nlohmann::json copied_member(const nlohmann::json& value, std::string_view name,
                                           nlohmann::json fallback = nullptr);

}  // namespace suitebridge::google
