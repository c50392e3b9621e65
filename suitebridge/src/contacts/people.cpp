// Single contacts: reading one, listing, searching, and creating, updating or deleting one.
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "contacts/common.hpp"
#include "contacts/tools.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"

namespace suitebridge::contacts {

namespace {

using nlohmann::json;

// The update mask of `contact`: the updatable fields it names, in their fixed order, joined by ",".
std::string update_mask(const json& contact) {
  // The loop walks kUpdateFields rather than the contact's own members, so members outside that
  // list never reach the mask and the order is the list's, whatever order the JSON holds; if the
  // list names A before B and the contact holds B, A and Z, the mask is "A,B".
  std::string mask;
  // A contact that is not an object gives an empty mask, which update_contact refuses before
  // sending anything.
  if (!contact.is_object()) return mask;
  for (const char* field : kUpdateFields) {
    if (!contact.contains(field)) continue;
    if (!mask.empty()) mask += ',';
    mask += field;
  }
  return mask;
}

// The display name of the first name entry of a reply, or "(unnamed)".
std::string reply_name(const json& person) {
  const json* names = google::member(person, "names");
  // Only the first entry is read; a missing, non-array or empty "names" member leaves no entry and
  // so gives "(unnamed)".
  const json* first = names != nullptr && names->is_array() && !names->empty() ? &names->front() : nullptr;
  // A first entry without a "displayName" text also falls back to "(unnamed)".
  return (first != nullptr ? google::text_member(*first, "displayName") : std::nullopt).value_or("(unnamed)");
}

// The "value" of the first email entry of a reply, or nothing when there is no entry or its value
// is absent or empty.
std::optional<std::string> reply_email(const json& person) {
  const json* emails = google::member(person, "emailAddresses");
  const json* first = emails != nullptr && emails->is_array() && !emails->empty() ? &emails->front() : nullptr;
  auto email = first != nullptr ? google::text_member(*first, "value") : std::nullopt;
  // An empty address counts as absent, so the create summary never ends in an empty " ()".
  if (email && email->empty()) return std::nullopt;
  return email;
}

// Sends the caller's contact unchanged to createContact; the summary takes the first name and
// first non-empty email of the created person, e.g. "Created contact: <name> (<email>)", or just
// the name when there is no email.
vexa::Result<json> create_contact(const GoogleClient& client, const tools::ManageContactParams& p) {
  if (!p.contact) return vexa::fail("contact data is required for create action");
  auto created = client.post(client.url(google::Host::PeopleApi, "/v1/people:createContact"), *p.contact);
  if (!created) return vexa::fail(created.error());
  const auto email = reply_email(*created);
  std::string summary = "Created contact: " + reply_name(*created) + (email ? " (" + *email + ")" : "");
  return tools::with_summary(std::move(*created), std::move(summary));
}

// Fetches the person for its etag, writes the caller's members over it and sends it with the mask of
// the fields the caller named. A contact naming none of them is refused before anything is sent: the
// People API refuses an update with an empty mask.
vexa::Result<json> update_contact(const GoogleClient& client, const tools::ManageContactParams& p) {
  // All the parameter checks and the mask come before the fetch, so a request that cannot succeed
  // costs no call.
  if (!p.resource_name) return vexa::fail("resource_name is required for update action");
  if (!p.contact) return vexa::fail("contact data is required for update action");
  const std::string mask = update_mask(*p.contact);
  if (mask.empty()) {
    return vexa::fail(fmt::format("contact must hold at least one of the fields that can be updated: {}",
                                  fmt::join(kUpdateFields, ", ")));
  }
  const std::string name = person_resource_name(*p.resource_name);
  // The full field set is fetched because the whole fetched person becomes the body sent back.
  auto current = client.get_with_params(person_url(client, name), {{"personFields", kFullPersonFields}});
  if (!current) return vexa::fail(current.error());
  const auto etag = google::text_member(*current, "etag");
  if (!etag) return vexa::fail("Unable to get contact etag for update");
  json body = std::move(*current);
  // The merge is shallow: a top-level member the caller sends replaces the fetched one whole, so a
  // caller's "emailAddresses" array of one entry replaces every fetched address rather than adding
  // to them.
  for (const auto& [member, value] : p.contact->items()) body[member] = value;
  body["etag"] = *etag;  // the fetched etag, whatever the caller sent
  auto url = person_url(client, name);
  // updatePersonFields limits the change to the masked fields; personFields asks for the full
  // person in the reply, which gives the summary its name.
  url.path(":updateContact").query("updatePersonFields", mask).fixed_query("personFields", kFullPersonFields);
  auto updated = client.patch(url, body);
  if (!updated) return vexa::fail(updated.error());
  std::string summary = "Updated contact: " + reply_name(*updated);
  return tools::with_summary(std::move(*updated), std::move(summary));
}

// No fetch or etag is needed here; the result is built locally from the normalized resource name,
// since nothing of the reply is read.
vexa::Result<json> delete_contact(const GoogleClient& client, const tools::ManageContactParams& p) {
  if (!p.resource_name) return vexa::fail("resource_name is required for delete action");
  const std::string name = person_resource_name(*p.resource_name);
  auto url = person_url(client, name);
  url.path(":deleteContact");
  auto deleted = client.delete_(url);
  if (!deleted) return vexa::fail(deleted.error());
  // The name reported is the normalized one from person_resource_name, not the caller's text as
  // given.
  return json{{"resource_name", name}, {"status", "deleted"}, {"summary", "Deleted contact '" + name + "'"}};
}

}  // namespace

vexa::Result<json> run_contacts_get(const GoogleClient& client, tools::ContactResourceNameParams&& p) {
  auto person = client.get_with_params(person_url(client, person_resource_name(p.resource_name)),
                                       {{"personFields", kFullPersonFields}});
  if (!person) return vexa::fail(person.error());
  std::string line = format_person(1, *person);
  // format_person numbers its line like a list entry; each leading "1. " is removed so the summary
  // reads "Contact: " followed by the rest of that line.
  std::string_view rest = line;
  while (rest.starts_with("1. ")) rest.remove_prefix(3);
  std::string summary = "Contact: " + std::string(rest);
  return tools::with_summary(std::move(*person), std::move(summary));
}

vexa::Result<json> run_contacts_list(const GoogleClient& client, tools::ListContactsParams&& p) {
  // Only one page is asked for and no page token is followed; the size is clamped, so 0 becomes 1
  // and 5000 becomes 1000.
  const auto page_size = std::clamp<std::uint32_t>(p.max_results, 1, 1000);
  auto reply = client.get_with_params(client.url(google::Host::PeopleApi, "/v1/people/me/connections"),
                                      {{"personFields", kShortPersonFields},
                                       {"pageSize", std::to_string(page_size)},
                                       {"sortOrder", "LAST_MODIFIED_DESCENDING"}});
  if (!reply) return vexa::fail(reply.error());
  const json* connections = google::member(*reply, "connections");
  const bool listed = connections != nullptr && connections->is_array();
  // The count is the number of entries on this one page, 0 when "connections" is missing or not an
  // array.
  std::string summary = "Contacts (" + std::to_string(listed ? connections->size() : 0) + "):";
  if (listed) {
    for (std::size_t i = 0; i < connections->size(); ++i) summary += "\n" + format_person(i + 1, (*connections)[i]);
  }
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_contacts_search(const GoogleClient& client, tools::SearchContactsParams&& p) {
  const auto search_url = client.url(google::Host::PeopleApi, "/v1/people:searchContacts");
  // The People API answers searches from a cache that an empty search warms up; its outcome does not
  // matter, so it is not looked at.
  (void)client.get_with_params(search_url, {{"query", ""}, {"readMask", "names"}, {"pageSize", "1"}});
  // The page size is capped at 30 by std::min; a request for 50 is sent as "30".
  auto reply = client.get_with_params(search_url, {{"query", p.query},
                                                   {"readMask", kShortPersonFields},
                                                   {"pageSize", std::to_string(std::min<std::uint32_t>(p.max_results, 30))}});
  if (!reply) return vexa::fail(reply.error());
  const json* results = google::member(*reply, "results");
  const bool found = results != nullptr && results->is_array();
  std::string summary = "Contacts matching '" + p.query + "' (" + std::to_string(found ? results->size() : 0) + "):";
  if (found) {
    for (std::size_t i = 0; i < results->size(); ++i) {
      const json& element = (*results)[i];
      // Each result normally wraps its contact in "person"; when that member is absent, the
      // element itself is formatted.
      const json* person = google::member(element, "person");
      summary += "\n" + format_person(i + 1, person != nullptr ? *person : element);
    }
  }
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_contacts_manage(const GoogleClient& client, tools::ManageContactParams&& p) {
  // The action is lowered first, so "Create" and "DELETE" are accepted; the error text shows the
  // lowered form.
  const std::string action = vexa::text::to_lower(p.action);
  if (action == "create") return create_contact(client, p);
  if (action == "update") return update_contact(client, p);
  if (action == "delete") return delete_contact(client, p);
  return vexa::fail("Invalid action '" + action + "'. Must be 'create', 'update', or 'delete'.");
}

}  // namespace suitebridge::contacts
