// Contact groups: reading one, listing them, and creating, renaming, deleting and changing members.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "contacts/common.hpp"
#include "contacts/tools.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"

namespace suitebridge::contacts {

namespace {

using nlohmann::json;

// Both the get and the list request ask for these fields, so group_name and member_count find
// `name` and `memberCount` in every reply.
inline constexpr char kGroupFields[] = "name,groupType,memberCount,metadata";

std::string group_name(const json& group) { return google::text_member(group, "name").value_or("(unnamed)"); }

std::int64_t member_count(const json& group) {
  const json* count = google::member(group, "memberCount");
  const auto value = count != nullptr ? google::as_i64(*count) : std::nullopt;
  // A missing, non-integer or negative `memberCount` counts as 0, so the summary never shows a
  // negative count.
  return value && *value >= 0 ? *value : 0;
}

// The person resource names of a list of members, in order.
json member_resource_names(const std::vector<std::string>& members) {
  json names = json::array();
  // Each member goes through the person rule, so "c1" is sent as "people/c1" and "people/c1" as it
  // is.
  for (const std::string& member : members) names.push_back(person_resource_name(member));
  return names;
}

vexa::Result<json> modify_members(const GoogleClient& client, const std::string& group, const json& body) {
  auto url = group_url(client, group);
  url.path("/members:modify");
  return client.post(url, body);
}

vexa::Result<json> create_group(const GoogleClient& client, const tools::ManageContactGroupParams& p) {
  // The name is checked before anything is sent.
  if (!p.name) return vexa::fail("name is required for create action");
  auto reply = client.post(client.url(google::Host::PeopleApi, "/v1/contactGroups"),
                           json{{"contactGroup", {{"name", *p.name}}}});
  if (!reply) return vexa::fail(reply.error());
  return tools::with_summary(std::move(*reply), "Created contact group '" + *p.name + "'");
}

// Every action but create, on the group `g` (the resource name after the group rule).
vexa::Result<json> change_group(const GoogleClient& client, const std::string& action, const std::string& g,
                                const tools::ManageContactGroupParams& p) {
  if (action == "update") {
    if (!p.name) return vexa::fail("name is required for update action");
    // The PUT body carries only the new name.
    auto reply = client.put(group_url(client, g), json{{"contactGroup", {{"name", *p.name}}}});
    if (!reply) return vexa::fail(reply.error());
    return tools::with_summary(std::move(*reply), "Updated contact group to '" + *p.name + "'");
  }
  if (action == "delete") {
    auto reply = client.delete_(group_url(client, g));
    if (!reply) return vexa::fail(reply.error());
    // The delete reply is not used; the result is built here and names the group by its prefixed
    // name, e.g. "abc" is reported as "contactGroups/abc".
    return json{{"resource_name", g}, {"status", "deleted"}, {"summary", "Deleted contact group '" + g + "'"}};
  }
  if (action == "add_members") {
    if (p.members.empty()) return vexa::fail("members must name at least one contact for add_members action");
    const json names = member_resource_names(p.members);
    auto reply = modify_members(client, g, json{{"resourceNamesToAdd", names}});
    if (!reply) return vexa::fail(reply.error());
    return tools::with_summary(std::move(*reply), fmt::format("Added {} member(s) to group '{}'", names.size(), g));
  }
  if (action == "remove_members") {
    // The contacts to remove are given under `remove_members`, or under `members` when that is empty.
    const std::vector<std::string>& members = p.remove_members.empty() ? p.members : p.remove_members;
    if (members.empty()) {
      return vexa::fail("remove_members (or members) must name at least one contact for remove_members action");
    }
    const json names = member_resource_names(members);
    auto reply = modify_members(client, g, json{{"resourceNamesToRemove", names}});
    if (!reply) return vexa::fail(reply.error());
    return tools::with_summary(std::move(*reply), fmt::format("Removed {} member(s) from group '{}'", names.size(), g));
  }
  // modify_members
  if (p.members.empty() && p.remove_members.empty()) {
    return vexa::fail("At least one of members (to add) or remove_members (to remove) must be provided for "
                      "modify_members action.");
  }
  json body = json::object();
  if (!p.members.empty()) body["resourceNamesToAdd"] = member_resource_names(p.members);
  if (!p.remove_members.empty()) body["resourceNamesToRemove"] = member_resource_names(p.remove_members);
  auto reply = modify_members(client, g, body);
  if (!reply) return vexa::fail(reply.error());
  // The counts are the sizes of the given lists, not anything read back from the reply.
  return tools::with_summary(std::move(*reply), fmt::format("Modified group '{}': added {}, removed {}", g,
                                                            p.members.size(), p.remove_members.size()));
}

}  // namespace

vexa::Result<json> run_contacts_get_group(const GoogleClient& client, tools::GetContactGroupParams&& p) {
  // maxMembers caps the members returned with the group, while the summary's count comes from
  // `memberCount`, not from the members returned.
  auto group = client.get_with_params(group_url(client, group_resource_name(p.resource_name)),
                                      {{"maxMembers", "100"}, {"groupFields", kGroupFields}});
  if (!group) return vexa::fail(group.error());
  std::string summary = fmt::format("Contact Group: {} ({} members)", group_name(*group), member_count(*group));
  return tools::with_summary(std::move(*group), std::move(summary));
}

vexa::Result<json> run_contacts_list_groups(const GoogleClient& client, tools::ListContactGroupsParams&& p) {
  // A max_results of 0 asks for 1 group and 5000 asks for 1000, so the request always carries a
  // page size from 1 to 1000.
  const auto page_size = std::clamp<std::uint32_t>(p.max_results, 1, 1000);
  auto reply = client.get_with_params(client.url(google::Host::PeopleApi, "/v1/contactGroups"),
                                      {{"pageSize", std::to_string(page_size)}, {"groupFields", kGroupFields}});
  if (!reply) return vexa::fail(reply.error());
  const json* groups = google::member(*reply, "contactGroups");
  const bool listed = groups != nullptr && groups->is_array();
  std::string summary = fmt::format("Contact Groups ({}):", listed ? groups->size() : 0);
  if (listed) {
    for (std::size_t i = 0; i < groups->size(); ++i) {
      const json& group = (*groups)[i];
      summary += fmt::format("\n{}. {} ({} members)", i + 1, group_name(group), member_count(group));
      // A group with no text `groupType` compares unequal here and is not marked as system.
      if (google::text_member(group, "groupType") == "SYSTEM_CONTACT_GROUP") summary += " (system)";
    }
  }
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_contacts_manage_group(const GoogleClient& client, tools::ManageContactGroupParams&& p) {
  // The action is lowercased, so "Create" is accepted, and the error messages show the lowercased
  // form.
  const std::string action = vexa::text::to_lower(p.action);
  if (action == "create") return create_group(client, p);
  // The action is checked before resource_name, so an unknown action is reported as invalid even
  // when no resource_name is given.
  if (action != "update" && action != "delete" && action != "add_members" && action != "remove_members" &&
      action != "modify_members") {
    return vexa::fail("Invalid action '" + action +
                      "'. Must be 'create', 'update', 'delete', 'add_members', 'remove_members', or 'modify_members'.");
  }
  // Only create can do without resource_name; every other action needs it before any request.
  if (!p.resource_name) return vexa::fail("resource_name is required for " + action + " action");
  // The group rule is applied once here, so every request and summary in change_group uses the
  // prefixed name.
  return change_group(client, action, group_resource_name(*p.resource_name), p);
}

}  // namespace suitebridge::contacts
