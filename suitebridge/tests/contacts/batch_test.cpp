// contacts_batch_manage: the limits, batch create, update (a fetch per entry, then one batch) and delete.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/contacts.hpp"

namespace suitebridge::contacts {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::RecordedRequest;
using vexa::fake::Reply;
namespace fake = vexa::fake::contacts;

// Returns a JSON array holding n copies of the entry.
json entries(std::size_t n, const json& entry) { return json(std::vector<json>(n, entry)); }

// Create and update allow at most 200 entries and delete at most 500. The action is matched
// regardless of case: "UPDATE" passes, and "Merge" is reported lowercased.
TEST(BatchManage, LimitsAndActionsAreCheckedBeforeAnyRequest) {
  GoogleFixture f;
  const struct {
    const char* action;
    std::size_t count;
    const char* message;
  } cases[] = {
      {"create", 201, "Maximum 200 contacts can be created in a batch. Got 201."},
      {"UPDATE", 201, "Maximum 200 contacts can be updated in a batch. Got 201."},
      {"delete", 501, "Maximum 500 contacts can be deleted in a batch. Got 501."},
      {"Merge", 0, "Invalid action 'merge'. Must be 'create', 'update', or 'delete'."},
  };
  for (const auto& c : cases) {
    // Every entry is the string "c1"; only the count and the action matter before any request.
    auto answer = f.call("contacts_batch_manage", {{"action", c.action}, {"contacts", entries(c.count, "c1")}});
    EXPECT_EQ(answer.code, -32603) << c.action;
    EXPECT_EQ(answer.message, c.message);
  }
  // Neither the limits nor the action check sent anything to Google.
  EXPECT_TRUE(f.google.requests().empty());

  f.google.on("POST", "/v1/people:batchDeleteContacts", Reply::json(200, "{}"));
  // Exactly 500 entries is the largest delete allowed, and it goes through.
  auto most = f.call("contacts_batch_manage", {{"action", "delete"}, {"contacts", entries(500, "c1")}});
  ASSERT_TRUE(most.ok) << most;
  EXPECT_EQ(most.json()["count"], 500);
}

TEST(BatchManage, CreateWrapsEveryEntry) {
  GoogleFixture f;
  f.google.check_contract(false);  // the entry "odd" is no person, sent on purpose: every entry is wrapped as given
  f.google.on("POST", "/v1/people:batchCreateContacts", Reply::json(200, R"({"createdPeople":[{"status":{}}]})"));
  auto answer = f.call("contacts_batch_manage",
                       {{"action", "create"}, {"contacts", {{{"names", {{{"givenName", "Ann"}}}}}, "odd"}}});
  ASSERT_TRUE(answer.ok) << answer;
  // "Batch created 2" counts the entries sent, not the single createdPeople result Google
  // returned.
  EXPECT_EQ(answer.text, "{\n  \"createdPeople\": [\n    {\n      \"status\": {}\n    }\n  ],\n"
                         "  \"summary\": \"Batch created 2 contact(s)\"\n}");
  // Each entry, even a string, is put under "contactPerson" unchanged, and a fixed readMask is
  // added.
  EXPECT_EQ(f.google.requests()[0].body,
            R"({"contacts":[{"contactPerson":{"names":[{"givenName":"Ann"}]}},{"contactPerson":"odd"}],)"
            R"("readMask":"names,emailAddresses,phoneNumbers,organizations"})");
}

// Each entry's person is fetched for its etag at its person resource name; the batch is keyed by
// those names and carries the fields named by any entry, in their fixed order.
TEST(BatchManage, UpdateFetchesEachEtagThenSendsOneBatch) {
  GoogleFixture f;
  // c2's person has no etag, which tests what the batch sends in its place.
  fake::serve_person(f.google, "people/c1", R"({"etag":"e1","metadata":{}})");
  fake::serve_person(f.google, "people/c2", R"({"metadata":{}})");
  f.google.on("POST", "/v1/people:batchUpdateContacts", Reply::json(200, R"({"updateResult":{}})"));
  // The caller's etag "mine" is dropped, and "c1" must gain the "people/" prefix while "people/c2"
  // is kept.
  auto answer = f.call("contacts_batch_manage",
                       {{"action", "update"},
                        {"contacts", {{{"resourceName", "c1"}, {"phoneNumbers", {{{"value", "1"}}}}, {"etag", "mine"}},
                                      {{"resourceName", "people/c2"}, {"names", {{{"givenName", "Bo"}}}}, {"urls", json::array()}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"], "Batch updated 2 contact(s)");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  // Each fetch asks only for personFields=metadata, enough to return the etag.
  EXPECT_EQ(seen[0].target, "/v1/people/c1?personFields=metadata");
  EXPECT_EQ(seen[1].target, "/v1/people/c2?personFields=metadata");
  // The fetched etag "e1" replaces "mine", a missing etag becomes "". The mask joins the fields of
  // both entries in the fixed order names, phoneNumbers, urls, and each entry carries its full
  // resource name.
  EXPECT_EQ(seen[2].body,
            R"({"contacts":{"people/c1":{"etag":"e1","phoneNumbers":[{"value":"1"}],"resourceName":"people/c1"},)"
            R"("people/c2":{"etag":"","names":[{"givenName":"Bo"}],"resourceName":"people/c2","urls":[]}},)"
            R"("readMask":"names,emailAddresses,phoneNumbers,organizations","updateMask":"names,phoneNumbers,urls"})");
}

// Birthdays and URLs are masked like the other fields: the People API drops unmasked fields silently.
TEST(BatchManage, UpdateMasksBirthdaysAndUrls) {
  GoogleFixture f;
  fake::serve_person(f.google, "people/c1", R"({"etag":"e1"})");
  f.google.on("POST", "/v1/people:batchUpdateContacts", Reply::json(200, "{}"));
  ASSERT_TRUE(f.call("contacts_batch_manage",
                     {{"action", "update"},
                      {"contacts", {{{"resourceName", "c1"}, {"urls", json::array()}, {"birthdays", json::array()}}}}})
                  .ok);
  // Request 0 is the etag fetch, so the batch is request 1; birthdays comes before urls in the
  // fixed order.
  EXPECT_EQ(json::parse(f.google.requests().at(1).body)["updateMask"], "birthdays,urls");
}

TEST(BatchManage, UpdateRefusals) {
  // No entry names a field a batch can update (photos is not among them): refused before any
  // request, as the People API refuses an empty mask.
  GoogleFixture f;
  // "photos" is the only field given, and it is not among the fields a batch can update.
  auto unmasked = f.call("contacts_batch_manage",
                         {{"action", "update"}, {"contacts", {{{"resourceName", "c1"}, {"photos", json::array()}}}}});
  EXPECT_EQ(unmasked.code, -32603) << unmasked;
  EXPECT_EQ(unmasked.message, "contacts must hold at least one of the fields that can be updated in a batch: names, "
                              "emailAddresses, phoneNumbers, organizations, biographies, addresses, birthdays, urls");
  // An empty contacts list is refused too, since it names no field.
  auto empty = f.call("contacts_batch_manage", {{"action", "update"}, {"contacts", json::array()}});
  EXPECT_EQ(empty.code, -32603) << empty;
  EXPECT_TRUE(f.google.requests().empty());

  // An entry without a resource name fails the whole call, even after earlier entries were fetched.
  fake::serve_person(f.google, "people/c1", R"({"etag":"e1"})");
  // The second entry's resourceName is the number 5, not a string.
  auto nameless = f.call("contacts_batch_manage",
                         {{"action", "update"}, {"contacts", {{{"resourceName", "c1"}, {"names", json::array()}},
                                                              {{"resourceName", 5}}}}});
  EXPECT_EQ(nameless.code, -32603) << nameless;
  EXPECT_EQ(nameless.message, "Each contact must have a resourceName for update");
  // The first entry was fetched, but the batch was never sent.
  EXPECT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.count("POST", "/v1/people:batchUpdateContacts"), 0u);

  // A failed fetch fails the call; a name that is no person is refused before its fetch.
  f.google.clear_requests();
  f.google.on("GET", fake::person_path("people/c404"), Reply::json(404, R"({"error":{"code":404,"message":"Not found"}})"));
  // A 404 on the etag fetch ends the call with Google's message.
  auto missing = f.call("contacts_batch_manage", {{"action", "update"}, {"contacts", {{{"resourceName", "c404"}, {"names", 1}}}}});
  EXPECT_EQ(missing.message, "Google API error (404): Not found");
  auto odd = f.call("contacts_batch_manage", {{"action", "update"}, {"contacts", {{{"resourceName", "a/b"}, {"names", 1}}}}});
  // "a/b" becomes "people/a/b", which has too many parts, so it is refused before it is fetched.
  EXPECT_EQ(odd.message, "invalid resource name \"people/a/b\": expected people/*");
  // After clear_requests, the only request is the failed fetch of c404.
  EXPECT_EQ(f.google.requests().size(), 1u);
}

TEST(BatchManage, DeleteSendsTheNamesEntriesGive) {
  GoogleFixture f;
  f.google.on("POST", "/v1/people:batchDeleteContacts", Reply::json(200, R"({"whatever":1})"));
  // "c1" gains the "people/" prefix and the object gives "people/c2". The number 7 and the object
  // holding only "name" yield no name, so two remain.
  auto answer = f.call("contacts_batch_manage",
                       {{"action", "Delete"}, {"contacts", {"c1", {{"resourceName", "people/c2"}}, 7, {{"name", "x"}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  // The answer is built from the count of names, not from Google's reply: "whatever" does not
  // appear.
  EXPECT_EQ(answer.text, "{\n  \"count\": 2,\n  \"status\": \"deleted\",\n  \"summary\": \"Batch deleted 2 contact(s)\"\n}");
  EXPECT_EQ(f.google.requests()[0].body, R"({"resourceNames":["people/c1","people/c2"]})");
}

TEST(BatchManage, BatchesAreSentOnce) {
  GoogleFixture f;
  // The update needs its etag fetch to succeed so that the batch POST is reached.
  fake::serve_person(f.google, "people/c1", R"({"etag":"e1"})");
  for (const char* path : {"/v1/people:batchCreateContacts", "/v1/people:batchUpdateContacts", "/v1/people:batchDeleteContacts"}) {
    f.google.on("POST", path, Reply::dropped());
  }
  // A dropped connection fails every action with the same code.
  EXPECT_EQ(f.call("contacts_batch_manage", {{"action", "create"}, {"contacts", {json::object()}}}).code, -32603);
  EXPECT_EQ(f.call("contacts_batch_manage", {{"action", "update"}, {"contacts", {{{"resourceName", "c1"}, {"names", {{{"givenName", "Ann"}}}}}}}}).code, -32603);
  EXPECT_EQ(f.call("contacts_batch_manage", {{"action", "delete"}, {"contacts", {"c1"}}}).code, -32603);
  for (const char* path : {"/v1/people:batchCreateContacts", "/v1/people:batchUpdateContacts", "/v1/people:batchDeleteContacts"}) {
    // Each batch POST was sent exactly once, so failed batches are not retried.
    EXPECT_EQ(f.google.count("POST", path), 1u) << path;
  }
}

}  // namespace
}  // namespace suitebridge::contacts
