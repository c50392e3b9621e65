// contacts_get_group, contacts_list_groups and contacts_manage_group.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/contacts.hpp"

namespace suitebridge::contacts {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::contacts;

// The field mask sent with every group read, percent-encoded so each comma appears as %2C; the
// tests compare whole request targets against it, so its field order matters.
constexpr const char* kGroupFieldsQuery = "groupFields=name%2CgroupType%2CmemberCount%2Cmetadata";

// A bare id such as "myFriends" gains the "contactGroups/" prefix. The read asks for up to 100
// member names plus the mask, and the answer is the group as fetched with a "summary" key added.
TEST(GetGroup, ReadsTheGroupByItsResourceName) {
  GoogleFixture f;
  fake::serve_group(f.google, "contactGroups/myFriends",
                    R"({"resourceName":"contactGroups/myFriends","name":"Friends","memberCount":3,"memberResourceNames":["people/c1"]})");
  auto answer = f.call("contacts_get_group", {{"resource_name", "myFriends"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "memberCount": 3,
  "memberResourceNames": [
    "people/c1"
  ],
  "name": "Friends",
  "resourceName": "contactGroups/myFriends",
  "summary": "Contact Group: Friends (3 members)"
})json");
  // "target" holds path and query, so this pins the query order: maxMembers first, then
  // groupFields.
  EXPECT_EQ(f.google.requests()[0].target, std::string("/v1/contactGroups/myFriends?maxMembers=100&") + kGroupFieldsQuery);

  // A reply with no name and a negative count still succeeds. The summary shows "(unnamed)" and
  // clamps -4 to 0 members.
  fake::serve_group(f.google, "contactGroups/g2", R"({"memberCount":-4})");
  auto odd = f.call("contacts_get_group", {{"resource_name", "contactGroups/g2"}});
  ASSERT_TRUE(odd.ok) << odd;
  EXPECT_EQ(odd.json()["summary"], "Contact Group: (unnamed) (0 members)");
  // A name that already carries the "contactGroups/" prefix is used as given, not prefixed twice.
  // "path" leaves out the query.
  EXPECT_EQ(f.google.requests()[1].path, "/v1/contactGroups/g2");

  // A group name of more parts is no group: refused before a request.
  auto refused = f.call("contacts_get_group", {{"resource_name", "contactGroups/a/../b"}});
  EXPECT_EQ(refused.message, "invalid resource name \"contactGroups/a/../b\": expected contactGroups/*");
  // The count stays at the two earlier reads, so the refused call sent nothing.
  EXPECT_EQ(f.google.requests().size(), 2u);
}

// The one reply serves both calls below. Entries are numbered in order. A non-object entry such as
// 7 is listed as "(unnamed)", a missing memberCount reads as 0, and only SYSTEM_CONTACT_GROUP adds
// "(system)".
TEST(ListGroups, PageSizeAndSummary) {
  GoogleFixture f;
  f.google.on("GET", "/v1/contactGroups", Reply::json(200, R"({"contactGroups":[
      {"name":"myContacts","groupType":"SYSTEM_CONTACT_GROUP","memberCount":12},
      {"name":"Friends","groupType":"USER_CONTACT_GROUP"},7],"nextPageToken":"t"})"));
  // A max_results of 0 is raised to pageSize=1, and 5000 is lowered to 1000 (see the second
  // target), so the page size always falls within 1 to 1000.
  auto answer = f.call("contacts_list_groups", {{"max_results", 0}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"],
            "Contact Groups (3):\n1. myContacts (12 members) (system)\n2. Friends (0 members)\n3. (unnamed) (0 members)");
  EXPECT_EQ(answer.json()["nextPageToken"], "t");
  EXPECT_EQ(f.google.requests()[0].target, std::string("/v1/contactGroups?pageSize=1&") + kGroupFieldsQuery);
  ASSERT_TRUE(f.call("contacts_list_groups", {{"max_results", 5000}}).ok);
  EXPECT_EQ(f.google.requests()[1].target, std::string("/v1/contactGroups?pageSize=1000&") + kGroupFieldsQuery);
}

// Every case must be refused with no request sent. The action is matched without regard to case:
// "DELETE" passes the action check and fails only for lacking resource_name. The check order is
// action, then resource_name, then name or members. For add_members, only `members` counts, so a
// list given as remove_members is ignored there.
TEST(ManageGroup, ChecksBeforeAnyRequest) {
  GoogleFixture f;
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {{{"action", "rename"}},
       "Invalid action 'rename'. Must be 'create', 'update', 'delete', 'add_members', 'remove_members', or 'modify_members'."},
      {{{"action", "create"}, {"resource_name", "g1"}}, "name is required for create action"},
      {{{"action", "update"}, {"name", "x"}}, "resource_name is required for update action"},
      {{{"action", "update"}, {"resource_name", "g1"}}, "name is required for update action"},
      {{{"action", "DELETE"}}, "resource_name is required for delete action"},
      {{{"action", "add_members"}, {"members", {"c1"}}}, "resource_name is required for add_members action"},
      {{{"action", "remove_members"}}, "resource_name is required for remove_members action"},
      {{{"action", "modify_members"}}, "resource_name is required for modify_members action"},
      {{{"action", "modify_members"}, {"resource_name", "g1"}},
       "At least one of members (to add) or remove_members (to remove) must be provided for modify_members action."},
      {{{"action", "add_members"}, {"resource_name", "g1"}, {"remove_members", {"c1"}}},
       "members must name at least one contact for add_members action"},
      {{{"action", "remove_members"}, {"resource_name", "g1"}},
       "remove_members (or members) must name at least one contact for remove_members action"},
  };
  suitebridge::testing::expect_refusals(f, "contacts_manage_group", cases);
  // No request at all across every refused case.
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(ManageGroup, CreateUpdateAndDelete) {
  GoogleFixture f;
  // Reply::echo answers with the request's own body, so the created group in the answer is exactly
  // what was sent.
  f.google.on("POST", "/v1/contactGroups", Reply::echo);
  f.google.on("PUT", "/v1/contactGroups/g1", Reply::echo);
  f.google.on("DELETE", "/v1/contactGroups/g1", Reply::empty(204));

  // create ignores resource_name and sends only the name. The answer is the echoed body plus a
  // summary.
  auto created = f.call("contacts_manage_group", {{"action", "Create"}, {"name", "Team"}, {"resource_name", "ignored"}});
  ASSERT_TRUE(created.ok) << created;
  EXPECT_EQ(created.text, "{\n  \"contactGroup\": {\n    \"name\": \"Team\"\n  },\n"
                          "  \"summary\": \"Created contact group 'Team'\"\n}");
  auto updated = f.call("contacts_manage_group", {{"action", "update"}, {"resource_name", "g1"}, {"name", "Team 2"}});
  ASSERT_TRUE(updated.ok) << updated;
  EXPECT_EQ(updated.json()["summary"], "Updated contact group to 'Team 2'");
  // A fully prefixed name is accepted. The 204 has no body, so delete answers with its own object
  // holding the name as sent.
  auto deleted = f.call("contacts_manage_group", {{"action", "delete"}, {"resource_name", "contactGroups/g1"}});
  ASSERT_TRUE(deleted.ok) << deleted;
  EXPECT_EQ(deleted.text, "{\n  \"resource_name\": \"contactGroups/g1\",\n  \"status\": \"deleted\",\n"
                          "  \"summary\": \"Deleted contact group 'contactGroups/g1'\"\n}");

  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  // Create and update both wrap the name in a "contactGroup" object; update sends it with PUT.
  EXPECT_EQ(seen[0].body, R"({"contactGroup":{"name":"Team"}})");
  EXPECT_EQ(seen[1].method, "PUT");
  EXPECT_EQ(seen[1].body, R"({"contactGroup":{"name":"Team 2"}})");
  EXPECT_EQ(seen[2].method, "DELETE");
}

// Members are person resource names; remove_members takes its list from `remove_members`, or from
// `members` when that is empty.
TEST(ManageGroup, MemberChanges) {
  // Each case gives the arguments, the exact members:modify body and the summary. Bare ids gain
  // "people/" while prefixed ones are kept. modify_members may carry only one of the two lists,
  // and an empty side counts as 0 in its summary.
  const struct {
    json arguments;
    const char* body;
    const char* summary;
  } cases[] = {
      {{{"action", "add_members"}, {"members", {"c1", "people/c2"}}},
       R"({"resourceNamesToAdd":["people/c1","people/c2"]})", "Added 2 member(s) to group 'contactGroups/g1'"},
      {{{"action", "remove_members"}, {"remove_members", {"c3"}}},
       R"({"resourceNamesToRemove":["people/c3"]})", "Removed 1 member(s) from group 'contactGroups/g1'"},
      {{{"action", "remove_members"}, {"members", {"c3", "c4"}}},
       R"({"resourceNamesToRemove":["people/c3","people/c4"]})", "Removed 2 member(s) from group 'contactGroups/g1'"},
      {{{"action", "modify_members"}, {"remove_members", {"c5"}}},
       R"({"resourceNamesToRemove":["people/c5"]})", "Modified group 'contactGroups/g1': added 0, removed 1"},
      {{{"action", "modify_members"}, {"members", {"c6"}}, {"remove_members", {"c7", "c8"}}},
       R"({"resourceNamesToAdd":["people/c6"],"resourceNamesToRemove":["people/c7","people/c8"]})",
       "Modified group 'contactGroups/g1': added 1, removed 2"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case, so requests()[0] is that case's only request.
    GoogleFixture f;
    f.google.on("POST", "/v1/contactGroups/g1/members:modify", Reply::json(200, R"({"notFoundResourceNames":[]})"));
    json arguments = c.arguments;
    // Every case names group "g1", which becomes "contactGroups/g1" in the path and the summary.
    arguments["resource_name"] = "g1";
    auto answer = f.call("contacts_manage_group", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    // The reply's own fields, here notFoundResourceNames, pass through beside the summary.
    EXPECT_EQ(answer.json(), json({{"notFoundResourceNames", json::array()}, {"summary", c.summary}})) << c.arguments;
    ASSERT_EQ(f.google.requests().size(), 1u);
    EXPECT_EQ(f.google.requests()[0].body, c.body) << c.arguments;
  }
}

// A dropped reply fails the call with -32603, and each write is sent exactly once: the failure is
// not followed by a repeat.
TEST(ManageGroup, WritesAreSentOnce) {
  GoogleFixture f;
  f.google.on("POST", "/v1/contactGroups", Reply::dropped());
  f.google.on("POST", "/v1/contactGroups/g1/members:modify", Reply::dropped());
  EXPECT_EQ(f.call("contacts_manage_group", {{"action", "create"}, {"name", "x"}}).code, -32603);
  EXPECT_EQ(f.call("contacts_manage_group", {{"action", "add_members"}, {"resource_name", "g1"}, {"members", {"c1"}}}).code, -32603);
  EXPECT_EQ(f.google.count("POST", "/v1/contactGroups"), 1u);
  EXPECT_EQ(f.google.count("POST", "/v1/contactGroups/g1/members:modify"), 1u);
}

}  // namespace
}  // namespace suitebridge::contacts
