// docs_create_table: an empty table inserted, then, with data, the document read again and the new
// table's cells filled in one batch, the first data row in bold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs_editing.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::docs_editing;

// A table element starting at `start` whose cell (r, c) has its first paragraph element at
// `starts[r][c]` (the cell itself one before it).
json table_element(std::int64_t start, const std::vector<std::vector<std::int64_t>>& starts) {
  // A cell's own startIndex is one before its first paragraph, whose paragraph and first element
  // both start at the given index; the tests expect that cell's text to be written there.
  json rows = json::array();
  for (const auto& row : starts) {
    json cells = json::array();
    for (std::int64_t s : row) {
      cells.push_back({{"startIndex", s - 1},
                       {"content", {{{"startIndex", s}, {"paragraph", {{"elements", {{{"startIndex", s}}}}}}}}}});
    }
    rows.push_back({{"tableCells", cells}});
  }
  // "rows" is taken from the number of rows passed, so it always agrees with tableRows.
  return {{"startIndex", start}, {"table", {{"rows", starts.size()}, {"tableRows", rows}}}};
}

// A document whose body holds a section break, a paragraph, then `elements`.
std::string document_with(const std::vector<json>& elements) {
  // The section break ends at 1 and an empty paragraph spans 1 to 2, so appended elements such as
  // kNewTable start at 2.
  json content = json::array({json{{"endIndex", 1}, {"sectionBreak", json::object()}},
                              json{{"startIndex", 1}, {"endIndex", 2}, {"paragraph", {{"elements", json::array()}}}}});
  for (const json& e : elements) content.push_back(e);
  return json{{"documentId", "d1"}, {"body", {{"content", content}}}}.dump();
}

// The 2 x 2 table inserted at index 1.
const json kNewTable = table_element(2, {{4, 6}, {9, 11}});

// The table is always 2 x 2 in d1; data is added only when not null, so nullptr sends no data key
// at all.
json create_call(std::int64_t index, json data) {
  json arguments = {{"document_id", "d1"}, {"index", index}, {"rows", 2}, {"columns", 2}};
  if (!data.is_null()) arguments["data"] = std::move(data);
  return arguments;
}

constexpr const char* kFilledAnswer = R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Created 2x2 table at index 1 in document d1 (populated with data)",
  "table": {
    "columns": 2,
    "index": 1,
    "populated": true,
    "rows": 2
  }
})json";

// After inserting, the tool reads the document again and fills cells from last to first, so each
// insertion moves only text after cells already written, and the fetched indices of the rest stay
// valid. Cells start at 4, 6, 9 and 11: "2" goes to 11, "Tea" to 9, "Qty" to 6, "Name" to 4. Each
// first-row insertion is followed by its bold range, start to start plus length: "Qty" gives 6 to
// 9 and "Name" 4 to 8.
TEST(CreateTable, FillsTheNewTableLastCellFirstWithTheFirstRowBold) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1", {document_with({kNewTable})});
  auto answer = f.call("docs_create_table", create_call(1, json::parse(R"([["Name","Qty"],["Tea","2"]])")));
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kFilledAnswer);

  // The insertion, the re-fetch by GET, then one batch holding every fill.
  const auto sent = f.google.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].body, R"({"requests":[{"insertTable":{"columns":2,"location":{"index":1},"rows":2}}]})");
  EXPECT_EQ(sent[1].method, "GET");
  EXPECT_EQ(sent[1].target, "/v1/documents/d1");  // the body alone: no tab content
  EXPECT_EQ(sent[2].body,
            R"({"requests":[{"insertText":{"location":{"index":11},"text":"2"}},)"
            R"({"insertText":{"location":{"index":9},"text":"Tea"}},)"
            R"({"insertText":{"location":{"index":6},"text":"Qty"}},)"
            R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":9,"startIndex":6},"textStyle":{"bold":true}}},)"
            R"({"insertText":{"location":{"index":4},"text":"Name"}},)"
            R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":8,"startIndex":4},"textStyle":{"bold":true}}}]})");
}

// The filled answer without its suffix, with populated false.
constexpr const char* kEmptyAnswer = R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Created 2x2 table at index 1 in document d1",
  "table": {
    "columns": 2,
    "index": 1,
    "populated": false,
    "rows": 2
  }
})json";

// Without data, with no rows of data, or with data that writes nothing, the table is reported as
// inserted and not populated.
TEST(CreateTable, NothingToFill) {
  struct Case {
    std::int64_t index;
    json data;
    std::size_t requests;
  };
  // nullptr and an empty array end after the insertion. A grid of empty strings still causes the
  // re-fetch but writes nothing, so no third request is sent. Indices 0 and -7 still insert at 1
  // and report index 1, so an index below 1 is raised to 1.
  const Case cases[] = {
      {1, nullptr, 1},
      {0, json::array(), 1},
      {-7, json::parse(R"([["",""],[""]])"), 2},
  };
  for (const Case& c : cases) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    fake::serve_document(f.google, "d1", {document_with({kNewTable})});
    auto answer = f.call("docs_create_table", create_call(c.index, c.data));
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.text, kEmptyAnswer) << c.data;
    EXPECT_EQ(f.google.requests().size(), c.requests) << c.data;
    EXPECT_EQ(f.google.requests()[0].body, R"({"requests":[{"insertTable":{"columns":2,"location":{"index":1},"rows":2}}]})");
  }
}

// "c" has no third column, the empty second row writes nothing, and the third row has no table row
// to go to. Only "a" and "b" are written, bold at 4 to 5 and 6 to 7.
TEST(CreateTable, DataBeyondTheTableIsDropped) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1", {document_with({kNewTable})});
  auto answer = f.call("docs_create_table", create_call(1, json::parse(R"([["a","b","c"],[],["x"]])")));
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["table"]["populated"], true);
  EXPECT_EQ(f.google.requests().back().body,
            R"({"requests":[{"insertText":{"location":{"index":6},"text":"b"}},)"
            R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":7,"startIndex":6},"textStyle":{"bold":true}}},)"
            R"({"insertText":{"location":{"index":4},"text":"a"}},)"
            R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":5,"startIndex":4},"textStyle":{"bold":true}}}]})");
}

// The filled table is the first that starts at or after the index; an older table before the index is
// never written into.
TEST(CreateTable, OnlyTheTableAtTheIndexIsFilled) {
  // With index 20, the table at 2 lies before it and the one without a start counts as 0, so the
  // table at 21 is chosen; its cell at 23 gets "x", bold 23 to 24.
  const json older = table_element(2, {{4}});
  const json inserted = table_element(21, {{23}});
  const json unplaced = {{"table", table_element(0, {{40}})["table"]}};  // no start: counts as 0

  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1", {document_with({older, unplaced, inserted})});
  auto filled = f.call("docs_create_table", create_call(20, {{"x"}}));
  ASSERT_TRUE(filled.ok) << filled;
  EXPECT_EQ(filled.json()["table"]["populated"], true);
  EXPECT_EQ(f.google.requests().back().body,
            R"({"requests":[{"insertText":{"location":{"index":23},"text":"x"}},)"
            R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":24,"startIndex":23},"textStyle":{"bold":true}}}]})");

  // None of these documents offers a table to fill: it has only tables before 20, no table, or a
  // table at 30 with no tableRows and so no cells. The tool still succeeds, reports populated
  // false and stops after the re-fetch.
  for (const std::string& document : {document_with({older, unplaced}), document_with({}),
                                      document_with({json{{"startIndex", 30}, {"table", {{"rows", 1}}}}})}) {
    GoogleFixture g;
    fake::serve_batch_update(g.google, "d1");
    fake::serve_document(g.google, "d1", {document});
    auto answer = g.call("docs_create_table", create_call(20, {{"x"}}));
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json()["table"]["populated"], false) << document;
    // An index of 1 or more is reported unchanged.
    EXPECT_EQ(answer.json()["message"], "Created 2x2 table at index 20 in document d1");
    EXPECT_EQ(g.google.requests().size(), 2u);  // the insertion and the re-fetch; no fill
  }
}

// Where a cell's text goes when its first paragraph gives no start, and bold ranges in UTF-16 units.
TEST(CreateTable, CellTextIndices) {
  // The table at 5 has one row of three cells. The first cell's first paragraph has no elements,
  // so text goes to the cell start plus one, 7 + 1 = 8, and the 2.0 in its second paragraph is not
  // used. The second cell has no start, giving 0 + 1 = 1. The third cell's first element has only
  // endIndex, giving 30 + 1 = 31; the later 99 is ignored. The batch follows reverse cell order
  // (31, 1, 8), not index order.
  const json cells = json::parse(R"([
      {"startIndex":7,"content":[{"paragraph":{"elements":[]}},{"paragraph":{"elements":[{"startIndex":2.0}]}}]},
      {"content":[{"table":{}}]},
      {"startIndex":30,"content":[{"paragraph":{"elements":[{"endIndex":3}]}},{"paragraph":{"elements":[{"startIndex":99}]}}]}])");
  const json table = {{"startIndex", 5}, {"table", {{"tableRows", {{{"tableCells", cells}}}}}}};
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1", {document_with({table})});
  // These two characters take six bytes in UTF-8 but two UTF-16 units, so the bold range is 8 to
  // 10.
  auto answer = f.call("docs_create_table", create_call(5, {{"\u4e2d\u6587", "b", "c"}}));
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(f.google.requests().back().body,
            R"({"requests":[{"insertText":{"location":{"index":31},"text":"c"}},)"
            R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":32,"startIndex":31},"textStyle":{"bold":true}}},)"
            R"({"insertText":{"location":{"index":1},"text":"b"}},)"
            R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":2,"startIndex":1},"textStyle":{"bold":true}}},)"
            "{\"insertText\":{\"location\":{\"index\":8},\"text\":\"\u4e2d\u6587\"}},"
            R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":10,"startIndex":8},"textStyle":{"bold":true}}}]})");
}

// Each step's failure ends the call with its own text; the inserted table stays and nothing is sent
// again.
TEST(CreateTable, FailuresOfEachStep) {
  // Each block has its own fixture, so exactly one step fails in each.
  const json data = {{"x"}};
  {
    GoogleFixture f;
    f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(400, "Invalid requests[0].insertTable"));
    auto answer = f.call("docs_create_table", create_call(1, data));
    EXPECT_EQ(answer.message, "Failed to insert table") << answer;
    // A failed insertion stops before the re-fetch, so only one request is logged.
    EXPECT_EQ(f.google.requests().size(), 1u);
  }
  {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    f.google.on("GET", fake::document_path("d1"), fake::docs_error(500, "Internal error"));
    auto answer = f.call("docs_create_table", create_call(1, data));
    EXPECT_EQ(answer.message, "Failed to re-fetch document after table creation") << answer;
  }
  {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    // With tabs but no body, the call fails after the insertion and re-fetch, and no fill is sent.
    fake::serve_document(f.google, "d1", {R"({"documentId":"d1","tabs":[]})"});
    auto answer = f.call("docs_create_table", create_call(1, data));
    EXPECT_EQ(answer.message, "No body content found") << answer;
    EXPECT_EQ(f.google.requests().size(), 2u);
  }
  {
    GoogleFixture f;
    // The first batch update succeeds and the second gets 400, so only the fill fails, after three
    // requests.
    f.google.enqueue("POST", fake::batch_update_path("d1"), Reply::json(200, R"({"replies":[{}]})"));
    f.google.enqueue("POST", fake::batch_update_path("d1"), fake::docs_error(400, "Invalid requests[0].insertText"));
    fake::serve_document(f.google, "d1", {document_with({kNewTable})});
    auto answer = f.call("docs_create_table", create_call(1, data));
    EXPECT_EQ(answer.message, "Failed to populate table with data") << answer;
    EXPECT_EQ(f.google.requests().size(), 3u);
  }
}

// Index sums on the document's own values that do not fit in 64 bits are refused, not wrapped.
TEST(CreateTable, IndicesPastTheLargestAreRefused) {
  // In the first case the cell has no content, so its text would go to INT64_MAX + 1. In the
  // second the paragraph starts at INT64_MAX - 1 and "ab" needs an end two later. Both are refused
  // with -32603 after the insertion and re-fetch, and no fill is sent.
  const struct {
    json value;
    const char* text;
  } cases[] = {
      {json::parse(R"({"startIndex":5,"table":{"tableRows":[{"tableCells":[{"startIndex":9223372036854775807,"content":[]}]}]}})"),
       "Index out of range: 9223372036854775807 + 1 does not fit in a signed 64-bit integer"},
      {table_element(5, {{INT64_MAX - 1}}),
       "Index out of range: 9223372036854775806 + 2 does not fit in a signed 64-bit integer"},
  };
  for (const auto& [table, message] : cases) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    fake::serve_document(f.google, "d1", {document_with({table})});
    auto answer = f.call("docs_create_table", create_call(1, {{"ab"}}));
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, message);
    EXPECT_EQ(f.google.requests().size(), 2u);
  }
}

TEST(CreateTable, IdsCannotChangeTheRequestPath) {
  GoogleFixture f;
  suitebridge::testing::expect_segment_refusals(f, [](const std::string& id) {
    // With nullptr data the rest of the call stays fixed, so only the id differs.
    json arguments = create_call(1, nullptr);
    arguments["document_id"] = id;
    return std::vector<suitebridge::testing::ToolCall>{{"docs_create_table", arguments}};
  });
}

}  // namespace
}  // namespace suitebridge::docs
