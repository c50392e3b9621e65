// docs_insert_elements and docs_insert_image: one batch update of insertions at given indices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "answers.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs_editing.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::docs_editing;

// Expected text of the answer. It has one operations line per element, in the order given, and
// skipped elements get a line too. The element typed "Table" is skipped, so types are matched case
// by case. The element with no type shows an empty name. The seven empty replies match the seven
// requests the body below holds.
constexpr const char* kElementsAnswer = R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "operations": [
    "Inserted unordered list at index 10",
    "Inserted ordered list at index 1",
    "Inserted page break at index 1",
    "Inserted 3x1 table at index 1",
    "Inserted image at index 7",
    "Skipped unsupported element type: Table",
    "Skipped unsupported element type: "
  ],
  "replies": [
    {},
    {},
    {},
    {},
    {},
    {},
    {}
  ]
})json";

// Covers every element kind in one call and checks index handling. Index 0 and -5 both become 1.
// The table's string index "7" is not read as a number, so it also lands at 1. A table with no
// columns gets 1 column. An integer width of 120 is sent as 120.0 points.
TEST(InsertElements, EachKindAndItsSummaryLine) {
  GoogleFixture f;
  // Answers the batch update POST for d1, so the call succeeds and returns replies.
  fake::serve_batch_update(f.google, "d1");
  auto answer = f.call("docs_insert_elements",
                       {{"document_id", "d1"},
                        {"elements", json::parse(R"([
                            {"type":"list","index":10,"text":"abcd"},
                            {"type":"list","index":0,"text":"\u4e2d\u6587","list_type":"ORDERED"},
                            {"type":"page_break","index":-5},
                            {"type":"table","rows":3,"index":"7"},
                            {"type":"image","index":7,"image_url":"https://i.test/a.png","width":120},
                            {"type":"Table","index":3},
                            {"index":4}])")}});
  // Streams the answer into the failure message, so a refusal shows its reason.
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kElementsAnswer);
  // All insertions travel in one batch update, not one per element.
  const auto sent = f.google.requests();
  ASSERT_EQ(sent.size(), 1u);
  // Worked ranges: "abcd" is four units, so bullets run from 10 to 14. The two CJK characters are
  // one unit each, so 1 + 2 gives endIndex 3.
  EXPECT_EQ(sent[0].target, "/v1/documents/d1:batchUpdate");
  // A list's bullets cover its text (in UTF-16 units) and stop before the newline the insertion adds.
  EXPECT_EQ(sent[0].body,
            R"({"requests":[{"insertText":{"location":{"index":10},"text":"abcd\n"}},)"
            R"({"createParagraphBullets":{"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE","range":{"endIndex":14,"startIndex":10}}},)"
            "{\"insertText\":{\"location\":{\"index\":1},\"text\":\"\u4e2d\u6587\\n\"}},"
            R"({"createParagraphBullets":{"bulletPreset":"NUMBERED_DECIMAL_ALPHA_ROMAN","range":{"endIndex":3,"startIndex":1}}},)"
            R"({"insertPageBreak":{"location":{"index":1}}},)"
            R"({"insertTable":{"columns":1,"location":{"index":1},"rows":3}},)"
            R"({"insertInlineImage":{"location":{"index":7},"objectSize":{"width":{"magnitude":120.0,"unit":"PT"}},"uri":"https://i.test/a.png"}}]})");
}

// Checks the defaults that fill missing fields. The float index 7.0 is not taken and falls back to
// 1, as does a missing index. A list with no text gets "List item". A list with empty text inserts
// only "\n", with an empty range from 1 to 1. Table rows and columns pass through unchecked, even
// at -2 and 0. An image with no URL sends an empty uri and only the size it was given.
TEST(InsertElements, DefaultsOfListsTablesAndImages) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  auto answer = f.call("docs_insert_elements",
                       {{"document_id", "d1"},
                        {"elements", json::parse(R"([
                            {"type":"list","index":7.0,"list_type":"ordered"},
                            {"type":"list","text":"","list_type":"Bulleted"},
                            {"type":"table","rows":-2,"columns":0},
                            {"type":"image","height":50}])")}});
  ASSERT_TRUE(answer.ok) << answer;
  // The summary's list word comes from the parsed type, not the raw word: "Bulleted" reads as
  // "bulleted".
  EXPECT_EQ(answer.json()["operations"], json::parse(R"(["Inserted ordered list at index 1","Inserted bulleted list at index 1",
                                                         "Inserted -2x0 table at index 1","Inserted image at index 1"])"));
  // Worked range: "List item" is nine units, so its bullets run from 1 to 10.
  EXPECT_EQ(f.google.requests()[0].body,
            R"({"requests":[{"insertText":{"location":{"index":1},"text":"List item\n"}},)"
            R"({"createParagraphBullets":{"bulletPreset":"NUMBERED_DECIMAL_ALPHA_ROMAN","range":{"endIndex":10,"startIndex":1}}},)"
            R"({"insertText":{"location":{"index":1},"text":"\n"}},)"
            R"({"createParagraphBullets":{"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE","range":{"endIndex":1,"startIndex":1}}},)"
            R"({"insertTable":{"columns":0,"location":{"index":1},"rows":-2}},)"
            R"({"insertInlineImage":{"location":{"index":1},"objectSize":{"height":{"magnitude":50.0,"unit":"PT"}},"uri":""}}]})");
}

// A list type is read in any case ("ordered" numbers the list) with the usual words for it; any other
// word is refused before anything is sent.
TEST(InsertElements, ListTypeWords) {
  // Each row pairs a spelling a caller may use with the bullet preset that spelling must produce.
  const struct {
    const char* list_type;
    const char* preset;
  } taken[] = {{"ordered", "NUMBERED_DECIMAL_ALPHA_ROMAN"}, {"Numbered", "NUMBERED_DECIMAL_ALPHA_ROMAN"},
               {"unordered", "BULLET_DISC_CIRCLE_SQUARE"}, {"bullets", "BULLET_DISC_CIRCLE_SQUARE"}};
  // A fresh fixture for each case keeps requests().at(0) pointing at that case's only batch
  // update.
  for (const auto& c : taken) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    auto answer = f.call("docs_insert_elements",
                         {{"document_id", "d1"}, {"elements", {{{"type", "list"}, {"text", "a"}, {"list_type", c.list_type}}}}});
    ASSERT_TRUE(answer.ok) << answer;
    // Only the preset is checked. The rest of the body is covered by the tests above.
    EXPECT_NE(f.google.requests().at(0).body.find(std::string("\"bulletPreset\":\"") + c.preset + "\""), std::string::npos)
        << c.list_type;
  }
  // The valid page_break comes before the bad list. Nothing is sent, so every element is checked
  // before any request goes out.
  GoogleFixture f;
  auto refused = f.call("docs_insert_elements",
                        {{"document_id", "d1"},
                         {"elements", {{{"type", "page_break"}}, {{"type", "list"}, {"list_type", "checkbox"}}}}});
  // -32603 is the error code the tools use for these refusals throughout the tests.
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, R"(list_type "checkbox" is not accepted: use UNORDERED or ORDERED (or bullet, bulleted, )"
                             R"(bullets, numbered, number, numbers))");
  // The refusal happens before the HTTP call, so the fake records nothing, even with no route
  // served.
  EXPECT_TRUE(f.google.requests().empty());
}

// Elements that yield no request mean no batch update is sent. This covers an empty array, an
// unknown type, and entries that are not objects (a string and a number).
TEST(InsertElements, NothingToInsertSendsNothing) {
  // Unlike the first test, where an unknown type beside real ones only adds a "Skipped" line, a
  // list that yields no request gets its own message.
  for (const json& elements : {json::array(), json::parse(R"([{"type":"chart"},"list",7])")}) {
    GoogleFixture f;
    auto answer = f.call("docs_insert_elements", {{"document_id", "d1"}, {"elements", elements}});
    ASSERT_TRUE(answer.ok) << answer;
    // The message is the whole answer, with no document_id or link.
    EXPECT_EQ(answer.text, "{\n  \"message\": \"No elements to insert\"\n}");
    EXPECT_TRUE(f.google.requests().empty());
  }
}

// One fixture serves three outcomes in turn. Each f.google.on call replaces the reply for the same
// path.
TEST(InsertElements, RepliesFailuresAndOverflow) {
  GoogleFixture f;
  // A success body with no "replies" member.
  f.google.on("POST", fake::batch_update_path("d1"), Reply::json(200, R"({"documentId":"d1"})"));
  auto no_replies = f.call("docs_insert_elements", {{"document_id", "d1"}, {"elements", {{{"type", "page_break"}}}}});
  ASSERT_TRUE(no_replies.ok) << no_replies;
  // A missing replies member becomes null in the answer rather than an error.
  EXPECT_EQ(no_replies.json()["replies"], nullptr);

  // An API error replaces Docs' own message with a fixed one, so the caller never sees "Invalid
  // requests[0]...".
  f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(400, "Invalid requests[0].insertPageBreak"));
  auto refused = f.call("docs_insert_elements", {{"document_id", "d1"}, {"elements", {{{"type", "page_break"}}}}});
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, "Failed to insert elements");

  // The end of a list's range past the largest index is refused before anything is sent.
  f.google.clear_requests();
  // Worked overflow: 9223372036854775806 plus the two units of "ab" passes 9223372036854775807,
  // the largest signed 64-bit value. The bullet range's end is refused even though a valid
  // page_break comes first.
  auto overflow = f.call("docs_insert_elements",
                         {{"document_id", "d1"},
                          {"elements", {{{"type", "page_break"}},
                                        {{"type", "list"}, {"index", 9223372036854775806LL}, {"text", "ab"}}}}});
  EXPECT_EQ(overflow.code, -32603) << overflow;
  // The message names both operands, so the caller can see which element overflowed.
  EXPECT_EQ(overflow.message, "Index out of range: 9223372036854775806 + 2 does not fit in a signed 64-bit integer");
  EXPECT_TRUE(f.google.requests().empty());

  // The builder puts each document id the helper tries into an otherwise valid call, so any
  // refusal comes from the id alone.
  suitebridge::testing::expect_segment_refusals(f, [](const std::string& id) {
    return std::vector<suitebridge::testing::ToolCall>{
        {"docs_insert_elements", {{"document_id", id}, {"elements", {{{"type", "page_break"}}}}}}};
  });
}

// Each case adds the same document_id and image_url, and must give the same answer text. Only the
// body differs. Index 0 and -4 both become 1. Width 100 is sent as 100.0. A null width leaves
// objectSize out entirely.
TEST(InsertImage, OneImageWithTheSizesGiven) {
  struct Case {
    json arguments;
    const char* body;
  };
  const Case cases[] = {
      {{{"index", 0}, {"width", 100}, {"height", 50.5}},
       R"({"requests":[{"insertInlineImage":{"location":{"index":1},"objectSize":{"height":{"magnitude":50.5,"unit":"PT"},)"
       R"("width":{"magnitude":100.0,"unit":"PT"}},"uri":"https://i.test/a.png"}}]})"},
      {{{"index", -4}, {"height", 20}},
       R"({"requests":[{"insertInlineImage":{"location":{"index":1},"objectSize":{"height":{"magnitude":20.0,"unit":"PT"}},)"
       R"("uri":"https://i.test/a.png"}}]})"},
      {{{"index", 1}, {"width", nullptr}},
       R"({"requests":[{"insertInlineImage":{"location":{"index":1},"uri":"https://i.test/a.png"}}]})"},
  };
  // A fresh fixture per case keeps requests()[0] that case's only request.
  for (const Case& c : cases) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    // Copied so the shared fields can be added without changing the const case table.
    json arguments = c.arguments;
    arguments["document_id"] = "d1";
    arguments["image_url"] = "https://i.test/a.png";
    auto answer = f.call("docs_insert_image", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    // The answer does not depend on the sizes or the index, so one expected text serves all three
    // cases.
    EXPECT_EQ(answer.text, answers::kImageAnswer);
    ASSERT_EQ(f.google.requests().size(), 1u);
    EXPECT_EQ(f.google.requests()[0].body, c.body);
  }
}

// Two refusals share one fixture. The request count at the end shows that only the first call
// reached the fake.
TEST(InsertImage, RefusedOrUnreachable) {
  GoogleFixture f;
  f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(400, "Invalid requests[0].insertInlineImage: uri"));
  // The ftp URL is still sent. Only Docs' 400 reply turns it into a refusal, so the tool does not
  // check the URL's scheme.
  auto refused = f.call("docs_insert_image", {{"document_id", "d1"}, {"image_url", "ftp://x"}, {"index", 3}});
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, "Failed to insert image");
  // A ".." document id is refused while the URL path is built, before any request.
  auto bad = f.call("docs_insert_image", {{"document_id", ".."}, {"image_url", "u"}, {"index", 3}});
  EXPECT_EQ(bad.message, "invalid URL path segment \"..\"");
  // One request, from the first call: the ".." call sent nothing.
  EXPECT_EQ(f.google.requests().size(), 1u);
}

}  // namespace
}  // namespace suitebridge::docs
