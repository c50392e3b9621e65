// Many contacts in one People API batch request: create, update or delete.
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

constexpr std::size_t kCreateLimit = 200;
constexpr std::size_t kUpdateLimit = 200;
constexpr std::size_t kDeleteLimit = 500;

vexa::Result<json> batch_create(const GoogleClient& client, const std::vector<json>& entries) {
  json wrapped = json::array();
  for (const json& entry : entries) wrapped.push_back({{"contactPerson", entry}});
  const json body = {{"contacts", std::move(wrapped)}, {"readMask", kShortPersonFields}};
  auto reply = client.post(client.url(google::Host::PeopleApi, "/v1/people:batchCreateContacts"), body);
  if (!reply) return vexa::fail(reply.error());
  return tools::with_summary(std::move(*reply), fmt::format("Batch created {} contact(s)", entries.size()));
}

// The update mask of a batch: the updatable fields that any entry names, in their fixed order. Every
// field the entries set is named, or the People API would drop it without a word.
std::string batch_update_mask(const std::vector<json>& entries) {
  std::string mask;
  for (const char* field : kUpdateFields) {
    const bool named = std::any_of(entries.begin(), entries.end(),
                                   [&](const json& entry) { return entry.is_object() && entry.contains(field); });
    if (!named) continue;
    if (!mask.empty()) mask += ',';
    mask += field;
  }
  return mask;
}

// Fetches each entry's person for its etag, one after another, then sends one batch keyed by the
// persons' resource names. A batch whose entries name no updatable field is refused before anything
// is sent: the People API refuses an empty update mask.
vexa::Result<json> batch_update(const GoogleClient& client, const std::vector<json>& entries) {
  const std::string mask = batch_update_mask(entries);
  if (mask.empty()) {
    return vexa::fail(fmt::format("contacts must hold at least one of the fields that can be updated in a batch: {}",
                                  fmt::join(kUpdateFields, ", ")));
  }
  json contacts = json::object();
  for (const json& entry : entries) {
    const auto given = google::text_member(entry, "resourceName");
    if (!given) return vexa::fail("Each contact must have a resourceName for update");
    const std::string name = person_resource_name(*given);
    auto current = client.get_with_params(person_url(client, name), {{"personFields", "metadata"}});
    if (!current) return vexa::fail(current.error());
    json copy = entry;
    copy["etag"] = google::text_member(*current, "etag").value_or("");
    copy["resourceName"] = name;
    contacts[name] = std::move(copy);
  }
  const json body = {{"contacts", std::move(contacts)}, {"updateMask", mask}, {"readMask", kShortPersonFields}};
  auto reply = client.post(client.url(google::Host::PeopleApi, "/v1/people:batchUpdateContacts"), body);
  if (!reply) return vexa::fail(reply.error());
  return tools::with_summary(std::move(*reply), fmt::format("Batch updated {} contact(s)", entries.size()));
}

// The resource names that batch-delete entries give: a text under the person rule, an object's
// `resourceName` text as it is; other entries give none.
std::vector<std::string> delete_resource_names(const std::vector<json>& entries) {
  std::vector<std::string> names;
  for (const json& entry : entries) {
    if (entry.is_string()) {
      names.push_back(person_resource_name(entry.get<std::string>()));
    } else if (auto name = google::text_member(entry, "resourceName")) {
      names.push_back(std::move(*name));
    }
  }
  return names;
}

vexa::Result<json> batch_delete(const GoogleClient& client, const std::vector<json>& entries) {
  const std::vector<std::string> names = delete_resource_names(entries);
  auto reply = client.post(client.url(google::Host::PeopleApi, "/v1/people:batchDeleteContacts"),
                           json{{"resourceNames", names}});
  if (!reply) return vexa::fail(reply.error());
  return json{{"count", names.size()},
              {"status", "deleted"},
              {"summary", fmt::format("Batch deleted {} contact(s)", names.size())}};
}

}  // namespace

vexa::Result<json> run_contacts_batch_manage(const GoogleClient& client, tools::BatchManageContactsParams&& p) {
  const std::string action = vexa::text::to_lower(p.action);
  const std::size_t n = p.contacts.size();
  if (action == "create") {
    if (n > kCreateLimit) return vexa::fail(fmt::format("Maximum {} contacts can be created in a batch. Got {}.", kCreateLimit, n));
    return batch_create(client, p.contacts);
  }
  if (action == "update") {
    if (n > kUpdateLimit) return vexa::fail(fmt::format("Maximum {} contacts can be updated in a batch. Got {}.", kUpdateLimit, n));
    return batch_update(client, p.contacts);
  }
  if (action == "delete") {
    if (n > kDeleteLimit) return vexa::fail(fmt::format("Maximum {} contacts can be deleted in a batch. Got {}.", kDeleteLimit, n));
    return batch_delete(client, p.contacts);
  }
  return vexa::fail("Invalid action '" + action + "'. Must be 'create', 'update', or 'delete'.");
}

}  // namespace suitebridge::contacts
