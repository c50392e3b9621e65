#pragma once
// Finding a permission in the `permissions` list of a Drive file: the first element, in list order,
// that is an object and matches, or null. Addresses and domains compare equal when they differ only in
// the case of the letters A to Z; elements whose member is absent or not a text never match, and only
// the anyone-finder looks at `type`.
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace suitebridge::drive {

// The first permission whose `type` is "anyone".
[[nodiscard]] const nlohmann::json* find_anyone_permission(const nlohmann::json& permissions);
// The first permission whose `emailAddress` is `email` (a user's or a group's).
[[nodiscard]] const nlohmann::json* find_permission_by_email(const nlohmann::json& permissions, std::string_view email);
// The first permission whose `domain` is `domain`.
[[nodiscard]] const nlohmann::json* find_permission_by_domain(const nlohmann::json& permissions,
                                                              std::string_view domain);

// Whether the target of a share means anyone with the link: the word "anyone" in any letter case.
[[nodiscard]] bool is_anyone_target(std::string_view email);
// Whether the target of a share is a person: it holds an at sign.
[[nodiscard]] bool is_email_target(std::string_view email);

}  // namespace suitebridge::drive
