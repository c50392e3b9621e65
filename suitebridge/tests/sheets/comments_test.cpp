// The comments of a spreadsheet, and the Drive comments helper that every comment tool uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drive/comments.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/comments.hpp"

namespace suitebridge::sheets {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
namespace fake = vexa::fake::comments;

// Tests sheets_manage_comments and the Drive comment helpers against a fake comments service that
// keeps state between calls. So a comment that is created, replied to, resolved or deleted shows
// up in later calls. kThread is the single comment the fake starts with, c1 anchored at Sheet1!B2.
// comments_call builds the tool arguments for spreadsheet s1. Each test checks the answer and also
// the exact request method, target and body. The fields selection in each target is
// percent-encoded.
constexpr const char* kThread = R"([{"id":"c1","kind":"drive#comment","content":"Check the totals",
    "author":{"displayName":"Ann"},"createdTime":"2024-04-01T09:00:00.000Z","modifiedTime":"2024-04-02T09:00:00.000Z",
    "resolved":false,"anchor":"Sheet1!B2","replies":[]}])";

// Arguments left as nullopt are absent rather than null, so the tool's required checks see them as
// missing. An empty string is present, as the empty create content shows.
json comments_call(const char* action, std::optional<std::string> comment_id = std::nullopt,
                   std::optional<std::string> content = std::nullopt, std::optional<std::string> anchor = std::nullopt) {
  json args = {{"spreadsheet_id", "s1"}, {"action", action}};
  if (comment_id) args["comment_id"] = *comment_id;
  if (content) args["content"] = *content;
  if (anchor) args["anchor"] = *anchor;
  return args;
}

TEST(SheetsManageComments, ListsWhatDriveAnswers) {
  GoogleFixture f;
  fake::serve_comments(f.google, "s1", kThread);
  // The action "LIST" is accepted in capitals.
  auto answer = f.call("sheets_manage_comments", comments_call("LIST"));
  ASSERT_TRUE(answer.ok) << answer;
  // kind and replies are stored on the comment but missing here, because the request's fields
  // selection leaves them out.
  EXPECT_EQ(answer.text, R"json({
  "comments": [
    {
      "anchor": "Sheet1!B2",
      "author": {
        "displayName": "Ann"
      },
      "content": "Check the totals",
      "createdTime": "2024-04-01T09:00:00.000Z",
      "id": "c1",
      "modifiedTime": "2024-04-02T09:00:00.000Z",
      "resolved": false
    }
  ]
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target,
            "/drive/v3/files/s1/comments?fields=comments%28id%2Ccontent%2Cauthor%2Cresolved%2CcreatedTime%2C"
            "modifiedTime%2Canchor%29");
}

TEST(SheetsManageComments, CreatesWithAnAnchorOnlyWhenGiven) {
  GoogleFixture f;
  fake::serve_comments(f.google, "s1", "[]");
  // The anchor is sent only when given. The fake numbers new comments new-1, new-2 and so on.
  auto anchored = f.call("sheets_manage_comments", comments_call("create", std::nullopt, "Looks good", "Sheet1!C3"));
  ASSERT_TRUE(anchored.ok) << anchored;
  EXPECT_EQ(anchored.text, R"json({
  "anchor": "Sheet1!C3",
  "author": {
    "displayName": "Fake User",
    "me": true
  },
  "content": "Looks good",
  "createdTime": "2024-05-01T10:00:00.000Z",
  "id": "new-1"
})json");
  // "Create" with empty content is accepted, and the content is sent as an empty string.
  auto plain = f.call("sheets_manage_comments", comments_call("Create", std::nullopt, ""));
  ASSERT_TRUE(plain.ok) << plain;
  EXPECT_EQ(plain.json()["id"], "new-2");

  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/drive/v3/files/s1/comments?fields=id%2Ccontent%2Cauthor%2CcreatedTime%2Canchor");
  EXPECT_EQ(seen[0].body, R"({"anchor":"Sheet1!C3","content":"Looks good"})");
  EXPECT_EQ(seen[1].body, R"({"content":""})");
}

// Requests 2 and 4 are the listings, so only the reply, the resolve and the delete requests are
// checked below. The resolve is sent as a reply with action "resolve" and empty content.
TEST(SheetsManageComments, RepliesResolvesByAReplyAndDeletes) {
  GoogleFixture f;
  fake::serve_comments(f.google, "s1", kThread);
  auto replied = f.call("sheets_manage_comments", comments_call("reply", "c1", "Done"));
  ASSERT_TRUE(replied.ok) << replied;
  EXPECT_EQ(replied.json(), json::parse(R"({"author":{"displayName":"Fake User","me":true},"content":"Done",
      "createdTime":"2024-05-01T10:00:00.000Z","id":"reply-1"})"));

  // Resolving adds a reply that says so: Drive's answer is that reply, and the comment is resolved.
  auto resolved = f.call("sheets_manage_comments", comments_call("resolve", "c1"));
  ASSERT_TRUE(resolved.ok) << resolved;
  EXPECT_EQ(resolved.text, R"json({
  "action": "resolve",
  "content": "",
  "id": "reply-2"
})json");
  auto listed = f.call("sheets_manage_comments", comments_call("list"));
  EXPECT_EQ(listed.json()["comments"][0]["resolved"], true);

  auto deleted = f.call("sheets_manage_comments", comments_call("delete", "c1"));
  ASSERT_TRUE(deleted.ok) << deleted;
  EXPECT_EQ(deleted.text, R"json({
  "commentId": "c1",
  "deleted": true
})json");
  // After the delete the listing is empty, and a second delete of c1 gets Drive's 404.
  EXPECT_EQ(f.call("sheets_manage_comments", comments_call("list")).json(), json::parse(R"({"comments":[]})"));

  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].target, "/drive/v3/files/s1/comments/c1/replies?fields=id%2Ccontent%2Cauthor%2CcreatedTime");
  EXPECT_EQ(seen[0].body, R"({"content":"Done"})");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].target, "/drive/v3/files/s1/comments/c1/replies?fields=id%2Ccontent%2Caction");
  EXPECT_EQ(seen[1].body, R"({"action":"resolve","content":""})");
  EXPECT_EQ(seen[3].method, "DELETE");
  EXPECT_EQ(seen[3].target, "/drive/v3/files/s1/comments/c1");
  EXPECT_EQ(seen[3].body, "");

  // Drive's refusal is the call's error.
  auto missing = f.call("sheets_manage_comments", comments_call("delete", "c1"));
  EXPECT_EQ(missing.code, -32603) << missing;
  EXPECT_EQ(missing.message, "Google API error (404): Comment not found: c1.");
}

// Each refusal comes from the tool before any request. An unknown action is reported lower-cased.
// For each action the comment_id check comes before the content check, as the two reply cases
// show.
TEST(SheetsManageComments, ChecksComeBeforeAnyRequest) {
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {comments_call("Archive"), "Invalid comment action 'archive'. Must be one of: list, create, resolve, delete, reply"},
      {comments_call("create"), "content is required for create action"},
      {comments_call("reply"), "comment_id is required for reply action"},
      {comments_call("reply", "c1"), "content is required for reply action"},
      {comments_call("resolve", std::nullopt, "x"), "comment_id is required for resolve action"},
      {comments_call("DELETE"), "comment_id is required for delete action"},
  };
  GoogleFixture f;
  suitebridge::testing::expect_refusals(f, "sheets_manage_comments", cases);
  EXPECT_TRUE(f.google.requests().empty());
}

// A comment id is one segment: ".." cannot turn a DELETE of a comment into a DELETE of the file.
TEST(SheetsManageComments, CommentIdsCannotReachTheFile) {
  GoogleFixture f;
  // For each id the helper supplies, all three actions that take a comment id are tried.
  suitebridge::testing::expect_segment_refusals(f, [](const std::string& id) {
    std::vector<suitebridge::testing::ToolCall> calls;
    for (const char* action : {"reply", "resolve", "delete"}) {
      calls.emplace_back("sheets_manage_comments", comments_call(action, id, "x"));
    }
    return calls;
  });
  EXPECT_TRUE(f.google.requests().empty());
  // An id with "/" and "?" is not refused. It is encoded into one path segment, so the DELETE
  // reaches a comment that does not exist and fails there.
  auto odd = f.call("sheets_manage_comments", comments_call("delete", "a/b?c"));
  EXPECT_EQ(odd.code, -32603);
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].path, "/drive/v3/files/s1/comments/a%2Fb%3Fc");
}

TEST(DriveComments, ReopeningAndListingWithMorePairs) {
  GoogleFixture f;
  fake::serve_comments(f.google, "d1", kThread);
  // The helpers take the fields selection from the caller, and list_comments adds extra query
  // pairs after fields.
  ASSERT_TRUE(drive::resolve_comment(f.client, "d1", "c1", "id,action"));
  auto reopened = drive::reopen_comment(f.client, "d1", "c1", "id,action");
  ASSERT_TRUE(reopened) << reopened.error().message;
  EXPECT_EQ(*reopened, json::parse(R"({"action":"reopen","id":"reply-2"})"));
  auto listed = drive::list_comments(f.client, "d1", "comments(id,resolved,replies(action))", {{"pageSize", "100"}});
  ASSERT_TRUE(listed) << listed.error().message;
  // The reopen reply clears resolved, and the replies list the resolve and the reopen in the order
  // they were made.
  EXPECT_EQ(*listed, json::parse(R"({"comments":[{"id":"c1","replies":[{"action":"resolve"},{"action":"reopen"}],
      "resolved":false}]})"));
  const auto seen = f.google.requests();
  EXPECT_EQ(seen[1].body, R"({"action":"reopen","content":""})");
  EXPECT_EQ(seen[2].query, "fields=comments%28id%2Cresolved%2Creplies%28action%29%29&pageSize=100");

  // A reply has no `resolved`: Drive refuses a selection that names it.
  f.google.expect_contract_refusal("Invalid field selection resolved");
  // The helper's error carries the refusal's text and keeps the 400 in http_status.
  auto refused = drive::resolve_comment(f.client, "d1", "c1", "id,content,resolved");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Google API error (400): Invalid field selection resolved");
  EXPECT_EQ(refused.error().http_status, 400);
}

}  // namespace
}  // namespace suitebridge::sheets
