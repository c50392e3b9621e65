/*
 * Turns caller-given person and group names into resource names, builds their People API
 * addresses, and digests a person into one numbered line. The name helpers only add a missing
 * prefix and check nothing else; the shape is checked by the resource pattern in person_url and
 * group_url. format_person reads only the first entry of each list through first_entry and
 * first_value, so a missing, empty or malformed list drops that part of the line instead of
 * failing.
 */
#include "contacts/common.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "google/reply.hpp"

namespace suitebridge::contacts {

using nlohmann::json;

namespace {

std::string with_prefix(std::string_view name, std::string_view prefix) {
  // The prefix test is exact and case-sensitive: "c1" becomes "people/c1", but "People/c1" becomes
  // "people/People/c1", which person_url's pattern then refuses as a name of more parts.
  if (name.starts_with(prefix)) return std::string(name);
  return std::string(prefix) + std::string(name);
}

// The first element of the person's list `list`, when the list is a non-empty array whose first
// element is a non-empty object.
const json* first_entry(const json& person, const char* list) {
  const json* entries = google::member(person, list);
  if (entries == nullptr || !entries->is_array() || entries->empty()) return nullptr;
  const json& first = entries->front();
  return first.is_object() && !first.empty() ? &first : nullptr;
}

// The text `value` of the first entry of `list`, when it is a non-empty text.
std::optional<std::string> first_value(const json& person, const char* list) {
  const json* entry = first_entry(person, list);
  auto value = entry != nullptr ? google::text_member(*entry, "value") : std::nullopt;
  // An empty `value` counts as absent, so an entry with an empty email or phone adds no " -- " to
  // the line.
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string person_resource_name(std::string_view name) { return with_prefix(name, "people/"); }

std::string group_resource_name(std::string_view name) { return with_prefix(name, "contactGroups/"); }

google::Url person_url(const google::GoogleClient& client, std::string_view resource_name) {
  auto url = client.url(google::Host::PeopleApi, "/v1");
  url.resource(resource_name, "people/*");
  return url;
}

google::Url group_url(const google::GoogleClient& client, std::string_view resource_name) {
  auto url = client.url(google::Host::PeopleApi, "/v1");
  url.resource(resource_name, "contactGroups/*");
  return url;
}

std::string format_person(std::size_t position, const json& person) {
  const json* name_entry = first_entry(person, "names");
  // A first name entry without a text `displayName` falls back to "(no name)", even when later
  // entries have one.
  const auto name = name_entry != nullptr ? google::text_member(*name_entry, "displayName") : std::nullopt;
  std::string line = std::to_string(position) + ". " + name.value_or("(no name)");
  if (auto email = first_value(person, "emailAddresses")) line += " -- " + *email;
  if (auto phone = first_value(person, "phoneNumbers")) line += " -- " + *phone;
  return line;
}

}  // namespace suitebridge::contacts
