// The comments of a presentation: Drive's answers with a summary for people.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/comments.hpp"

namespace suitebridge::slides {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::comments;

// Two comments with different shapes. c1 has an author, is unresolved and carries an anchor that
// never appears in the list answer, because the list request names only id, content, author,
// createdTime and resolved. c2 has no author, has a newline in its content and is already
// resolved.
constexpr const char* kThread = R"([
    {"id":"c1","content":"Looks good","author":{"displayName":"Ann"},"resolved":false,
     "createdTime":"2024-04-01T09:00:00.000Z","anchor":"kix.1"},
    {"id":"c2","content":"Fix\nthis","resolved":true}])";

// Builds the tool's arguments for presentation "p1". The comment_id and content keys are added
// only when given, so the refusal cases can leave either one out entirely rather than send it as
// null.
json comments_call(const char* action, std::optional<std::string> comment_id = std::nullopt,
                   std::optional<std::string> content = std::nullopt) {
  json args = {{"presentation_id", "p1"}, {"action", action}};
  if (comment_id) args["comment_id"] = *comment_id;
  if (content) args["content"] = *content;
  return args;
}

// The summary numbers the comments from 1. It shows the author's displayName, or "Unknown" when
// there is none, and adds " [resolved]" to resolved comments. Content is kept verbatim, so c2's
// newline stays inside its line.
TEST(SlidesManageComments, ListsWithASummary) {
  GoogleFixture f;
  fake::serve_comments(f.google, "p1", kThread);
  auto answer = f.call("slides_manage_comments", comments_call("list"));
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "comments": [
    {
      "author": {
        "displayName": "Ann"
      },
      "content": "Looks good",
      "createdTime": "2024-04-01T09:00:00.000Z",
      "id": "c1",
      "resolved": false
    },
    {
      "content": "Fix\nthis",
      "id": "c2",
      "resolved": true
    }
  ],
  "summary": "Comments (2):\n1. Ann -- Looks good\n2. Unknown -- Fix\nthis [resolved]"
})json");
  // Listing takes exactly one GET. In its fields query, the parentheses are encoded as %28/%29 and
  // the commas as %2C.
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target,
            "/drive/v3/files/p1/comments?fields=comments%28id%2Ccontent%2Cauthor%2CcreatedTime%2Cresolved%29");
}

// Replies that are not a plain array of comment objects. With no comments key, or with a non-array
// one, the count is 0 and the reply passes through with only the summary added. Non-object entries
// such as 5 still count toward "(2)". A non-string displayName gives "Unknown", non-string content
// gives nothing, and the string "true" is not taken as resolved. A top-level array reply comes
// back unchanged, with no summary.
TEST(SlidesManageComments, SummariesOfOddLists) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", R"({"summary":"Comments (0):"})"},
      {R"({"comments":[]})", R"({"comments":[],"summary":"Comments (0):"})"},
      {R"({"comments":{"id":"c1"}})", R"({"comments":{"id":"c1"},"summary":"Comments (0):"})"},
      {R"({"comments":[5,{"author":{"displayName":7},"content":1,"resolved":"true"}]})",
       R"({"comments":[5,{"author":{"displayName":7},"content":1,"resolved":"true"}],
           "summary":"Comments (2):\n1. Unknown -- \n2. Unknown -- "})"},
      {"[1]", "[1]"},
  };
  for (const auto& [reply, expected] : cases) {
    // A new fixture for each case, so one case's registered reply and request log cannot leak into
    // the next.
    GoogleFixture f;
    f.google.on("GET", fake::comments_path("p1"), Reply::json(200, reply));
    auto answer = f.call("slides_manage_comments", comments_call("list"));
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json::parse(expected)) << reply;
  }
}

// One fixture for the whole sequence. The fake keeps the thread's state across calls, so the later
// list sees the new comment and c1's resolution, and resolving the deleted c2 fails.
TEST(SlidesManageComments, CreatesRepliesResolvesByAReplyAndDeletes) {
  GoogleFixture f;
  fake::serve_comments(f.google, "p1", kThread);
  // Creating takes no comment_id. The answer is the fake's reply with a summary naming the
  // presentation.
  auto created = f.call("slides_manage_comments", comments_call("create", std::nullopt, "New idea"));
  ASSERT_TRUE(created.ok) << created;
  EXPECT_EQ(created.text, R"json({
  "author": {
    "displayName": "Fake User",
    "me": true
  },
  "content": "New idea",
  "createdTime": "2024-05-01T10:00:00.000Z",
  "id": "new-1",
  "summary": "Created comment on presentation 'p1'"
})json");
  auto replied = f.call("slides_manage_comments", comments_call("reply", "c1", "Thanks"));
  EXPECT_EQ(replied.json(), json::parse(R"({"author":{"displayName":"Fake User","me":true},"content":"Thanks",
      "createdTime":"2024-05-01T10:00:00.000Z","id":"reply-1","summary":"Replied to comment 'c1'"})"));
  // Resolving is a reply with action "resolve" and empty content, not an update of the comment.
  // The answer is that reply plus a summary.
  auto resolved = f.call("slides_manage_comments", comments_call("resolve", "c1"));
  EXPECT_EQ(resolved.json(), json::parse(R"({"action":"resolve","content":"","id":"reply-2",
      "summary":"Resolved comment 'c1'"})"));
  // After the create and the resolve, c1 shows as resolved and the new comment is listed third
  // under the fake's user.
  EXPECT_EQ(f.call("slides_manage_comments", comments_call("list")).json()["summary"],
            "Comments (3):\n1. Ann -- Looks good [resolved]\n2. Unknown -- Fix\nthis [resolved]\n3. Fake User -- New idea");
  auto deleted = f.call("slides_manage_comments", comments_call("delete", "c2"));
  ASSERT_TRUE(deleted.ok) << deleted;
  // The delete answer has no reply body from Google. Its fields are the ids the call was given
  // plus a status.
  EXPECT_EQ(deleted.text, R"json({
  "comment_id": "c2",
  "presentation_id": "p1",
  "status": "deleted",
  "summary": "Deleted comment 'c2'"
})json");

  // Five requests in order: create, reply, resolve, list, delete. Index 3 is the list already
  // checked above.
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 5u);
  // Create and reply ask for id, content, author and createdTime. Resolve asks for action in place
  // of author and createdTime.
  EXPECT_EQ(seen[0].target, "/drive/v3/files/p1/comments?fields=id%2Ccontent%2Cauthor%2CcreatedTime");
  EXPECT_EQ(seen[0].body, R"({"content":"New idea"})");
  EXPECT_EQ(seen[1].target, "/drive/v3/files/p1/comments/c1/replies?fields=id%2Ccontent%2Cauthor%2CcreatedTime");
  EXPECT_EQ(seen[1].body, R"({"content":"Thanks"})");
  EXPECT_EQ(seen[2].target, "/drive/v3/files/p1/comments/c1/replies?fields=id%2Ccontent%2Caction");
  EXPECT_EQ(seen[2].body, R"({"action":"resolve","content":""})");
  EXPECT_EQ(seen[4].method, "DELETE");
  EXPECT_EQ(seen[4].target, "/drive/v3/files/p1/comments/c2");

  // With c2 deleted, the fake answers 404. The tool turns that into error -32603, carrying the
  // status and Google's message.
  auto gone = f.call("slides_manage_comments", comments_call("resolve", "c2"));
  EXPECT_EQ(gone.code, -32603) << gone;
  EXPECT_EQ(gone.message, "Google API error (404): Comment not found: c2.");
}

TEST(SlidesManageComments, ChecksComeBeforeAnyRequest) {
  // Action names match case-sensitively, so "LIST" is refused. For reply, a missing comment_id is
  // reported before a missing content. For resolve, content being present does not make up for the
  // missing comment_id.
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {comments_call("LIST"), "Invalid action 'LIST'. Must be 'list', 'create', 'reply', 'resolve', or 'delete'."},
      {comments_call("archive"), "Invalid action 'archive'. Must be 'list', 'create', 'reply', 'resolve', or 'delete'."},
      {comments_call("create"), "content is required to create a comment"},
      {comments_call("reply"), "comment_id is required to reply to a comment"},
      {comments_call("reply", "c1"), "content is required to reply to a comment"},
      {comments_call("resolve", std::nullopt, "x"), "comment_id is required to resolve a comment"},
      {comments_call("delete"), "comment_id is required to delete a comment"},
  };
  GoogleFixture f;
  suitebridge::testing::expect_refusals(f, "slides_manage_comments", cases);
  // ".." as comment_id is refused for every action that puts the id in the path, even when all
  // other arguments are valid.
  for (const char* action : {"reply", "resolve", "delete"}) {
    auto refused = f.call("slides_manage_comments", comments_call(action, "..", "x"));
    EXPECT_EQ(refused.code, -32603) << refused;
    EXPECT_EQ(refused.message, R"(invalid URL path segment "..")");
  }
  // None of the refused calls above reached the fake.
  EXPECT_TRUE(f.google.requests().empty());
}

}  // namespace
}  // namespace suitebridge::slides
