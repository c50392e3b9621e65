// contacts_get, contacts_list, contacts_search and contacts_manage; the person digest line and the
// person resource-name rule.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "contacts/common.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/contacts.hpp"

namespace suitebridge::contacts {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::RecordedRequest;
using vexa::fake::Reply;
namespace fake = vexa::fake::contacts;

// The full person mask used by contacts_get and by the fetch before an update. Its field order is
// fixed and shows again, with plain commas, in the update target.
constexpr const char* kFullFieldsQuery =
    "personFields=names%2CemailAddresses%2CphoneNumbers%2Corganizations%2Cbiographies%2Caddresses%2Cbirthdays%2C"
    "urls%2Cphotos%2Cmetadata%2Cmemberships";
// The shorter mask for list and search. It has no key so it can follow either personFields= or
// readMask=.
constexpr const char* kShortFields = "names%2CemailAddresses%2CphoneNumbers%2Corganizations";

// format_person(n, person) gives "n. name -- email -- phone" from the first entry of each list
// only. An empty displayName is still printed ("3.  -- 7"), but an empty email or phone is
// dropped. A first email without a value is not replaced by the second. A missing or non-string
// name, wrong-typed lists or a non-object person give "(no name)".
TEST(FormatPerson, FirstNameEmailAndPhone) {
  const struct {
    const char* person;
    const char* line;
  } cases[] = {
      {R"({"names":[{"displayName":"Ann Lee"},{"displayName":"x"}],"emailAddresses":[{"value":"ann@x.com"}],
           "phoneNumbers":[{"value":"+1 555"}]})",
       "3. Ann Lee -- ann@x.com -- +1 555"},
      {R"({"names":[{"displayName":"Bo"}],"emailAddresses":[{"value":"bo@x.com"}]})", "3. Bo -- bo@x.com"},
      {R"({"names":[{"displayName":""}],"emailAddresses":[{"value":""}],"phoneNumbers":[{"value":"7"}]})", "3.  -- 7"},
      {R"({"names":[{}],"emailAddresses":[{},{"value":"second@x.com"}]})", "3. (no name)"},
      {R"({"names":[{"displayName":5}],"phoneNumbers":"none"})", "3. (no name)"},
      {R"("not a person")", "3. (no name)"},
  };
  // The position 3 comes from the argument, not from the person.
  for (const auto& c : cases) EXPECT_EQ(format_person(3, json::parse(c.person)), c.line) << c.person;
}

// The answer is the person as fetched plus a summary, which is the digest line with "Contact: " in
// place of the position.
TEST(ContactsGet, ReadsThePersonAndSummarisesIt) {
  GoogleFixture f;
  fake::serve_person(f.google, "people/c123", fake::person("people/c123", "%EgU=", "Ann Lee", "ann@x.com"));
  auto answer = f.call("contacts_get", {{"resource_name", "c123"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "emailAddresses": [
    {
      "value": "ann@x.com"
    }
  ],
  "etag": "%EgU=",
  "names": [
    {
      "displayName": "Ann Lee"
    }
  ],
  "resourceName": "people/c123",
  "summary": "Contact: Ann Lee -- ann@x.com"
})json");
  // A bare id gains "people/" and the read carries the full mask.
  EXPECT_EQ(f.google.requests()[0].target, std::string("/v1/people/c123?") + kFullFieldsQuery);
}

// The name "1. 1. Odd" comes out as "Odd": the leading "1. " repeated in the name is stripped
// along with the position.
TEST(ContactsGet, TheLeadingPositionGoesEvenWhenTheNameRepeatsIt) {
  GoogleFixture f;
  fake::serve_person(f.google, "people/c1", R"({"names":[{"displayName":"1. 1. Odd"}]})");
  auto answer = f.call("contacts_get", {{"resource_name", "people/c1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"], "Contact: Odd");
}

// The rule adds "people/" to a bare id (case counts); the result must be one person, "people/{id}":
// anything else is refused before a request.
TEST(ContactsGet, ThePersonResourceNameRule) {
  GoogleFixture f;
  // Any request gets 200 "{}", so each accepted name succeeds whatever its path.
  f.google.set_fallback([](const RecordedRequest&) { return Reply::json(200, "{}"); });
  // "Pc1" gains the prefix because only a lowercase "people/" counts, so "People/c1" becomes
  // "people/People/c1", which has two parts and is refused. "#" and "?" in an id are encoded as
  // %23 and %3F. ".." and an empty id are refused after the prefix is added.
  const struct {
    const char* given;
    const char* path;  // nullptr: refused
    const char* message;
  } cases[] = {
      {"c123", "/v1/people/c123", nullptr},
      {"people/me", "/v1/people/me", nullptr},
      {"Pc1", "/v1/people/Pc1", nullptr},
      {"c#1?x", "/v1/people/c%231%3Fx", nullptr},
      {"People/c1", nullptr, "invalid resource name \"people/People/c1\": expected people/*"},
      {"people/c1/../../contactGroups/g", nullptr,
       "invalid resource name \"people/c1/../../contactGroups/g\": expected people/*"},
      {"..", nullptr, "invalid resource name \"people/..\": expected people/*"},
      {"people/", nullptr, "invalid resource name \"people/\": expected people/*"},
  };
  for (const auto& c : cases) {
    // One fixture for all cases; clearing the log lets each case count only its own requests.
    f.google.clear_requests();
    auto answer = f.call("contacts_get", {{"resource_name", c.given}});
    if (c.path == nullptr) {
      // A refusal comes back with code -32603 and the rule's message.
      EXPECT_EQ(answer.code, -32603) << c.given;
      EXPECT_EQ(answer.message, c.message);
      EXPECT_TRUE(f.google.requests().empty()) << c.given;
    } else {
      ASSERT_TRUE(answer.ok) << c.given << ": " << answer;
      ASSERT_EQ(f.google.requests().size(), 1u);
      EXPECT_EQ(f.google.requests()[0].path, c.path);
    }
  }
}

// By default, list sends the short mask, 20 per page and LAST_MODIFIED_DESCENDING. A connection
// without names is "(no name)". nextPageToken is passed through, and totalPeople does not show in
// the summary.
TEST(ContactsList, PageSizeAndSummary) {
  GoogleFixture f;
  f.google.on("GET", "/v1/people/me/connections", Reply::json(200, R"({"connections":[
      {"names":[{"displayName":"Ann"}],"phoneNumbers":[{"value":"1"}]},{"resourceName":"people/c2"}],
      "nextPageToken":"n2","totalPeople":9})"));
  auto answer = f.call("contacts_list", json::object());
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  EXPECT_EQ(result["summary"], "Contacts (2):\n1. Ann -- 1\n2. (no name)");
  EXPECT_EQ(result["nextPageToken"], "n2");
  EXPECT_EQ(f.google.requests()[0].target, std::string("/v1/people/me/connections?personFields=") + kShortFields +
                                               "&pageSize=20&sortOrder=LAST_MODIFIED_DESCENDING");

  // The later route takes over, as the "(0)" answers below show.
  f.google.on("GET", "/v1/people/me/connections", Reply::json(200, "{}"));
  // 0 is raised to 1, 5000 is lowered to 1000 and 7 is kept. Searching for "&pageSize=…&" makes
  // sure the value is a whole parameter between others.
  for (const auto& [asked, sent] : {std::pair{0, "1"}, {5000, "1000"}, {7, "7"}}) {
    auto listed = f.call("contacts_list", {{"max_results", asked}});
    ASSERT_TRUE(listed.ok) << listed;
    // With no connections and no token, the answer holds only the summary.
    EXPECT_EQ(listed.json(), json::parse(R"({"summary":"Contacts (0):"})"));
    EXPECT_NE(f.google.requests().back().query.find(std::string("&pageSize=") + sent + "&"), std::string::npos) << asked;
  }
}

// An empty search warms the People API's cache first; its outcome does not count.
TEST(ContactsSearch, WarmsUpThenSearches) {
  // The queued replies are used in order: the 500 goes to the warm-up and is ignored, and the 200
  // goes to the search.
  GoogleFixture f;
  f.google.enqueue("GET", "/v1/people:searchContacts", Reply::json(500, R"({"error":{"code":500,"message":"x"}})"));
  f.google.enqueue("GET", "/v1/people:searchContacts", Reply::json(200, R"({"results":[
      {"person":{"names":[{"displayName":"Ann"}],"emailAddresses":[{"value":"ann@x.com"}]}},
      {"names":[{"displayName":"Loose"}]}]})"));
  // The query "an n" is sent as "an+n", and max_results 50 is lowered to 30.
  auto answer = f.call("contacts_search", {{"query", "an n"}, {"max_results", 50}});
  ASSERT_TRUE(answer.ok) << answer;
  // A result with no "person" wrapper is read as the person itself, here "Loose".
  EXPECT_EQ(answer.json()["summary"], "Contacts matching 'an n' (2):\n1. Ann -- ann@x.com\n2. Loose");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The warm-up sends an empty query, readMask=names and pageSize=1.
  EXPECT_EQ(seen[0].target, "/v1/people:searchContacts?query=&readMask=names&pageSize=1");
  EXPECT_EQ(seen[1].target, std::string("/v1/people:searchContacts?query=an+n&readMask=") + kShortFields + "&pageSize=30");

  // This route now serves both the warm-up and the search below.
  f.google.on("GET", "/v1/people:searchContacts", Reply::json(200, "{}"));
  // Unlike contacts_list, a max_results of 0 is sent as pageSize=0, not raised to 1.
  auto none = f.call("contacts_search", {{"query", "zed"}, {"max_results", 0}});
  ASSERT_TRUE(none.ok) << none;
  EXPECT_EQ(none.text, "{\n  \"summary\": \"Contacts matching 'zed' (0):\"\n}");
  EXPECT_EQ(f.google.requests().back().target, std::string("/v1/people:searchContacts?query=zed&readMask=") + kShortFields + "&pageSize=0");
}

// Here the warm-up succeeds and the real search's 429 fails the whole call, with Google's code and
// message in the error.
TEST(ContactsSearch, AFailedSearchFailsTheCall) {
  GoogleFixture f;
  f.google.enqueue("GET", "/v1/people:searchContacts", Reply::json(200, "{}"));
  f.google.enqueue("GET", "/v1/people:searchContacts", Reply::json(429, R"({"error":{"code":429,"message":"Quota"}})"));
  auto answer = f.call("contacts_search", {{"query", "a"}});
  EXPECT_EQ(answer.code, -32603) << answer;
  EXPECT_EQ(answer.message, "Google API error (429): Quota");
}

// The action is lowercased in the message ('MOVE' becomes 'move') and matched without regard to
// case ("Update"). For update, resource_name is checked before contact. An update is also refused
// when contact is not an object, or holds only fields outside the updatable list such as etag and
// photos.
TEST(ContactsManage, ChecksBeforeAnyRequest) {
  GoogleFixture f;
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {{{"action", "MOVE"}}, "Invalid action 'move'. Must be 'create', 'update', or 'delete'."},
      {{{"action", "create"}, {"resource_name", "c1"}}, "contact data is required for create action"},
      {{{"action", "update"}, {"contact", {{"names", json::array()}}}}, "resource_name is required for update action"},
      {{{"action", "Update"}, {"resource_name", "c1"}}, "contact data is required for update action"},
      {{{"action", "delete"}, {"contact", json::object()}}, "resource_name is required for delete action"},
      // The People API refuses an update that names no field to change.
      {{{"action", "update"}, {"resource_name", "c1"}, {"contact", {{"etag", "e"}, {"photos", json::array()}}}},
       "contact must hold at least one of the fields that can be updated: names, emailAddresses, phoneNumbers, "
       "organizations, biographies, addresses, birthdays, urls"},
      {{{"action", "update"}, {"resource_name", "c1"}, {"contact", "names"}},
       "contact must hold at least one of the fields that can be updated: names, emailAddresses, phoneNumbers, "
       "organizations, biographies, addresses, birthdays, urls"},
  };
  suitebridge::testing::expect_refusals(f, "contacts_manage", cases);
  EXPECT_TRUE(f.google.requests().empty());
}

// The handler echoes the body back with resourceName added. The request body must equal
// contact.dump() exactly, so create neither adds nor changes fields. The summary uses the first
// displayName and the first email in parentheses.
TEST(ContactsManage, CreateSendsTheContactAsGiven) {
  GoogleFixture f;
  f.google.on("POST", "/v1/people:createContact", [](const RecordedRequest& r) {
    json person = json::parse(r.body);
    person["resourceName"] = "people/c9";
    return Reply::json(200, person.dump());
  });
  const json contact = {{"names", {{{"givenName", "Ann"}, {"displayName", "Ann Lee"}}}},
                        {"emailAddresses", {{{"value", "ann@x.com"}}}}};
  auto answer = f.call("contacts_manage", {{"action", "CREATE"}, {"contact", contact}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"], "Created contact: Ann Lee (ann@x.com)");
  EXPECT_EQ(answer.json()["resourceName"], "people/c9");
  EXPECT_EQ(f.google.requests()[0].body, contact.dump());

  // An empty email value is left out, and a missing name shows as "(unnamed)".
  auto unnamed = f.call("contacts_manage", {{"action", "create"}, {"contact", {{"emailAddresses", {{{"value", ""}}}}}}});
  ASSERT_TRUE(unnamed.ok) << unnamed;
  EXPECT_EQ(unnamed.json()["summary"], "Created contact: (unnamed)");
}

// An update carries the fetched etag (not the caller's) and the mask of the fields the caller named,
// in their fixed order.
TEST(ContactsManage, UpdateWritesOverTheFetchedPerson) {
  // The fetch serves etag "etag-fetched", and the caller passes a different etag.
  GoogleFixture f;
  fake::serve_person(f.google, "people/c1", fake::person("people/c1", "etag-fetched", "Ann", "ann@x.com"));
  f.google.on("PATCH", fake::person_path("people/c1") + ":updateContact",
              Reply::json(200, R"({"resourceName":"people/c1","names":[{"displayName":"Ann B"}]})"));
  // The caller lists urls before names; the mask below still puts names first.
  auto answer = f.call("contacts_manage", {{"action", "update"}, {"resource_name", "c1"},
                                           {"contact", {{"urls", {{{"value", "https://ann"}}}},
                                                        {"names", {{{"displayName", "Ann B"}}}},
                                                        {"etag", "etag-caller"}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "names": [
    {
      "displayName": "Ann B"
    }
  ],
  "resourceName": "people/c1",
  "summary": "Updated contact: Ann B"
})json");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, std::string("/v1/people/c1?") + kFullFieldsQuery);
  EXPECT_EQ(seen[1].method, "PATCH");
  // updatePersonFields lists only the updatable fields the caller named, in the fixed order and
  // %2C-encoded. personFields here uses plain commas.
  EXPECT_EQ(seen[1].target, "/v1/people/c1:updateContact?updatePersonFields=names%2Curls&personFields=names,emailAddresses,"
                            "phoneNumbers,organizations,biographies,addresses,birthdays,urls,photos,metadata,memberships");
  // The body is the fetched person with the caller's fields laid over it. The fetched email stays,
  // names and urls are replaced, and the fetched etag wins over the caller's.
  EXPECT_EQ(seen[1].body, R"({"emailAddresses":[{"value":"ann@x.com"}],"etag":"etag-fetched",)"
                          R"("names":[{"displayName":"Ann B"}],"resourceName":"people/c1","urls":[{"value":"https://ann"}]})");
}

// An etag that is not a string fails the update after the fetch, so only the GET is sent.
TEST(ContactsManage, UpdateNeedsTheFetchedEtag) {
  GoogleFixture f;
  fake::serve_person(f.google, "people/c1", R"({"etag":5})");
  auto answer = f.call("contacts_manage", {{"action", "update"}, {"resource_name", "c1"}, {"contact", {{"names", json::array()}}}});
  EXPECT_EQ(answer.code, -32603) << answer;
  EXPECT_EQ(answer.message, "Unable to get contact etag for update");
  EXPECT_EQ(f.google.requests().size(), 1u);
}

// The reply body is ignored, and delete answers with its own object holding the prefixed name.
TEST(ContactsManage, DeleteAnswersOfItsOwn) {
  GoogleFixture f;
  f.google.on("DELETE", fake::person_path("people/c7") + ":deleteContact", Reply::json(200, R"({"ignored":true})"));
  auto answer = f.call("contacts_manage", {{"action", "delete"}, {"resource_name", "c7"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, "{\n  \"resource_name\": \"people/c7\",\n  \"status\": \"deleted\",\n"
                         "  \"summary\": \"Deleted contact 'people/c7'\"\n}");
  EXPECT_EQ(f.google.requests()[0].target, "/v1/people/c7:deleteContact");
}

// serve_person lets update get past its fetch. Each dropped write then fails with -32603 and is
// sent only once.
TEST(ContactsManage, WritesAreSentOnce) {
  GoogleFixture f;
  fake::serve_person(f.google, "people/c1", fake::person("people/c1", "e", "Ann"));
  f.google.on("POST", "/v1/people:createContact", Reply::dropped());
  f.google.on("PATCH", "/v1/people/c1:updateContact", Reply::dropped());
  f.google.on("DELETE", "/v1/people/c1:deleteContact", Reply::dropped());
  EXPECT_EQ(f.call("contacts_manage", {{"action", "create"}, {"contact", json::object()}}).code, -32603);
  EXPECT_EQ(f.call("contacts_manage", {{"action", "update"}, {"resource_name", "c1"}, {"contact", {{"names", json::array()}}}}).code, -32603);
  EXPECT_EQ(f.call("contacts_manage", {{"action", "delete"}, {"resource_name", "c1"}}).code, -32603);
  EXPECT_EQ(f.google.count("POST", "/v1/people:createContact"), 1u);
  EXPECT_EQ(f.google.count("PATCH", "/v1/people/c1:updateContact"), 1u);
  EXPECT_EQ(f.google.count("DELETE", "/v1/people/c1:deleteContact"), 1u);
}

}  // namespace
}  // namespace suitebridge::contacts
