// drive_get_permissions, the worked example of a tool body: through the fixture (the server's request
// handler, in-process) and through the real program over pipes, both against the fake Google; and the
// other two read-only tools of sharing, drive_get_shareable_link and drive_check_public_access.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "suitebridge/testing/served.hpp"
#include "vexa/fake/google/drive.hpp"
#include "vexa/testing/log_capture.hpp"

namespace suitebridge::drive {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::drive;

// Tests the three read-only sharing tools: drive_get_permissions, drive_get_shareable_link and
// drive_check_public_access. Each test serves items or shortcuts on the fake Google and calls a
// tool through GoogleFixture or the real program, ServedSuitebridge. It then compares the answer
// with the requests recorded. A file id is resolved first, following a shortcut to its target, and
// then a GET limited by a fields query is made on the target. Missing or mistyped reply members
// take defaults instead of failing the call, while a Drive error becomes a -32603 error carrying
// Drive's message.
constexpr const char* kPermissionQuery =
    "?fields=id%2Cname%2CmimeType%2Cshared%2Cpermissions%28id%2Ctype%2Crole%2CemailAddress%2Cdomain%2C"
    "expirationTime%2CdisplayName%29&supportsAllDrives=true";

// The reply has no shared member, so the answer shows shared false. The single "anyone" permission
// is summarized as "Anyone with the link (reader)".
constexpr const char* kNotes = R"({"id":"f1","name":"Notes","mimeType":"text/plain",
                                   "permissions":[{"id":"p1","type":"anyone","role":"reader"}]})";
constexpr const char* kNotesAnswer = R"json({
  "file_id": "f1",
  "mimeType": "text/plain",
  "name": "Notes",
  "permission_count": 1,
  "permissions": [
    {
      "id": "p1",
      "role": "reader",
      "type": "anyone"
    }
  ],
  "shared": false,
  "summary": "Permissions for \"Notes\":\n- Anyone with the link (reader)"
})json";

// The debug log carries the id as given (s1), not the resolved f1.
TEST(GetPermissions, AnswerThroughAShortcutAndTheRequestsItTakes) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_shortcut(f.google, "s1", "f1");
  fake::serve_item(f.google, "f1", kNotes);
  auto answer = f.call("drive_get_permissions", {{"file_id", "s1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kNotesAnswer);

  // Two resolution requests (the shortcut, then its target), then the permissions of the target.
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/drive/v3/files/s1");
  EXPECT_EQ(seen[1].path, "/drive/v3/files/f1");
  // The third request asks only for these fields on the resolved target, across all drives.
  EXPECT_EQ(seen[2].target, std::string("/drive/v3/files/f1") + kPermissionQuery);
  // The bearer token comes from the fixture's kFixtureToken.
  EXPECT_EQ(seen[2].header("Authorization"), std::string("Bearer ") + suitebridge::testing::kFixtureToken);
  EXPECT_EQ(log.count("DEBUG suitebridge::drive: drive::get_permissions file_id=s1"), 1) << log.text();
}

// One summary line per entry. A displayName with an email shows both, and an email alone stands
// for the name. A domain with no name is "unknown", as is a user with no email. A non-string role
// is "?", a type with nothing else shows the type, and a non-object entry is "? (?)".
TEST(GetPermissions, ListsEveryKindOfPermissionOneLineEach) {
  GoogleFixture f;
  const json permissions = json::parse(R"([
      {"id":"p1","type":"user","role":"owner","emailAddress":"ann@example.com","displayName":"Ann"},
      {"id":"p2","type":"group","role":"writer","emailAddress":"team@example.com","expirationTime":"2025-01-01T00:00:00Z"},
      {"id":"p3","type":"domain","role":"reader","domain":"example.com"},
      {"id":"p4","type":"domain","role":"reader"},
      {"type":"anyone","role":"reader"},
      {"type":"user","role":"commenter"},
      {"type":"deleted","role":7},
      "odd"])");
  // The served item has no id or mimeType, so the answer's mimeType is null. The quotes inside the
  // name are not escaped in the summary heading.
  fake::serve_item(f.google, "f1",
                   json{{"name", "Plan \"Q3\""}, {"shared", true}, {"permissions", permissions}}.dump());
  auto answer = f.call("drive_get_permissions", {{"file_id", "f1"}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  EXPECT_EQ(result["summary"],
            "Permissions for \"Plan \"Q3\"\":\n"
            "- Ann (ann@example.com) (owner)\n"
            "- team@example.com (writer), expires 2025-01-01T00:00:00Z\n"
            "- Domain: example.com (reader)\n"
            "- Domain: unknown (reader)\n"
            "- Anyone with the link (reader)\n"
            "- unknown (commenter)\n"
            "- deleted (?)\n"
            "- ? (?)");
  // The permissions array is returned unchanged, and the count includes the non-object entry,
  // which makes 8.
  EXPECT_EQ(result["permissions"], permissions);
  EXPECT_EQ(result["permission_count"], 8);
  EXPECT_EQ(result["shared"], true);
  EXPECT_EQ(result["mimeType"], nullptr);
}

// Missing and mistyped members take their defaults; nothing in a reply fails the call.
TEST(GetPermissions, RepliesWithoutTheUsualMembers) {
  // An empty reply gives null name and mimeType, no permissions and "Unknown" in the summary.
  // Mistyped members are passed through as they are, but the summary still says "Unknown" and
  // permission_count stays 0 when permissions is not an array.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", R"({"file_id":"f1","mimeType":null,"name":null,"permission_count":0,"permissions":[],"shared":false,)"
             R"("summary":"Permissions for \"Unknown\":"})"},
      {R"({"name":5,"shared":"yes","permissions":"none"})",
       R"({"file_id":"f1","mimeType":null,"name":5,"permission_count":0,"permissions":"none","shared":"yes",)"
       R"("summary":"Permissions for \"Unknown\":"})"},
  };
  for (const auto& [reply, expected] : cases) {
    GoogleFixture f;
    fake::serve_item(f.google, "f1", reply);
    auto answer = f.call("drive_get_permissions", {{"file_id", "f1"}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json::parse(expected)) << reply;
  }
}

// A failure of either request is the call's -32603 error, with Drive's own text and no data.
TEST(GetPermissions, DriveRefusalsAnswerWithTheirText) {
  const Reply refusal = Reply::json(404, R"({"error":{"code":404,"message":"File not found: f1."}})");
  // Each pass queues two replies for f1 in order. With failing 0, the resolution request fails and
  // nothing more is sent, so there is 1 request. With failing 1, resolution succeeds and the
  // permissions request fails, so there are 2.
  for (int failing = 0; failing < 2; ++failing) {
    GoogleFixture f;
    f.google.enqueue("GET", "/drive/v3/files/f1", failing == 0 ? refusal : Reply::json(200, kNotes));
    f.google.enqueue("GET", "/drive/v3/files/f1", refusal);
    auto answer = f.call("drive_get_permissions", {{"file_id", "f1"}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, "Google API error (404): File not found: f1.");
    EXPECT_FALSE(answer.has_data);
    EXPECT_EQ(f.google.requests().size(), static_cast<std::size_t>(failing + 1));
  }
}

// The id is one path segment: what would change the path is encoded, and what cannot be a segment is
// refused before any request.
TEST(GetPermissions, IdsCannotChangeTheRequestPath) {
  // The slash, question mark and hash are percent-encoded into one path segment, while the
  // answer's file_id keeps the raw id.
  GoogleFixture f;
  fake::serve_item(f.google, "a/b?c#d", kNotes);
  auto odd = f.call("drive_get_permissions", {{"file_id", "a/b?c#d"}});
  ASSERT_TRUE(odd.ok) << odd;
  EXPECT_EQ(odd.json()["file_id"], "a/b?c#d");
  EXPECT_EQ(f.google.requests().back().path, "/drive/v3/files/a%2Fb%3Fc%23d");

  // The helper is given a builder that turns each id it refuses into the drive_get_permissions
  // call to check.
  suitebridge::testing::expect_segment_refusals(f, [](const std::string& id) {
    return std::vector<suitebridge::testing::ToolCall>{{"drive_get_permissions", {{"file_id", id}}}};
  });
}

// The real program uses its own token, "served-access", rather than the fixture's.
TEST(GetPermissions, ThroughTheRealProgram) {
  vexa::fake::FakeGoogle google;
  fake::serve_item(google, "f1", kNotes);
  suitebridge::testing::ServedSuitebridge served(google);
  auto answer = served.call("drive_get_permissions", {{"file_id", "f1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kNotesAnswer);
  EXPECT_EQ(google.requests().back().header("Authorization"), "Bearer served-access");

  auto refused = served.call("drive_get_permissions", {{"file_id", ".."}});
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, R"(invalid URL path segment "..")");
  // The two requests are the resolution and the permissions read of f1; the ".." call adds none.
  EXPECT_EQ(google.requests().size(), 2u);
}

// The summary shows the webViewLink, not the download link, and "Shared: yes". The permissions are
// copied into the answer as they were served.
constexpr const char* kLinkAnswer = R"json({
  "file_id": "f1",
  "mimeType": "text/plain",
  "name": "Plan",
  "permissions": [
    {
      "id": "p1",
      "role": "owner",
      "type": "user"
    }
  ],
  "shared": true,
  "summary": "Shareable link for \"Plan\":\nhttps://view/f1\nShared: yes",
  "webContentLink": "https://dl/f1",
  "webViewLink": "https://view/f1"
})json";

// Every recorded request is a GET: a shortcut, its target, then the link fields.
TEST(GetShareableLink, ReadsTheLinkAndChangesNothing) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_shortcut(f.google, "s1", "f1");
  fake::serve_item(f.google, "f1", R"({"id":"f1","name":"Plan","mimeType":"text/plain","shared":true,
      "webViewLink":"https://view/f1","webContentLink":"https://dl/f1","permissions":[{"id":"p1","type":"user","role":"owner"}]})");
  auto answer = f.call("drive_get_shareable_link", {{"file_id", "s1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kLinkAnswer);
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& request : seen) EXPECT_EQ(request.method, "GET");
  // Unlike drive_get_permissions, these fields add webViewLink and webContentLink, and the
  // permission fields leave out displayName.
  EXPECT_EQ(seen[2].target,
            "/drive/v3/files/f1?fields=id%2Cname%2CmimeType%2CwebViewLink%2CwebContentLink%2Cshared%2Cpermissions%28id%2C"
            "type%2Crole%2CemailAddress%2Cdomain%2CexpirationTime%29&supportsAllDrives=true");
  EXPECT_EQ(log.count("DEBUG suitebridge::drive: drive::get_shareable_link file_id=s1"), 1) << log.text();

  // Without a link the line stays empty; "Shared: yes" only for the boolean true.
  fake::serve_item(f.google, "f2", R"({"shared":"true"})");
  // The string "true" is passed through as shared but counts as no. The empty link leaves a blank
  // line between the heading and "Shared: no".
  auto bare = f.call("drive_get_shareable_link", {{"file_id", "f2"}});
  ASSERT_TRUE(bare.ok) << bare;
  EXPECT_EQ(bare.json(), json::parse(R"({"file_id":"f2","mimeType":null,"name":null,"permissions":[],"shared":"true",
      "summary":"Shareable link for \"Unknown\":\n\nShared: no","webContentLink":null,"webViewLink":null})"));
}

// drive_image_url is built from the file id only when the file is public. The role commenter reads
// as "can comment on it".
constexpr const char* kPublicAnswer = R"json({
  "drive_image_url": "https://drive.google.com/uc?export=view&id=f1",
  "file_id": "f1",
  "has_public_access": true,
  "mimeType": "image/png",
  "name": "Logo",
  "public_role": "commenter",
  "shared": true,
  "summary": "\"Logo\" has public access: anyone with the link can comment on it.",
  "webContentLink": null,
  "webViewLink": "https://view/f1"
})json";

TEST(CheckPublicAccess, APublicFile) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_item(f.google, "f1", R"({"id":"f1","name":"Logo","mimeType":"image/png","shared":true,
      "webViewLink":"https://view/f1","permissions":[{"id":"p1","type":"user","role":"owner"},
      {"id":"anyoneWithLink","type":"anyone","role":"commenter"}]})");
  auto answer = f.call("drive_check_public_access", {{"file_id", "f1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kPublicAnswer);
  // This check asks only for each permission's id, type and role.
  EXPECT_EQ(f.google.requests().back().target,
            "/drive/v3/files/f1?fields=id%2Cname%2CmimeType%2Cshared%2CwebViewLink%2CwebContentLink%2Cpermissions%28id%2C"
            "type%2Crole%29&supportsAllDrives=true");
  EXPECT_EQ(log.count("DEBUG suitebridge::drive: drive::check_public_access file_id=f1"), 1) << log.text();
}

// Public takes an "anyone" permission with an ordinary role; the role shown is the first "anyone"
// permission's, whichever made the file public.
TEST(CheckPublicAccess, WhoCountsAsPublic) {
  // public_role is the expected first "anyone" role, and verb is the expected word in the summary.
  // reader maps to view, writer to edit, and any other role, even a missing one, to view.
  const struct {
    const char* permissions;
    json public_role;  // "-" : not public
    const char* verb;
  } cases[] = {
      {R"([{"type":"anyone","role":"reader"}])", "reader", "view"},
      {R"([{"type":"anyone","role":"writer"}])", "writer", "edit"},
      {R"([{"type":"anyone"},{"type":"anyone","role":"writer"}])", nullptr, "view"},
      {R"([{"type":"anyone","role":"owner"},{"type":"anyone","role":"reader"}])", "owner", "view"},
      {R"([{"type":"anyone","role":"owner"}])", "-", ""},
      {R"([{"type":"anyone","role":"Reader"}])", "-", ""},
      {R"([{"type":"user","role":"reader"},"odd"])", "-", ""},
      {R"("none")", "-", ""},
  };
  // A fresh fixture for each case keeps requests and replies from crossing over. Each reply holds
  // only permissions, so the name shows as "Unknown".
  for (const auto& c : cases) {
    GoogleFixture f;
    fake::serve_item(f.google, "f1", std::string(R"({"permissions":)") + c.permissions + "}");
    auto answer = f.call("drive_check_public_access", {{"file_id", "f1"}});
    ASSERT_TRUE(answer.ok) << answer;
    const json result = answer.json();
    // Here owner alone and "Reader" with a capital letter do not count as public, and neither do
    // non-object entries or a permissions value that is not an array.
    const bool is_public = c.public_role != "-";
    EXPECT_EQ(result["has_public_access"], is_public) << c.permissions;
    EXPECT_EQ(result["public_role"], is_public ? c.public_role : json(nullptr)) << c.permissions;
    EXPECT_EQ(result["drive_image_url"], is_public ? json("https://drive.google.com/uc?export=view&id=f1") : json(nullptr));
    EXPECT_EQ(result["summary"], is_public ? std::string("\"Unknown\" has public access: anyone with the link can ") +
                                                 c.verb + " it."
                                           : std::string("\"Unknown\" does not have public (anyone-with-link) access."))
        << c.permissions;
    EXPECT_EQ(result["name"], nullptr);
    EXPECT_EQ(result["shared"], false);
  }
}

}  // namespace
}  // namespace suitebridge::drive
