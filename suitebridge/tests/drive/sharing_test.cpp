// drive_manage_access and drive_set_permissions, and the permission finders they share.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "drive/sharing.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/drive.hpp"
#include "vexa/testing/log_capture.hpp"

namespace suitebridge::drive {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::drive;

// Anyone, user, group and domain entries, the first "anyone" without an id.
constexpr const char* kPermissions = R"([
    "odd",
    {"id":"p0","type":"user","emailAddress":5},
    {"type":"anyone","role":"reader"},
    {"id":"p2","type":"anyone","role":"writer"},
    {"id":"p3","type":"group","role":"reader","emailAddress":"Team@Example.COM"},
    {"id":"p4","type":"user","role":"writer","emailAddress":"ann@example.com"},
    {"id":"p5","type":"domain","role":"reader","domain":"Example.org"},
    {"id":"p6","type":"user","role":"reader","emailAddress":"\u00c4nn@example.com"}])";

constexpr const char* kListTarget =
    "/drive/v3/files/f1/permissions?fields=permissions(id,type,role,emailAddress,domain)&supportsAllDrives=true";

// The finders return a pointer to the first entry in list order that matches, or null. Entries
// that are not objects, like "odd", are passed over, and so are entries whose emailAddress is not
// a string, like p0. Neither stops the search or makes it fail.
TEST(PermissionFinders, FirstMatchInListOrder) {
  const json permissions = json::parse(kPermissions);
  // Turns a finder result into one comparable string: "none" for null, "(no id)" for a match
  // without an id, and otherwise the id. One EXPECT can then check all three outcomes.
  const auto id_of = [](const json* found) -> std::string {
    if (found == nullptr) return "none";
    return found->contains("id") ? found->at("id").get<std::string>() : "(no id)";
  };
  // The id-less "anyone" entry comes before p2 and is the one returned. A match is taken by
  // position, not by whether it carries an id, and the revoke test below depends on this.
  EXPECT_EQ(id_of(find_anyone_permission(permissions)), "(no id)");
  // Email matching ignores ASCII case but is otherwise exact. A shorter address, a trailing space
  // or an empty string matches nothing. A non-ASCII letter matches only when its bytes are
  // identical, so a group's address is found just as a user's is.
  const std::pair<const char*, const char*> by_email[] = {
      {"team@example.com", "p3"},  // a group's address is found too
      {"TEAM@EXAMPLE.COM", "p3"},
      {"ann@example.com", "p4"},
      {"ann@example.co", "none"},
      {"ann@example.com ", "none"},
      {"\xC3\xA4nn@example.com", "none"},  // only A to Z are folded
      {"\xC3\x84nn@example.com", "p6"},
      {"", "none"},
  };
  // Each row's email is streamed into the failure message so that a failing row can be identified.
  for (const auto& [email, id] : by_email) EXPECT_EQ(id_of(find_permission_by_email(permissions, email)), id) << email;
  // Domain matching also ignores case ("Example.org" is found by "example.org"). It needs the
  // whole domain and does not look inside user addresses.
  EXPECT_EQ(id_of(find_permission_by_domain(permissions, "example.org")), "p5");
  EXPECT_EQ(id_of(find_permission_by_domain(permissions, "example.or")), "none");
  EXPECT_EQ(id_of(find_permission_by_domain(permissions, "ann@example.com")), "none");

  // A JSON object is not searched as if it were a list: the finder returns null even though the
  // object itself has type "anyone".
  const json not_a_list = json::parse(R"({"type":"anyone"})");
  EXPECT_EQ(find_anyone_permission(not_a_list), nullptr);
  // The entry's type must be exactly "anyone". "Anyone" is not matched here, although
  // is_anyone_target below accepts any case for the share target.
  EXPECT_EQ(find_anyone_permission(json::parse(R"([{"type":"Anyone","id":"x"}])")), nullptr);
}

// An "anyone" target is recognised in any letter case but with no surrounding whitespace. "a@b"
// counts as an e-mail target and "example.com" does not.
TEST(PermissionFinders, ShareTargets) {
  EXPECT_TRUE(is_anyone_target("anyone"));
  EXPECT_TRUE(is_anyone_target("AnYoNe"));
  EXPECT_FALSE(is_anyone_target(""));
  EXPECT_FALSE(is_anyone_target("anyone "));
  EXPECT_TRUE(is_email_target("a@b"));
  EXPECT_FALSE(is_email_target("example.com"));
}

// What a grant sends for each kind of target; only a person is notified.
TEST(ManageAccess, GrantsAnyonePersonOrDomain) {
  // Grants ask for id,type,role,emailAddress,domain. Only the person grant adds
  // sendNotificationEmail=true to this query; anyone and domain grants post to the bare base.
  const std::string base = "/drive/v3/files/f1/permissions?fields=id,type,role,emailAddress,domain&supportsAllDrives=true";
  // One row per target kind: the email argument, the role, the expected query, the exact JSON
  // body, the permission_type echoed back, and the words the summary uses for the target.
  const struct {
    const char* email;
    const char* role;
    std::string target;
    const char* body;
    const char* type;
    std::string who;
  } cases[] = {
      {"AnYoNe", "reader", base, R"({"allowFileDiscovery":false,"role":"reader","type":"anyone"})", "anyone",
       "anyone with the link"},
      {"bob@example.com", "writer", base + "&sendNotificationEmail=true",
       R"({"emailAddress":"bob@example.com","role":"writer","type":"user"})", "user", "bob@example.com"},
      {"example.com", "commenter", base, R"({"domain":"example.com","role":"commenter","type":"domain"})", "domain",
       "example.com"},
  };
  // Each case gets a fresh fixture, so requests().back() is that case's POST and nothing carries
  // over between cases.
  for (const auto& c : cases) {
    GoogleFixture f;
    // The file is looked up before any permission request, so every case must serve f1.
    fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
    f.google.on("POST", fake::permissions_path("f1"), Reply::json(200, R"({"id":"new"})"));
    // "AnYoNe" is echoed unchanged as the answer's email, while the type becomes "anyone" and the
    // body sets allowFileDiscovery to false.
    auto answer = f.call("drive_manage_access", {{"file_id", "f1"}, {"action", "grant"}, {"email", c.email}, {"role", c.role}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), (json{{"email", c.email},
                                   {"file_id", "f1"},
                                   {"permission", {{"id", "new"}}},
                                   {"permission_type", c.type},
                                   {"role", c.role},
                                   {"status", "granted"},
                                   {"summary", "Shared file f1 with " + c.who + " as " + c.role}}));
    // The POST is the last request because the file lookup comes first.
    const auto post = f.google.requests().back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, c.target);
    EXPECT_EQ(post.body, c.body);
  }
}

// Shortcut s1 resolves to f1. The permission is posted on f1 and the answer names f1, while the
// debug line records the id exactly as passed (s1). With no role given, the grant uses reader.
TEST(ManageAccess, GrantThroughAShortcutAndTheLogLine) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_shortcut(f.google, "s1", "f1");
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  f.google.on("POST", fake::permissions_path("f1"), Reply::json(200, R"({"id":"new","type":"anyone","role":"reader"})"));
  auto answer = f.call("drive_manage_access", {{"file_id", "s1"}, {"action", "grant"}, {"email", "anyone"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The text is compared byte for byte: keys in alphabetical order, two-space indentation, and the
  // server's permission reply nested unchanged.
  EXPECT_EQ(answer.text, R"json({
  "email": "anyone",
  "file_id": "f1",
  "permission": {
    "id": "new",
    "role": "reader",
    "type": "anyone"
  },
  "permission_type": "anyone",
  "role": "reader",
  "status": "granted",
  "summary": "Shared file f1 with anyone with the link as reader"
})json");
  // Exactly one debug line is written per call.
  EXPECT_EQ(log.count("DEBUG suitebridge::drive: drive::manage_access file_id=s1 action=grant email=anyone role=reader"), 1)
      << log.text();
}

// Checks of words come after the resolution and before any permission request. An empty email never
// makes a file public: anyone with the link is asked for by name.
TEST(ManageAccess, RefusedBeforeAnyPermissionRequest) {
  // f1 is served, so resolution succeeds and every refusal below is about the words passed in.
  GoogleFixture f;
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  // Grant and revoke give the same message for an empty email.
  const std::string empty =
      "email is empty: give an e-mail address, a domain name, or 'anyone' for anyone with the link";
  const std::string no_action = "'. Must be one of: grant, revoke, transfer_owner";
  // Actions and roles are matched case-sensitively, so "Reader" and "Grant" are refused. "owner"
  // is refused for a grant with a pointer to transfer_owner.
  const std::pair<json, std::string> cases[] = {
      {{{"action", "grant"}, {"email", ""}}, empty},
      {{{"action", "revoke"}, {"email", ""}}, empty},
      {{{"action", "grant"}, {"email", "a@b.c"}, {"role", "owner"}},
       "Invalid role 'owner' for grant. Must be one of: reader, commenter, writer. To transfer ownership, use action "
       "'transfer_owner' instead."},
      {{{"action", "grant"}, {"email", "a@b.c"}, {"role", "Reader"}},
       "Invalid role 'Reader' for grant. Must be one of: reader, commenter, writer. To transfer ownership, use action "
       "'transfer_owner' instead."},
      {{{"action", "share"}, {"email", "a@b.c"}}, "Invalid action 'share" + no_action},
      {{{"action", "unshare"}, {"email", "a@b.c"}}, "Invalid action 'unshare" + no_action},
      {{{"action", "transfer_ownership"}, {"email", "a@b.c"}}, "Invalid action 'transfer_ownership" + no_action},
      {{{"action", "Grant"}, {"email", "a@b.c"}}, "Invalid action 'Grant" + no_action},
  };
  // Each case is copied and given file_id f1 before the call.
  for (const auto& [arguments, message] : cases) {
    json call = arguments;
    call["file_id"] = "f1";
    auto answer = f.call("drive_manage_access", call);
    // Every refusal surfaces as error code -32603 carrying the message.
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, message);
  }
  // Only the file's own path was requested: no case reached a permissions endpoint.
  for (const auto& request : f.google.requests()) EXPECT_EQ(request.path, "/drive/v3/files/f1");

  // A file that cannot be resolved is reported before the word.
  f.google.on("GET", fake::file_path("gone"), fake::error_reply(404, "File not found: gone."));
  // Both the action and the email are invalid here, yet the 404 from resolving "gone" is what is
  // reported, so resolution runs before the checks of words.
  auto gone = f.call("drive_manage_access", {{"file_id", "gone"}, {"action", "share"}, {"email", ""}});
  EXPECT_EQ(gone.message, "Google API error (404): File not found: gone.");
}

TEST(ManageAccess, RevokeFindsTheFirstMatchAndDeletesIt) {
  GoogleFixture f;
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  fake::serve_permissions(f.google, "f1", kPermissions);
  f.google.on("DELETE", fake::permission_path("f1", "p4"), Reply::empty(204));
  auto answer = f.call("drive_manage_access", {{"file_id", "f1"}, {"action", "revoke"}, {"email", "ANN@example.com"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "email": "ANN@example.com",
  "file_id": "f1",
  "permission_id": "p4",
  "status": "revoked",
  "summary": "Revoked access for ANN@example.com on file f1"
})json");
  const auto seen = f.google.requests();
  // Three requests in order: file lookup, permission list, delete.
  ASSERT_EQ(seen.size(), 3u);
  // The list is the request after the file lookup.
  EXPECT_EQ(seen[1].target, kListTarget);
  EXPECT_EQ(seen[2].method, "DELETE");
  EXPECT_EQ(seen[2].target, "/drive/v3/files/f1/permissions/p4?supportsAllDrives=true");

  // Clearing the log lets the checks below see only the refused revokes.
  f.google.clear_requests();
  // bob has no entry and no domain entry is example.net. For "anyone", the first entry has no id,
  // so the search stops there and reports nothing found.
  const std::pair<const char*, std::string> missing[] = {
      {"bob@example.com", "No permission found for 'bob@example.com' on file 'f1'"},
      // The first "anyone" permission has no id; a later one is not looked at.
      {"anyone", "No permission found for 'anyone' on file 'f1'"},
      {"example.net", "No permission found for 'example.net' on file 'f1'"},
  };
  // Each refused revoke still lists the permissions before failing.
  for (const auto& [email, message] : missing) {
    auto refused = f.call("drive_manage_access", {{"file_id", "f1"}, {"action", "revoke"}, {"email", email}});
    EXPECT_EQ(refused.code, -32603) << refused;
    EXPECT_EQ(refused.message, message);
  }
  // p2 is a deletable "anyone" entry with an id, but it is never reached.
  EXPECT_EQ(f.google.count("DELETE", fake::permission_path("f1", "p2")), 0u);
  // Only GETs were made: none of the refused revokes sent a DELETE.
  for (const auto& request : f.google.requests()) EXPECT_EQ(request.method, "GET");

  // A permission id from the reply is one path segment too: one that cannot be is never deleted.
  fake::serve_permissions(f.google, "f1", R"([{"id":"..","type":"domain","domain":"example.org"}])");
  auto dots = f.call("drive_manage_access", {{"file_id", "f1"}, {"action", "revoke"}, {"email", "example.org"}});
  EXPECT_EQ(dots.message, R"(invalid URL path segment "..")");
  // Nothing but GETs, even for the rejected segment.
  for (const auto& request : f.google.requests()) EXPECT_EQ(request.method, "GET");

  // When the served permissions are a string rather than a list of entries, revoke reports "Failed
  // to get permissions list".
  fake::serve_permissions(f.google, "f1", R"("none")");
  auto broken = f.call("drive_manage_access", {{"file_id", "f1"}, {"action", "revoke"}, {"email", "example.org"}});
  EXPECT_EQ(broken.message, "Failed to get permissions list");
}

// The role argument is ignored: the body always asks for owner on a user. The query carries
// transferOwnership=true and a field list without domain. The answer names the recipient under
// new_owner and has no role key.
TEST(ManageAccess, TransferOwnerIgnoresTheRole) {
  GoogleFixture f;
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  f.google.on("POST", fake::permissions_path("f1"), Reply::json(200, R"({"id":"p9","role":"owner"})"));
  auto answer = f.call("drive_manage_access",
                       {{"file_id", "f1"}, {"action", "transfer_owner"}, {"email", "new@example.com"}, {"role", "reader"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json(), json::parse(R"({"file_id":"f1","new_owner":"new@example.com","permission":{"id":"p9","role":"owner"},
      "status":"ownership_transferred","summary":"Ownership of file f1 transferred to new@example.com"})"));
  const auto post = f.google.requests().back();
  EXPECT_EQ(post.target,
            "/drive/v3/files/f1/permissions?transferOwnership=true&fields=id,type,role,emailAddress&supportsAllDrives=true");
  EXPECT_EQ(post.body, R"({"emailAddress":"new@example.com","role":"owner","type":"user"})");
}

// drive_set_permissions posts to one target for all four types, and that target also asks for
// expirationTime. Users and groups send emailAddress, a domain sends domain, and anyone sends
// allowFileDiscovery false with no email_or_domain at all.
TEST(SetPermissions, CreatesAPermissionOfEachType) {
  const std::string target =
      "/drive/v3/files/f1/permissions?fields=id,type,role,emailAddress,domain,expirationTime&supportsAllDrives=true";
  const struct {
    json arguments;
    const char* body;
    const char* summary;
  } cases[] = {
      {{{"permission_type", "user"}, {"role", "reader"}, {"email_or_domain", "bob@example.com"}},
       R"({"emailAddress":"bob@example.com","role":"reader","type":"user"})",
       "Set user permission (reader) for bob@example.com on file f1"},
      {{{"permission_type", "group"}, {"role", "writer"}, {"email_or_domain", "team@example.com"}},
       R"({"emailAddress":"team@example.com","role":"writer","type":"group"})",
       "Set group permission (writer) for team@example.com on file f1"},
      {{{"permission_type", "domain"}, {"role", "commenter"}, {"email_or_domain", "example.com"}},
       R"({"domain":"example.com","role":"commenter","type":"domain"})",
       "Set domain permission (commenter) for example.com on file f1"},
      {{{"permission_type", "anyone"}, {"role", "reader"}},
       R"({"allowFileDiscovery":false,"role":"reader","type":"anyone"})",
       "Set anyone permission (reader) for anyone on file f1"},
  };
  // A fresh fixture per case keeps requests().back() pointing at that case's POST.
  for (const auto& c : cases) {
    GoogleFixture f;
    fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
    f.google.on("POST", fake::permissions_path("f1"), Reply::json(200, R"({"id":"p1"})"));
    json arguments = c.arguments;
    arguments["file_id"] = "f1";
    auto answer = f.call("drive_set_permissions", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    // Unlike drive_manage_access, the answer carries no role or type keys. The summary reads "Set
    // <type> permission (<role>) for <target> on file f1", with "anyone" standing in when no
    // target is given.
    EXPECT_EQ(answer.json(), (json{{"file_id", "f1"}, {"permission", {{"id", "p1"}}}, {"status", "permission_set"},
                                   {"summary", c.summary}}));
    EXPECT_EQ(f.google.requests().back().target, target);
    EXPECT_EQ(f.google.requests().back().body, c.body);
  }
}

TEST(SetPermissions, RemovesTheMatchingPermission) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  fake::serve_permissions(f.google, "f1", R"([{"id":"p1","type":"user","emailAddress":"a@b.c"},
                                              {"id":"p2","type":"anyone","role":"reader"},
                                              {"id":"p3","type":"domain","domain":"example.com"}])");
  // Every DELETE is answered 204 whatever its path, so one fixture serves all three cases. Any
  // other unrouted request gets a 404.
  f.google.set_fallback([](const vexa::fake::RecordedRequest& r) {
    return r.method == "DELETE" ? Reply::empty(204) : fake::error_reply(404, "no route");
  });
  const struct {
    json arguments;
    const char* permission_id;
    const char* type;
    const char* summary;
  } cases[] = {
      {{{"permission_type", "anyone"}, {"role", "remove"}}, "p2", "anyone", "Removed anyone permission for anyone on file f1"},
      {{{"permission_type", "group"}, {"role", "none"}, {"email_or_domain", "A@B.C"}}, "p1", "group",
       "Removed group permission for A@B.C on file f1"},
      {{{"permission_type", "domain"}, {"role", "none"}, {"email_or_domain", "EXAMPLE.com"}}, "p3", "domain",
       "Removed domain permission for EXAMPLE.com on file f1"},
  };
  // The fixture is shared, so requests accumulate. The checks read only the last two, which are
  // the list and the delete.
  for (const auto& c : cases) {
    json arguments = c.arguments;
    arguments["file_id"] = "f1";
    auto answer = f.call("drive_set_permissions", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), (json{{"file_id", "f1"}, {"permission_id", c.permission_id}, {"permission_type", c.type},
                                   {"status", "permission_removed"}, {"summary", c.summary}}));
    const auto deleted = f.google.requests().back();
    EXPECT_EQ(deleted.method, "DELETE");
    EXPECT_EQ(deleted.target, std::string("/drive/v3/files/f1/permissions/") + c.permission_id + "?supportsAllDrives=true");
    // The request just before the DELETE is the permission list.
    EXPECT_EQ(f.google.requests().at(f.google.requests().size() - 2).target, kListTarget);
  }
  // The target is logged as None when absent and as Some("...") with the value quoted when
  // present.
  EXPECT_EQ(log.count(R"(DEBUG suitebridge::drive: drive::set_permissions file_id=f1 type=anyone role=remove target=None)"), 1)
      << log.text();
  EXPECT_EQ(log.count(R"(DEBUG suitebridge::drive: drive::set_permissions file_id=f1 type=group role=none target=Some("A@B.C"))"), 1)
      << log.text();
}

// The type is checked before the role, and both are case- and space-sensitive. A grant missing its
// target fails after only the file lookup. A removal missing its target, or finding no match,
// fails after the permissions are listed.
TEST(SetPermissions, RefusedWordsAndMissingTargets) {
  GoogleFixture f;
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  fake::serve_permissions(f.google, "f1", R"([{"id":"p1","type":"user","emailAddress":"a@b.c"}])");
  // Shared tails of the type and role messages; each case prefixes the rejected word.
  const std::string types = "'. Must be one of: user, group, domain, anyone";
  const std::string roles = "'. Must be one of: reader, commenter, writer (or 'none'/'remove' to delete a permission)";
  const struct {
    json arguments;
    std::string message;
    // Whether the call got as far as listing permissions before failing.
    bool lists;  // the permissions are listed before the failure
  } cases[] = {
      {{{"permission_type", "User"}, {"role", "reader"}}, "Invalid permission_type 'User" + types, false},
      {{{"permission_type", "user "}, {"role", "reader"}}, "Invalid permission_type 'user " + types, false},
      {{{"permission_type", "user"}, {"role", "Reader"}}, "Invalid role 'Reader" + roles, false},
      {{{"permission_type", "user"}, {"role", "owner"}}, "Invalid role 'owner" + roles, false},
      {{{"permission_type", "user"}, {"role", "reader"}}, "email_or_domain is required for permission_type 'user'", false},
      {{{"permission_type", "group"}, {"role", "writer"}}, "email_or_domain is required for permission_type 'group'", false},
      {{{"permission_type", "domain"}, {"role", "reader"}},
       "email_or_domain (domain name) is required for permission_type 'domain'", false},
      {{{"permission_type", "group"}, {"role", "none"}}, "email_or_domain is required to remove permission_type 'group'", true},
      {{{"permission_type", "domain"}, {"role", "remove"}},
       "email_or_domain (domain name) is required to remove permission_type 'domain'", true},
      {{{"permission_type", "user"}, {"role", "remove"}, {"email_or_domain", "x@y.z"}},
       "No matching 'user' permission found to remove on file 'f1'", true},
      {{{"permission_type", "anyone"}, {"role", "remove"}}, "No matching 'anyone' permission found to remove on file 'f1'", true},
  };
  // Clearing before each call makes seen count only this call's requests.
  for (const auto& c : cases) {
    f.google.clear_requests();
    json arguments = c.arguments;
    arguments["file_id"] = "f1";
    auto answer = f.call("drive_set_permissions", arguments);
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, c.message);
    const auto seen = f.google.requests();
    // One request means just the file lookup; two means the lookup followed by the list.
    ASSERT_EQ(seen.size(), c.lists ? 2u : 1u) << c.message;
    if (c.lists) {
      // The second request is the permission list.
      EXPECT_EQ(seen[1].target, kListTarget);
    }
  }
  // The file "gone" cannot be resolved.
  f.google.on("GET", fake::file_path("gone"), fake::error_reply(404, "File not found: gone."));
  // The invalid type "nobody" and role "x" are never reported: the 404 from resolving the file
  // comes first.
  auto gone = f.call("drive_set_permissions", {{"file_id", "gone"}, {"permission_type", "nobody"}, {"role", "x"}});
  EXPECT_EQ(gone.message, "Google API error (404): File not found: gone.");
}

}  // namespace
}  // namespace suitebridge::drive
