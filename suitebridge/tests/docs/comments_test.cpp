// docs_export_to_pdf, docs_list_comments and docs_manage_comment: a document through Drive, with the
// bounded export, the comment records, and each comment action's request.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/base64.hpp"
#include "vexa/fake/google/comments.hpp"
#include "vexa/fake/google/docs.hpp"
#include "vexa/fake/google/errors.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
namespace fake = vexa::fake::docs;
namespace comments = vexa::fake::comments;

// The export bound is 5 * 1024 * 1024 = 5242880 bytes. The tests below treat it as inclusive: a
// PDF of exactly this size is returned, and one byte more is refused.
constexpr std::size_t kLimit = 5 * 1024 * 1024;

// Worked size: 1001 bytes is 333 full three-byte groups plus 2 bytes left over. Base64 therefore
// gives 334 groups of 4 characters, 1336 in all, and the last group is padded with a single '='.
TEST(ExportToPdf, TheWholePdfInBase64) {
  GoogleFixture f;
  const std::string pdf = fake::pdf_bytes(1001);
  fake::serve_pdf(f.google, "d 1", pdf);
  auto answer = f.call("docs_export_to_pdf", {{"document_id", "d 1"}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  const std::string encoded = result["content_base64"];
  EXPECT_EQ(encoded.size(), 1336u);
  EXPECT_TRUE(encoded.ends_with("=") && !encoded.ends_with("=="));
  EXPECT_EQ(vexa::base64::decode(encoded, vexa::base64::Alphabet::Standard).value(), pdf);
  // The answer text is compared whole. Keys come out in alphabetical order with two-space
  // indentation, and the message repeats the unencoded document id and the byte count.
  EXPECT_EQ(answer.text, "{\n  \"content_base64\": \"" + encoded +
                             "\",\n  \"document_id\": \"d 1\",\n  \"format\": \"pdf\",\n"
                             "  \"message\": \"Exported document d 1 as PDF (1001 bytes)\",\n  \"size_bytes\": 1001\n}");
  // Exactly one Drive call is made. The space in the id is percent-encoded as %20 inside the
  // single path segment, and the export format goes in the mimeType query.
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/drive/v3/files/d%201/export?mimeType=application/pdf");
}

// Both sizes are served up front on one fixture. The oversized PDF fails with code -32603 and a
// message that states the limit in bytes and in MiB.
TEST(ExportToPdf, APdfLargerThanFiveMebibytesIsRefusedWhole) {
  GoogleFixture f;
  fake::serve_pdf(f.google, "at-limit", fake::pdf_bytes(kLimit));
  fake::serve_pdf(f.google, "over", fake::pdf_bytes(kLimit + 1));
  auto answer = f.call("docs_export_to_pdf", {{"document_id", "at-limit"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["size_bytes"], kLimit);
  answer = f.call("docs_export_to_pdf", {{"document_id", "over"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.code, -32603);
  EXPECT_EQ(answer.message,
            "Failed to export document as PDF: the PDF of document over is larger than 5242880 bytes (5 MiB), more than "
            "one answer can carry");
}

// An id the fake does not serve gives only the generic failure text. clear_requests isolates the
// second call, so the empty check proves '..' was refused before any request was built.
TEST(ExportToPdf, FailuresAndIdsThatCannotBeASegment) {
  GoogleFixture f;
  auto answer = f.call("docs_export_to_pdf", {{"document_id", "gone"}});
  EXPECT_EQ(answer.message, "Failed to export document as PDF");
  f.google.clear_requests();
  answer = f.call("docs_export_to_pdf", {{"document_id", ".."}});
  EXPECT_EQ(answer.message, "invalid URL path segment \"..\"");
  EXPECT_TRUE(f.google.requests().empty());
}

// c1 carries every field the tool reads plus two replies, one of them with an empty author. c2
// lacks author, quote and replies, and holds a string where resolved is read as a boolean.
constexpr const char* kComments = R"([
  {"id": "c1", "content": "Check this", "author": {"displayName": "Ann", "me": false},
   "quotedFileContent": {"mimeType": "text/html", "value": "the plan"}, "resolved": true,
   "createdTime": "2024-05-01T10:00:00.000Z", "modifiedTime": "2024-05-02T10:00:00.000Z",
   "replies": [{"id": "r1", "content": "Done", "author": {"displayName": "Bob"}},
               {"id": "r2", "content": "Thanks", "author": {}}]},
  {"id": "c2", "content": "Typo?", "resolved": "yes"}])";

// Each record keeps only id, author, content, anchor_text, resolved and replies (author and
// content); times and reply ids are dropped. A missing author reads as Unknown, a missing quote as
// an empty anchor, and c2's non-boolean resolved as false. The summary adds '[resolved]', the On:
// line and the Replies block only when each applies.
constexpr const char* kListAnswer = R"json({
  "comments": [
    {
      "anchor_text": "the plan",
      "author": "Ann",
      "content": "Check this",
      "id": "c1",
      "replies": [
        {
          "author": "Bob",
          "content": "Done"
        },
        {
          "author": "Unknown",
          "content": "Thanks"
        }
      ],
      "resolved": true
    },
    {
      "anchor_text": "",
      "author": "Unknown",
      "content": "Typo?",
      "id": "c2",
      "replies": [],
      "resolved": false
    }
  ],
  "comments_count": 2,
  "document_id": "d1",
  "summary": "Comments on document (2):\n1. Ann: Check this [resolved]\n   On: \"the plan\"\n   Replies:\n     - Bob: Done\n     - Unknown: Thanks\n2. Unknown: Typo?"
})json";

TEST(ListComments, RecordsAndSummary) {
  GoogleFixture f;
  comments::serve_comments(f.google, "d1", kComments);
  auto answer = f.call("docs_list_comments", {{"document_id", "d1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kListAnswer);
  // The query is compared as ordered pairs: the fields mask first, then a page size of 100.
  const std::vector<std::pair<std::string, std::string>> query = {
      {"fields", "comments(id,author(displayName),content,quotedFileContent(value),resolved,replies(author(displayName),"
                 "content),createdTime,modifiedTime)"},
      {"pageSize", "100"}};
  EXPECT_EQ(f.google.requests()[0].query_pairs(), query);
}

// With no comments the summary is just its heading, with no trailing newline. An id the fake does
// not serve gives only the generic failure text.
TEST(ListComments, NoCommentsAndFailures) {
  GoogleFixture f;
  comments::serve_comments(f.google, "d1", "[]");
  auto answer = f.call("docs_list_comments", {{"document_id", "d1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "comments": [],
  "comments_count": 0,
  "document_id": "d1",
  "summary": "Comments on document (0):"
})json");
  answer = f.call("docs_list_comments", {{"document_id", "gone"}});
  EXPECT_EQ(answer.message, "Failed to list comments");
}

// The steps share one fixture and run in order, so later steps see earlier changes. Create makes
// new-1, which the delete step then removes, and reply and resolve both post under c2.
TEST(ManageComment, EachActionThroughDrivesComments) {
  GoogleFixture f;
  comments::serve_comments(f.google, "d1", kComments);
  // One action: its arguments, the exact answer text, and the request it must send.
  struct Step {
    json arguments;
    const char* answer;
    const char* target;  // of the request sent
    const char* body;    // of the request sent, JSON ("" for none)
  };
  // A missing action means create, and comment_id is then not used. Resolve and reopen are sent as
  // replies that carry the action with empty content, so the content given to resolve is dropped.
  // Their fields mask id,action has its comma encoded as %2C, and delete sends no body.
  const Step steps[] = {
      {{{"content", "Nice"}, {"comment_id", "ignored"}},
       "{\n  \"action\": \"create\",\n  \"comment_id\": \"new-1\",\n  \"content\": \"Nice\",\n"
       "  \"message\": \"Created comment (ID: new-1) on document d1\"\n}",
       "/drive/v3/files/d1/comments?fields=id", R"({"content": "Nice"})"},
      {{{"action", "reply"}, {"comment_id", "c2"}, {"content", "Fixed"}},
       "{\n  \"action\": \"reply\",\n  \"comment_id\": \"c2\",\n  \"content\": \"Fixed\",\n"
       "  \"message\": \"Replied to comment c2 on document d1\",\n  \"reply_id\": \"reply-1\"\n}",
       "/drive/v3/files/d1/comments/c2/replies?fields=id", R"({"content": "Fixed"})"},
      {{{"action", "resolve"}, {"comment_id", "c2"}, {"content", "ignored"}},
       "{\n  \"action\": \"resolve\",\n  \"comment_id\": \"c2\",\n  \"message\": \"Resolved comment c2 on document d1\"\n}",
       "/drive/v3/files/d1/comments/c2/replies?fields=id%2Caction", R"({"action": "resolve", "content": ""})"},
      {{{"action", "reopen"}, {"comment_id", "c1"}},
       "{\n  \"action\": \"reopen\",\n  \"comment_id\": \"c1\",\n  \"message\": \"Reopened comment c1 on document d1\"\n}",
       "/drive/v3/files/d1/comments/c1/replies?fields=id%2Caction", R"({"action": "reopen", "content": ""})"},
      {{{"action", "delete"}, {"comment_id", "new-1"}},
       "{\n  \"action\": \"delete\",\n  \"comment_id\": \"new-1\",\n  \"message\": \"Deleted comment new-1 on document d1\"\n}",
       "/drive/v3/files/d1/comments/new-1", ""},
  };
  for (const Step& step : steps) {
    // Cleared per step so that each step is checked for exactly its own single request.
    f.google.clear_requests();
    json arguments = step.arguments;
    arguments["document_id"] = "d1";
    auto answer = f.call("docs_manage_comment", arguments);
    ASSERT_TRUE(answer.ok) << answer << " " << step.target;
    EXPECT_EQ(answer.text, step.answer);
    const auto sent = f.google.requests();
    ASSERT_EQ(sent.size(), 1u) << step.target;
    EXPECT_EQ(sent[0].target, step.target);
    // An empty body string marks the delete step, whose request is not compared by body.
    if (*step.body != '\0') {
      EXPECT_EQ(json::parse(sent[0].body), json::parse(step.body)) << step.target;
    }
  }
  // Drive now holds: c1 reopened, c2 resolved with its two replies, no new-1.
  auto listed = f.call("docs_list_comments", {{"document_id", "d1"}}).json();
  EXPECT_EQ(listed["comments_count"], 2);
  // c1 started resolved and was reopened. c2 started with a non-boolean resolved, read as false,
  // and is now resolved.
  EXPECT_EQ(listed["comments"][0]["resolved"], false);
  EXPECT_EQ(listed["comments"][1]["resolved"], true);
  // c2 had no replies at first; these two are the ones the reply and resolve steps posted to it.
  EXPECT_EQ(listed["comments"][1]["replies"].size(), 2u);
}

// Each case gets a fresh fixture and must fail with -32603 before any request. The cases pin the
// order of checks: reply requires comment_id before content, and resolve needs comment_id even
// when content is given. Action names match case-sensitively, and both ids must be one path
// segment, so '', '.' and '..' are refused.
TEST(ManageComment, RefusalsSendNothing) {
  struct Case {
    json arguments;
    const char* message;
  };
  const Case cases[] = {
      {json::object(), "Content is required to create a comment"},
      {{{"action", "reply"}}, "comment_id is required for reply"},
      {{{"action", "reply"}, {"comment_id", "c1"}}, "Content is required for reply"},
      {{{"action", "resolve"}, {"content", "x"}}, "comment_id is required for resolve"},
      {{{"action", "reopen"}}, "comment_id is required for reopen"},
      {{{"action", "delete"}}, "comment_id is required for delete"},
      {{{"action", "Resolve"}, {"comment_id", "c1"}},
       "Unknown comment action: 'Resolve'. Supported: create, reply, resolve, reopen, delete"},
      {{{"action", "DELETE"}, {"comment_id", "c1"}},
       "Unknown comment action: 'DELETE'. Supported: create, reply, resolve, reopen, delete"},
      // A comment id that is not one path segment would name another address: ".." the document itself.
      {{{"action", "delete"}, {"comment_id", ".."}}, "invalid URL path segment \"..\""},
      {{{"action", "resolve"}, {"comment_id", "."}}, "invalid URL path segment \".\""},
      {{{"action", "reply"}, {"comment_id", ""}, {"content", "x"}}, "invalid URL path segment \"\""},
      {{{"action", "reopen"}, {"comment_id", "c1"}, {"document_id", ".."}}, "invalid URL path segment \"..\""},
      {{{"content", "x"}, {"document_id", ""}}, "invalid URL path segment \"\""},
  };
  for (const Case& c : cases) {
    GoogleFixture f;
    comments::serve_comments(f.google, "d1", kComments);
    json arguments = c.arguments;
    // Cases that set their own document_id keep it; the rest address d1.
    if (!arguments.contains("document_id")) arguments["document_id"] = "d1";
    auto answer = f.call("docs_manage_comment", arguments);
    ASSERT_FALSE(answer.ok) << arguments;
    EXPECT_EQ(answer.code, -32603);
    EXPECT_EQ(answer.message, c.message) << arguments;
    EXPECT_TRUE(f.google.requests().empty()) << arguments;
  }
}

// One fixture serves all cases. Each failure message names only the action and carries none of
// Drive's error text.
TEST(ManageComment, FailedCallsShowOnlyTheActionsText) {
  struct Case {
    json arguments;
    const char* message;
  };
  const Case cases[] = {
      {{{"content", "x"}}, "Failed to create comment"},
      {{{"action", "reply"}, {"comment_id", "c9"}, {"content", "x"}}, "Failed to reply to comment"},
      {{{"action", "resolve"}, {"comment_id", "c9"}}, "Failed to resolve comment"},
      {{{"action", "reopen"}, {"comment_id", "c9"}}, "Failed to reopen comment"},
      {{{"action", "delete"}, {"comment_id", "c9"}}, "Failed to delete comment"},
  };
  GoogleFixture f;
  comments::serve_comments(f.google, "d1", kComments);
  // This 403 answers only the create POST. The other actions address c9, which kComments does not
  // hold.
  f.google.on("POST", comments::comments_path("d1"), vexa::fake::google_error(403, "Insufficient permissions"));
  for (const Case& c : cases) {
    json arguments = c.arguments;
    arguments["document_id"] = "d1";
    auto answer = f.call("docs_manage_comment", arguments);
    ASSERT_FALSE(answer.ok) << arguments;
    EXPECT_EQ(answer.message, c.message);
  }
}

// Drive answers the create with an object that has no id. The call still succeeds and reports an
// empty comment_id, which shows as an empty ID in the message.
TEST(ManageComment, ADriveReplyWithoutIdGivesAnEmptyId) {
  GoogleFixture f;
  f.google.on("POST", comments::comments_path("d1"), vexa::fake::Reply::json(200, "{}"));
  auto answer = f.call("docs_manage_comment", {{"document_id", "d1"}, {"content", "x"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["comment_id"], "");
  EXPECT_EQ(answer.json()["message"], "Created comment (ID: ) on document d1");
}

}  // namespace
}  // namespace suitebridge::docs
