// docs_modify_text and docs_find_and_replace: the requests built, their summaries, and what is refused
// before anything is sent.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs_editing.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::docs_editing;

// There are eight summaries but nine replies. The replace gives two requests and one summary, and
// operations skipped for an empty or reversed range give neither.
constexpr const char* kModifyAnswer = R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "operations": [
    "Inserted text at index 1",
    "Replaced text from index 5 to 9",
    "Deleted text from index 2 to 4",
    "Inserted text at end of segment",
    "Inserted text at end of segment",
    "Inserted text at index 1",
    "Inserted text at index -3",
    "Inserted text at index 1"
  ],
  "replies": [
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {}
  ]
})json";

// Tracing the operations: an entry with no action is an insert, and one with no index inserts at
// 1. Replace 5..9 becomes a delete of 5..9 then an insert at 5. end_of_segment true replaces any
// index with endOfSegmentLocation, carrying segment_id when given. A replace over 5..5 and a
// delete from 9 to 2 send nothing. The non-object entry becomes an empty insert at 1. An index or
// end_of_segment given as a string is not used, so the last entry inserts at 1.
TEST(ModifyText, OneRequestPerInsertOrDeleteAndTwoPerReplaceInOrder) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  auto answer = f.call("docs_modify_text", {{"document_id", "d1"}, {"operations", json::parse(R"([
      {"text": "Hi"},
      {"action": "replace", "text": "new", "start_index": 5, "end_index": 9},
      {"action": "delete", "start_index": 2, "end_index": 4},
      {"action": "insert", "end_of_segment": true, "index": 40, "text": "tail"},
      {"action": "insert", "end_of_segment": true, "segment_id": "h.1", "text": "x"},
      {"action": "replace", "start_index": 5, "end_index": 5, "text": "skipped"},
      {"action": "delete", "start_index": 9, "end_index": 2},
      "not an object",
      {"action": "insert", "index": -3, "text": "neg"},
      {"action": "insert", "index": "7", "end_of_segment": "true", "text": "s"}])")}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kModifyAnswer);
  const auto sent = f.google.requests();
  // All operations travel in a single batchUpdate call, in the order given.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/v1/documents/d1:batchUpdate");
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"requests": [
      {"insertText": {"location": {"index": 1}, "text": "Hi"}},
      {"deleteContentRange": {"range": {"startIndex": 5, "endIndex": 9}}},
      {"insertText": {"location": {"index": 5}, "text": "new"}},
      {"deleteContentRange": {"range": {"startIndex": 2, "endIndex": 4}}},
      {"insertText": {"endOfSegmentLocation": {}, "text": "tail"}},
      {"insertText": {"endOfSegmentLocation": {"segmentId": "h.1"}, "text": "x"}},
      {"insertText": {"location": {"index": 1}, "text": ""}},
      {"insertText": {"location": {"index": -3}, "text": "neg"}},
      {"insertText": {"location": {"index": 1}, "text": "s"}}]})"));
}

// Nothing is sent in any case. An empty list, or one where every entry is skipped (an empty
// replace range, a delete without indices), answers with a message and no call. An unknown action,
// matched case-sensitively, refuses the whole list even after valid entries, and '..' is refused
// as an id.
TEST(ModifyText, NothingIsSentWhenNoOperationYieldsARequestOrOneIsUnknown) {
  struct Case {
    const char* id;
    const char* operations;
    bool ok;
    const char* outcome;  // the answer text or the error message
  };
  const Case cases[] = {
      {"d1", "[]", true, "{\n  \"message\": \"No operations to execute\"\n}"},
      {"d1", R"([{"action": "replace", "start_index": 5, "end_index": 5}, {"action": "delete"}])", true,
       "{\n  \"message\": \"No operations to execute\"\n}"},
      {"d1", R"([{"text": "a"}, {"action": "delete", "start_index": 1, "end_index": 2}, {"action": "append"}])", false,
       "Unknown modify_text action: 'append'"},
      {"d1", R"([{"action": "Insert"}])", false, "Unknown modify_text action: 'Insert'"},
      {"..", R"([{"text": "a"}])", false, "invalid URL path segment \"..\""},
  };
  for (const Case& c : cases) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    auto answer = f.call("docs_modify_text", {{"document_id", c.id}, {"operations", json::parse(c.operations)}});
    EXPECT_EQ(answer.ok, c.ok) << c.operations;
    // Success is compared by the answer text, failure by the error message.
    EXPECT_EQ(answer.ok ? answer.text : answer.message, c.outcome) << c.operations;
    EXPECT_TRUE(f.google.requests().empty()) << c.operations;
  }
}

// The batch is sent once, and the Docs error text stays out of the message.
TEST(ModifyText, ARefusedBatchShowsOnlyTheToolsText) {
  GoogleFixture f;
  f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(400, "Index 99 must be less than the end index"));
  // An entry with only an index still yields an insert request, so the batch reaches the server.
  auto answer = f.call("docs_modify_text", {{"document_id", "d1"}, {"operations", json::parse(R"([{"index": 99}])")}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.code, -32603);
  EXPECT_EQ(answer.message, "Failed to modify document text");
  EXPECT_EQ(f.google.requests().size(), 1u);
}

// The id 'd 1' stays raw in document_id and the message but is percent-encoded in the link. The
// non-ASCII replacement is written as UTF-8 text rather than escaped. The apostrophe in find_text
// sits unescaped inside the quoted message.
constexpr const char* kReplaceAnswer = R"json({
  "document_id": "d 1",
  "find_text": "O'Brien",
  "link": "https://docs.google.com/document/d/d%201/edit",
  "message": "Replaced 3 occurrence(s) of 'O'Brien' with 'Ó Briain' in document d 1",
  "occurrences_changed": 3,
  "replace_text": "Ó Briain"
})json";

// One replaceAllText request is sent. matchCase is false when match_case is not given, and
// occurrences_changed is read from the first reply's occurrencesChanged.
TEST(FindAndReplace, OneReplaceAllTextRequestAndItsCount) {
  GoogleFixture f;
  f.google.on("POST", fake::batch_update_path("d 1"),
              Reply::json(200, R"({"replies": [{"replaceAllText": {"occurrencesChanged": 3}}]})"));
  auto answer = f.call("docs_find_and_replace",
                       {{"document_id", "d 1"}, {"find_text", "O'Brien"}, {"replace_text", "\u00d3 Briain"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kReplaceAnswer);
  const auto sent = f.google.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/v1/documents/d%201:batchUpdate");
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"requests": [{"replaceAllText": {
      "containsText": {"text": "O'Brien", "matchCase": false}, "replaceText": "\u00d3 Briain"}}]})"));
}

// A missing count, a reply without replies, and the floating-point 2.0 all give 0. match_case true
// is passed through to matchCase.
TEST(FindAndReplace, ACountThatIsNotAnIntegerIsZero) {
  for (const char* reply : {R"({"replies": [{"replaceAllText": {}}]})", R"({})", R"({"replies": [{"replaceAllText": {"occurrencesChanged": 2.0}}]})"}) {
    GoogleFixture f;
    f.google.on("POST", fake::batch_update_path("d1"), Reply::json(200, reply));
    auto answer = f.call("docs_find_and_replace",
                         {{"document_id", "d1"}, {"find_text", "a"}, {"replace_text", "b"}, {"match_case", true}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json()["occurrences_changed"], 0) << reply;
    EXPECT_EQ(answer.json()["message"], "Replaced 0 occurrence(s) of 'a' with 'b' in document d1");
    EXPECT_EQ(json::parse(f.google.requests()[0].body)["requests"][0]["replaceAllText"]["containsText"]["matchCase"], true);
  }
}

// A 403 gives only the tool's text. An empty id is refused before any request, shown by the
// cleared log staying empty.
TEST(FindAndReplace, FailuresAndIdsThatCannotBeASegment) {
  GoogleFixture f;
  f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(403, "The caller does not have permission"));
  auto answer = f.call("docs_find_and_replace", {{"document_id", "d1"}, {"find_text", "a"}, {"replace_text", "b"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.message, "Failed to find and replace text");
  f.google.clear_requests();
  answer = f.call("docs_find_and_replace", {{"document_id", ""}, {"find_text", "a"}, {"replace_text", "b"}});
  EXPECT_EQ(answer.message, "invalid URL path segment \"\"");
  EXPECT_TRUE(f.google.requests().empty());
}

}  // namespace
}  // namespace suitebridge::docs
