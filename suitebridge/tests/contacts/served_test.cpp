// Every Contacts tool through the real program over pipes, against one fake Google.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/contacts.hpp"

namespace suitebridge::contacts {
namespace {

using nlohmann::json;
using vexa::fake::Reply;
namespace fake = vexa::fake::contacts;

// All routes are set on the one fake before the program starts. Each reply is minimal, and the
// summaries below show how each tool reads it, e.g. the create summary "Bo" comes from the reply,
// not the request.
TEST(ContactsServed, EveryToolAnswersThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  fake::serve_person(google, "people/c1", fake::person("people/c1", "e1", "Ann", "ann@x.com", "+1 555"));
  google.on("GET", "/v1/people/me/connections", Reply::json(200, R"({"connections":[{"names":[{"displayName":"Ann"}]}]})"));
  google.on("GET", "/v1/people:searchContacts", Reply::json(200, R"({"results":[{"person":{"names":[{"displayName":"Ann"}]}}]})"));
  google.on("POST", "/v1/people:createContact", Reply::json(200, R"({"names":[{"displayName":"Bo"}]})"));
  google.on("PATCH", "/v1/people/c1:updateContact", Reply::json(200, R"({"names":[{"displayName":"Ann B"}]})"));
  google.on("DELETE", "/v1/people/c1:deleteContact", Reply::json(200, "{}"));
  google.on("POST", "/v1/people:batchCreateContacts", Reply::json(200, "{}"));
  google.on("POST", "/v1/people:batchUpdateContacts", Reply::json(200, "{}"));
  google.on("POST", "/v1/people:batchDeleteContacts", Reply::json(200, "{}"));
  fake::serve_group(google, "contactGroups/g1", R"({"name":"Friends","memberCount":2})");
  google.on("GET", "/v1/contactGroups", Reply::json(200, R"({"contactGroups":[{"name":"Friends","memberCount":2}]})"));
  google.on("POST", "/v1/contactGroups/g1/members:modify", Reply::json(200, "{}"));
  // The served program is built after every route is registered, so every call below finds its
  // reply.
  suitebridge::testing::ServedSuitebridge served(google);

  // Each entry gives the tool, its arguments, one key of the answer and the value expected there.
  // The batch delete checks "count" rather than a summary.
  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"contacts_get", {{"resource_name", "c1"}}, "summary", "Contact: Ann -- ann@x.com -- +1 555"},
      {"contacts_list", json::object(), "summary", "Contacts (1):\n1. Ann"},
      {"contacts_search", {{"query", "ann"}}, "summary", "Contacts matching 'ann' (1):\n1. Ann"},
      {"contacts_manage", {{"action", "create"}, {"contact", {{"names", {{{"givenName", "Bo"}}}}}}}, "summary",
       "Created contact: Bo"},
      {"contacts_manage", {{"action", "update"}, {"resource_name", "c1"}, {"contact", {{"names", {{{"givenName", "Ann B"}}}}}}},
       "summary", "Updated contact: Ann B"},
      {"contacts_manage", {{"action", "delete"}, {"resource_name", "c1"}}, "status", "deleted"},
      {"contacts_batch_manage", {{"action", "create"}, {"contacts", {json::object()}}}, "summary", "Batch created 1 contact(s)"},
      {"contacts_batch_manage", {{"action", "update"}, {"contacts", {{{"resourceName", "c1"}, {"names", json::array()}}}}},
       "summary", "Batch updated 1 contact(s)"},
      {"contacts_batch_manage", {{"action", "delete"}, {"contacts", {"c1"}}}, "count", 1},
      {"contacts_get_group", {{"resource_name", "g1"}}, "summary", "Contact Group: Friends (2 members)"},
      {"contacts_list_groups", json::object(), "summary", "Contact Groups (1):\n1. Friends (2 members)"},
      {"contacts_manage_group", {{"action", "remove_members"}, {"resource_name", "g1"}, {"remove_members", {"c1"}}},
       "summary", "Removed 1 member(s) from group 'contactGroups/g1'"},
  };
  // Stops the test if a fatal assertion inside the helper failed.
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));

  // Refusals of the tools' own, with nothing sent.
  const std::size_t before = google.requests().size();
  // A contact holding only an etag names no updatable field and is refused before the fetch.
  auto unmasked = served.call("contacts_manage", {{"action", "update"}, {"resource_name", "c1"}, {"contact", {{"etag", "x"}}}});
  EXPECT_EQ(unmasked.code, -32603) << unmasked;
  EXPECT_EQ(unmasked.message, "contact must hold at least one of the fields that can be updated: names, emailAddresses, "
                              "phoneNumbers, organizations, biographies, addresses, birthdays, urls");
  // 201 entries is one over the 200 limit; they are the number 1, not contacts, and the count
  // alone refuses them.
  auto too_many = served.call("contacts_batch_manage", {{"action", "create"}, {"contacts", json(std::vector<json>(201, 1))}});
  EXPECT_EQ(too_many.message, "Maximum 200 contacts can be created in a batch. Got 201.");
  auto bad_name = served.call("contacts_get", {{"resource_name", "people/c1/x"}});
  EXPECT_EQ(bad_name.message, "invalid resource name \"people/c1/x\": expected people/*");
  // The count is unchanged, so none of the three refusals sent anything, not even a fetch.
  EXPECT_EQ(google.requests().size(), before);
}

}  // namespace
}  // namespace suitebridge::contacts
