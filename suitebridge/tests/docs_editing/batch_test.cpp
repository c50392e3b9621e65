// docs_batch_update: translation of every operation before anything is sent, one batch update, the
// summary with created tabs and the document's length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docs/common.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs_editing.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::docs_editing;

// The length read after a batch asks only for body/content(endIndex), with the slash and
// parentheses percent-encoded.
constexpr const char* kLengthTarget = "/v1/documents/d1?fields=body%2Fcontent%28endIndex%29";

// Two operations but three requests and replies, because replace_text goes out as a delete and an
// insert. document_length 42 comes from the length reply the test serves.
constexpr const char* kReplaceAndInsertAnswer = R"json({
  "created_tabs": [],
  "document_id": "d1",
  "document_length": 42,
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Successfully executed 2 operations (replace_text, insert_text) on document d1",
  "operation_summary": [
    "replace_text",
    "insert_text"
  ],
  "operations_count": 2,
  "replies_count": 3,
  "requests_count": 3,
  "summary": "Applied 2 operations to document 'd1'\nOperations: replace_text, insert_text\nResults: 3 API requests executed, 3 replies\nLink: https://docs.google.com/document/d/d1/edit"
})json";

// Styles given in part change only what was given, in the tab named: the batch that Google takes.
TEST(BatchUpdate, PartialStylesAndTabsAsGoogleTakesThem) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1", {}, fake::length_reply(42));
  auto answer = f.call("docs_batch_update",
                       {{"document_id", "d1"},
                        {"operations", json::parse(R"([
                            {"type":"update_document_style","page_height":792,"tab_id":"t.2"},
                            {"type":"update_section_style","start_index":1,"end_index":2,"column_count":2,"tab_id":"t.2"},
                            {"type":"update_table_cell_style","table_start_index":5,"border_color":"#000000"},
                            {"type":"format_text","start_index":1,"end_index":3,"font_family":"Lato","font_weight":300}])")}});
  ASSERT_TRUE(answer.ok) << answer;
  // All four operations go out in one POST.
  const auto posts = f.google.requests_to("POST", fake::batch_update_path("d1"));
  ASSERT_EQ(posts.size(), 1u);
  const json requests = json::parse(posts[0].body)["requests"];
  // page_height 792 becomes a 792.0 PT magnitude, and fields names only pageSize.height, so other
  // page settings are left alone. The tab id sits beside the style in this request.
  EXPECT_EQ(requests[0], json::parse(R"({"updateDocumentStyle":{"documentStyle":{"pageSize":{"height":{"magnitude":792.0,
                                        "unit":"PT"}}},"fields":"pageSize.height","tabId":"t.2"}})"));
  // For a section style the tab id goes inside the range instead, and column_count 2 becomes two
  // empty columnProperties entries.
  EXPECT_EQ(requests[1], json::parse(R"({"updateSectionStyle":{"fields":"columnProperties","range":{"endIndex":2,
                                        "startIndex":1,"tabId":"t.2"},"sectionStyle":{"columnProperties":[{},{}]}}})"));
  // A single border_color sets the colour of all four borders, and fields names nothing else.
  EXPECT_EQ(requests[2]["updateTableCellStyle"]["fields"],
            "borderTop.color,borderBottom.color,borderLeft.color,borderRight.color");
  // font_family and font_weight are joined into one weightedFontFamily.
  EXPECT_EQ(requests[3]["updateTextStyle"]["textStyle"],
            json::parse(R"({"weightedFontFamily":{"fontFamily":"Lato","weight":300}})"));
}

TEST(BatchUpdate, SendsEveryRequestInOneBatchAndSummarises) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1", {}, fake::length_reply(42));
  auto answer = f.call("docs_batch_update",
                       {{"document_id", "d1"},
                        {"operations", {{{"type", "replace_text"}, {"start_index", 1}, {"end_index", 4}, {"text", "new"}},
                                        {{"type", "insert_text"}, {"text", "Hi"}, {"index", 5}, {"tab_id", "tab2"}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kReplaceAndInsertAnswer);

  const auto sent = f.google.requests();
  // Two requests in this order: the batch, then the length read.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/v1/documents/d1:batchUpdate");
  // replace_text from 1 to 4 deletes 1..4, then inserts its text at the start index 1. The
  // insert_text's tab_id goes into its location.
  EXPECT_EQ(sent[0].body,
            R"({"requests":[{"deleteContentRange":{"range":{"endIndex":4,"startIndex":1}}},)"
            R"({"insertText":{"location":{"index":1},"text":"new"}},)"
            R"({"insertText":{"location":{"index":5,"tabId":"tab2"},"text":"Hi"}}]})");
  EXPECT_EQ(sent[1].method, "GET");
  EXPECT_EQ(sent[1].target, kLengthTarget);
}

TEST(BatchUpdate, NothingToSend) {
  GoogleFixture f;
  // An empty operations list is an error with code -32603, and nothing is sent.
  auto empty = f.call("docs_batch_update", {{"document_id", "d1"}, {"operations", json::array()}});
  EXPECT_EQ(empty.code, -32603) << empty;
  EXPECT_EQ(empty.message, "No operations provided. Please provide at least one operation.");

  // A format_text with only its range and a delete_named_range naming nothing yield no request.
  // That is not an error: the answer is ok with a message, and no request is sent.
  auto no_requests = f.call("docs_batch_update", {{"document_id", "d1"},
                                                  {"operations", {{{"type", "format_text"}, {"start_index", 1}, {"end_index", 5}},
                                                                  {{"type", "delete_named_range"}}}}});
  ASSERT_TRUE(no_requests.ok) << no_requests;
  EXPECT_EQ(no_requests.text, "{\n  \"message\": \"No valid requests could be built from operations\"\n}");
  EXPECT_TRUE(f.google.requests().empty());
}

// One operation that does not translate stops the call before anything is sent.
TEST(BatchUpdate, TranslationErrorsSendNothing) {
  // The first case has a valid insert_text before the bogus one and still expects nothing sent. An
  // item that is not an object is named 'unknown' with an empty type. The limits are a nesting
  // level of at most 8 and at most 3 columns, and the out-of-range value is echoed in full.
  const struct {
    json value;
    const char* text;
  } cases[] = {
      {json::array({{{"type", "insert_text"}}, {{"type", "bogus"}}}),
       "Failed to map operation 'bogus': Unknown batch operation type: 'bogus'"},
      {json::array({"insert_text"}), "Failed to map operation 'unknown': Unknown batch operation type: ''"},
      {json::array({{{"type", "delete_text"}, {"end_index", 4}}}),
       "Failed to map operation 'delete_text': delete_text: start_index is required"},
      {json::array({{{"type", "create_header"}, {"header_footer_type", "FIRST_PAGE_ONLY"}}}),
       "Failed to map operation 'create_header': create_header: header_footer_type FIRST_PAGE_ONLY cannot be created: "
       "the Docs API creates only DEFAULT headers and footers"},
      {json::array({{{"type", "create_bullet_list"}, {"nesting_level", 1000000000}}}),
       "Failed to map operation 'create_bullet_list': create_bullet_list: nesting_level must be at most 8 (Docs lists "
       "have nine levels, 0 to 8), got 1000000000"},
      {json::array({{{"type", "update_section_style"}, {"column_count", 1000000000000}}}),
       "Failed to map operation 'update_section_style': update_section_style: column_count must be at most 3 (a section "
       "has at most three columns), got 1000000000000"},
  };
  for (const auto& [operations, message] : cases) {
    // A fresh fixture per case, so an empty log means this case sent nothing.
    GoogleFixture f;
    auto answer = f.call("docs_batch_update", {{"document_id", "d1"}, {"operations", operations}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, message);
    EXPECT_TRUE(f.google.requests().empty());
  }
}

TEST(BatchUpdate, SummaryListsFiveTypesAndMessagesListAll) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1", {}, fake::length_reply(9));
  json operations = json::array();
  // Seven bare operations give the seven requests and seven replies the summary reports.
  for (const char* type : {"insert_text", "insert_page_break", "insert_table", "find_replace", "insert_section_break",
                           "delete_doc_tab", "create_named_range"}) {
    operations.push_back({{"type", type}});
  }
  auto answer = f.call("docs_batch_update", {{"document_id", "d1"}, {"operations", operations}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  // operation_summary lists only the first five types, while message and summary name all seven.
  EXPECT_EQ(result["operation_summary"],
            json({"insert_text", "insert_page_break", "insert_table", "find_replace", "insert_section_break"}));
  const std::string all = "insert_text, insert_page_break, insert_table, find_replace, insert_section_break, "
                          "delete_doc_tab, create_named_range";
  EXPECT_EQ(result["message"], "Successfully executed 7 operations (" + all + ") on document d1");
  EXPECT_EQ(result["summary"], "Applied 7 operations to document 'd1'\nOperations: " + all +
                                   "\nResults: 7 API requests executed, 7 replies\nLink: "
                                   "https://docs.google.com/document/d/d1/edit");
  EXPECT_EQ(result["operations_count"], 7);
}

// The shapes that Docs accepts for new tabs, headers and document backgrounds, and the ids of the tabs
// it created, read from each reply's tab properties.
TEST(BatchUpdate, CreatedTabsAndShapesDocsAccepts) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1", {}, fake::length_reply(3));
  auto answer = f.call("docs_batch_update",
                       {{"document_id", "d1"},
                        {"operations", {{{"type", "insert_doc_tab"}, {"title", "Notes"}, {"parent_tab_id", "t.0"}},
                                        {{"type", "create_footer"}, {"section_type", "footer"}},
                                        {{"type", "update_document_style"}, {"background_color", "#FFFFFF"}},
                                        {{"type", "insert_doc_tab"}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  // Only the first and fourth replies answer addDocumentTab, and created_tabs lists their tab ids
  // in reply order. replies_count counts all four.
  EXPECT_EQ(answer.json()["created_tabs"], json::parse(R"([{"tab_id":"t.1"},{"tab_id":"t.3"}])"));
  EXPECT_EQ(answer.json()["replies_count"], 4);
  // parent_tab_id goes inside tabProperties, which also gets index 0. A footer asked for by
  // section_type is created as DEFAULT. #FFFFFF becomes red, green and blue of 1.0 nested in
  // color.color. A bare insert_doc_tab gets an empty title.
  EXPECT_EQ(f.google.requests()[0].body,
            R"({"requests":[{"addDocumentTab":{"tabProperties":{"index":0,"parentTabId":"t.0","title":"Notes"}}},)"
            R"({"createFooter":{"type":"DEFAULT"}},)"
            R"({"updateDocumentStyle":{"documentStyle":{"background":{"color":{"color":{"rgbColor":{"blue":1.0,"green":1.0,"red":1.0}}}}},)"
            R"("fields":"background"}},)"
            R"({"addDocumentTab":{"tabProperties":{"index":0,"title":""}}}]})");
}

// The fake refuses, as Docs does, the shapes the tools no longer send: a first-page header, a parent tab
// beside the new tab's properties, a background colour without its optional-colour level.
TEST(BatchUpdate, TheFakeRefusesWhatDocsRefuses) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  for (const char* refusal : {"'requests[0].create_header.type' (TYPE_ENUM), \"FIRST\"",
                              "'requests[0].create_footer.type' (TYPE_ENUM), \"EVEN\"",
                              "Unknown name \"parentTabId\" at 'requests[0].add_document_tab'",
                              "Unknown name \"rgbColor\" at 'requests[0].update_document_style.document_style.background.color'"}) {
    // Each text is registered as a refusal this test expects, one for each request below.
    f.google.expect_contract_refusal(refusal);
  }
  for (const char* request : {R"({"createHeader":{"type":"FIRST"}})", R"({"createFooter":{"type":"EVEN"}})",
                              R"({"addDocumentTab":{"parentTabId":"t.0","tabProperties":{"title":"x"}}})",
                              R"({"updateDocumentStyle":{"documentStyle":{"background":{"color":{"rgbColor":{"red":1.0}}}},"fields":"background"}})"}) {
    // The requests go straight to batch_update, not through the tool, so they reach the fake in
    // exactly these shapes.
    auto reply = batch_update(f.client, "d1", json::array({json::parse(request)}));
    ASSERT_FALSE(reply.has_value()) << request;
    // Each refusal comes back as an error holding HTTP status 400.
    EXPECT_EQ(reply.error().http_status, 400) << request;
  }
}

TEST(BatchUpdate, RepliesOfOtherShapesAddNoTab) {
  GoogleFixture f;
  f.google.on("POST", fake::batch_update_path("d1"),
              Reply::json(200, R"({"replies":[{"addDocumentTab":{"tabId":"x"}},{"addDocumentTab":{"tabProperties":{"tabId":5}}},)"
                               R"("odd",{"addDocumentTab":{"tabProperties":{"tabId":"t.9"}}}]})"));
  fake::serve_document(f.google, "d1", {}, fake::length_reply(3));
  auto answer = f.call("docs_batch_update", {{"document_id", "d1"}, {"operations", {{{"type", "insert_doc_tab"}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["created_tabs"], json::parse(R"([{"tab_id":"t.9"}])"));
  // replies_count counts every reply entry, four here, though only one request was sent.
  EXPECT_EQ(answer.json()["replies_count"], 4);
  EXPECT_EQ(answer.json()["requests_count"], 1);

  // The second handler for this path answers the later call. Replies given as an object instead of
  // a list count as zero and add no tab.
  f.google.on("POST", fake::batch_update_path("d1"), Reply::json(200, R"({"replies":{"a":1}})"));
  auto odd = f.call("docs_batch_update", {{"document_id", "d1"}, {"operations", {{{"type", "insert_doc_tab"}}}}});
  ASSERT_TRUE(odd.ok) << odd;
  EXPECT_EQ(odd.json()["replies_count"], 0);
  EXPECT_EQ(odd.json()["created_tabs"], json::array());
}

// The length is the last body element's end index; anything else, a failed fetch included, is null.
TEST(BatchUpdate, DocumentLength) {
  // A failed or unreadable length read leaves document_length null without failing the tool. Only
  // an integer endIndex on the last element counts: 42.0 is a float, and a last element without
  // endIndex gives null even though an earlier one has 7.
  const struct {
    Reply reply;
    json length;
  } cases[] = {
      {fake::length_reply(42), 42},
      {fake::docs_error(500, "Internal error"), nullptr},
      {Reply::json(200, R"({"body":{"content":[]}})"), nullptr},
      {Reply::json(200, R"({"body":{"content":[{"endIndex":7},{"endIndex":42.0}]}})"), nullptr},
      {Reply::json(200, R"({"body":{"content":[{"endIndex":7},{}]}})"), nullptr},
      {Reply::json(200, R"({"body":[]})"), nullptr},
      {Reply::text(200, "not json"), nullptr},
  };
  for (const auto& [reply, length] : cases) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    fake::serve_document(f.google, "d1", {}, reply);
    auto answer = f.call("docs_batch_update", {{"document_id", "d1"}, {"operations", {{{"type", "insert_text"}}}}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json()["document_length"], length) << reply.body;
    // In every case the length read is the last request sent.
    EXPECT_EQ(f.google.requests().back().target, kLengthTarget);
  }
}

TEST(BatchUpdate, RefusedBatchIsNotSentAgain) {
  GoogleFixture f;
  f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(400, "Invalid requests[0].insertText: Index 99"));
  auto answer = f.call("docs_batch_update", {{"document_id", "d1"}, {"operations", {{{"type", "insert_text"}, {"index", 99}}}}});
  EXPECT_EQ(answer.code, -32603) << answer;
  EXPECT_EQ(answer.message, "Failed to execute batch update");
  EXPECT_FALSE(answer.has_data);
  // A batch refused with 400 is sent only once, and the answer carries the fixed message with no
  // error data.
  EXPECT_EQ(f.google.requests().size(), 1u);

  GoogleFixture dropped;
  // A reply dropped by the connection also leads to a single send, with the same message.
  dropped.google.on("POST", fake::batch_update_path("d1"), Reply::dropped());
  auto lost = dropped.call("docs_batch_update", {{"document_id", "d1"}, {"operations", {{{"type", "insert_text"}}}}});
  EXPECT_EQ(lost.message, "Failed to execute batch update");
  EXPECT_EQ(dropped.google.requests().size(), 1u);
}

TEST(BatchUpdate, IdsCannotChangeTheRequestPath) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "a/b?c#d");
  fake::serve_document(f.google, "a/b?c#d", {}, fake::length_reply(5));
  auto odd = f.call("docs_batch_update", {{"document_id", "a/b?c#d"}, {"operations", {{{"type", "insert_text"}}}}});
  ASSERT_TRUE(odd.ok) << odd;
  EXPECT_EQ(odd.json()["document_length"], 5);
  // /, ? and # go out as %2F, %3F and %23, so the id stays one segment ahead of ":batchUpdate".
  EXPECT_EQ(f.google.requests()[0].target, "/v1/documents/a%2Fb%3Fc%23d:batchUpdate");

  // expect_segment_refusals gets from this lambda the calls to make for each id it tries.
  suitebridge::testing::expect_segment_refusals(f, [](const std::string& id) {
    return std::vector<suitebridge::testing::ToolCall>{
        {"docs_batch_update", {{"document_id", id}, {"operations", {{{"type", "insert_text"}}}}}}};
  });
}

}  // namespace
}  // namespace suitebridge::docs
