#pragma once
// What the Contacts tool bodies share: the person field lists, the resource-name rules of persons and
// contact groups with their checked addresses, and the one-line digest of a person.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"

namespace suitebridge::contacts {

// Every member of a person the tools read or update (`personFields` of a read, an update's fetch and
// the update itself).
inline constexpr char kFullPersonFields[] =
    "names,emailAddresses,phoneNumbers,organizations,biographies,addresses,birthdays,urls,photos,metadata,memberships";
// The members of a person that an update (one contact or a batch) may change, in the order of the
// update mask.
inline constexpr const char* kUpdateFields[] = {"names",       "emailAddresses", "phoneNumbers", "organizations",
                                                "biographies", "addresses",      "birthdays",    "urls"};
// The members shown in lists and searches.
inline constexpr char kShortPersonFields[] = "names,emailAddresses,phoneNumbers,organizations";

// The caller's person name as a resource name: unchanged when it begins with "people/", else with
// "people/" in front ("c123" -> "people/c123").
[[nodiscard]] std::string person_resource_name(std::string_view name);
// The caller's group name as a resource name: unchanged when it begins with "contactGroups/", else
// with that in front.
[[nodiscard]] std::string group_resource_name(std::string_view name);

// /v1/{name} on the People API host for a person resource name, checked as "people/{id}": a name of
// more parts, or with an empty, "." or ".." id, spoils the address and nothing is sent.
[[nodiscard]] google::Url person_url(const google::GoogleClient& client, std::string_view resource_name);
// /v1/{name} for a group resource name, checked as "contactGroups/{id}".
[[nodiscard]] google::Url group_url(const google::GoogleClient& client, std::string_view resource_name);

// "{n}. {name}", then " -- {email}" and " -- {phone}" when the person has them: the first entry of
// each list only; "(no name)" when the person has no display name.
[[nodiscard]] std::string format_person(std::size_t position, const nlohmann::json& person);

}  // namespace suitebridge::contacts
