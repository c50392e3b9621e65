// Cell values: the range in the path, the text table, reading with its "not found" answer, writing,
// clearing and appending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sheets/values.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/errors.hpp"
#include "vexa/fake/google/sheets.hpp"

namespace suitebridge::sheets {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::sheets;

TEST(EncodeRange, OnlyAsciiLettersAndDigitsStay) {
  // Every byte except ASCII letters and digits is written as %XX in upper-case hex, even '-', '.',
  // '_' and '~'. A non-ASCII character goes as its UTF-8 bytes, so é becomes %C3%A9. ".." becomes
  // %2E%2E, and an empty range stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"Sheet1!A1:B2", "Sheet1%21A1%3AB2"},
      {"My Sheet!A:A", "My%20Sheet%21A%3AA"},
      {"Donn\u00e9es", "Donn%C3%A9es"},
      {"'a-b'.c_d~e%/?#", "%27a%2Db%27%2Ec%5Fd%7Ee%25%2F%3F%23"},
      {"..", "%2E%2E"},
      {"", ""},
  };
  for (const auto& [range, encoded] : cases) EXPECT_EQ(encode_range(range), encoded) << range;
}

TEST(FormatValuesTable, ColumnsAtLeastThreeBytesWideFilledInCharacters) {
  struct Case {
    const char* name;
    json values;
    std::string expected;
  };
  // Each column is as wide as its longest cell in bytes, with a minimum of 3. Each cell is padded
  // with spaces to that width counted in characters, and the rule row has width + 2 dashes. In the
  // first case "Alexandra" (9 bytes) sets the first width and "Age" fits the minimum of 3, so
  // every line is 2 + 9 + 3 + 3 + 2 = 19 characters long. "Données" is 8 bytes but 7 characters,
  // so it gets one space of fill, and é gets seven.
  const std::vector<Case> cases = {
      {"the worked example: four table lines of 19 characters",
       json::parse(R"([["Name","Age"],["Bob","42"],["Alexandra"]])"),
       "Range: R\n\n"
       "| Name      | Age |\n"
       "|-----------|-----|\n"
       "| Bob       | 42  |\n"
       "| Alexandra |     |"},
      {"one cell of one character", json::parse(R"([["a"]])"), "Range: R\n\n| a   |\n|-----|"},
      {"widths in bytes, filling in characters", json::parse("[[\"Donn\u00e9es\",\"x\"],[\"\u00e9\",\"yy\"]]"),
       "Range: R\n\n"
       "| Donn\u00e9es  | x   |\n"
       "|----------|-----|\n"
       "| \u00e9        | yy  |"},
      {"cells that are not texts", json::parse(R"([[null,42,true,[1,2],{"a":1},1.5,10.0]])"),
       "Range: R\n\n"
       "|     | 42  | true | [1,2] | {\"a\":1} | 1.5 | 10.0 |\n"
       "|-----|-----|------|-------|---------|-----|------|"},
      {"short rows and a row that is no list", json::parse(R"([["a","b","c"],"x",["d"]])"),
       "Range: R\n\n"
       "| a   | b   | c   |\n"
       "|-----|-----|-----|\n"
       "|     |     |     |\n"
       "| d   |     |     |"},
      {"no rows", json::array(), "Range: R\n\n(empty)"},
      {"rows without cells", json::parse("[[],[]]"), "Range: R\n\n(empty)"},
      {"rows that are no lists", json::parse("[1,2]"), "Range: R\n\n(empty)"},
      {"values that are no list", json("text"), "Range: R\n\n(empty)"},
  };
  // Every case uses the range text "R", so only the table part differs.
  for (const Case& c : cases) EXPECT_EQ(format_values_table(c.values, "R"), c.expected) << c.name;
}

TEST(SheetsReadValues, ReadsTheRangeAsJsonAndAsATable) {
  GoogleFixture f;
  fake::serve_values(f.google, "s1", "Sheet1!A1:B3",
                     R"({"range":"Sheet1!A1:B3","majorDimension":"ROWS","values":[["Name","Age"],["Bob",42],["Alexandra"]]})");
  auto answer = f.call("sheets_read_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet1!A1:B3"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "majorDimension": "ROWS",
  "range": "Sheet1!A1:B3",
  "summary": "Range: Sheet1!A1:B3\n\n| Name      | Age |\n|-----------|-----|\n| Bob       | 42  |\n| Alexandra |     |",
  "values": [
    [
      "Name",
      "Age"
    ],
    [
      "Bob",
      42
    ],
    [
      "Alexandra"
    ]
  ]
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // The range is in the path as encode_range writes it, with ! as %21 and : as %3A.
  EXPECT_EQ(f.google.requests()[0].target, "/v4/spreadsheets/s1/values/Sheet1%21A1%3AB3");
}

TEST(SheetsReadValues, RepliesWithoutValuesOrRange) {
  GoogleFixture f;
  fake::serve_values(f.google, "s1", "Sheet1", R"({"range":"Sheet1!A1:Z1000","majorDimension":"ROWS"})");
  fake::serve_values(f.google, "s1", "Sheet2", R"({"values":[["a"]]})");
  auto empty = f.call("sheets_read_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet1"}});
  // Without values, the result gets values [] and the summary reads "(empty)". The summary names
  // the reply's range when there is one.
  EXPECT_EQ(empty.json(), json::parse(R"j({"majorDimension":"ROWS","range":"Sheet1!A1:Z1000",
      "summary":"Range: Sheet1!A1:Z1000\n\n(empty)","values":[]})j"));
  auto unnamed = f.call("sheets_read_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet2"}});
  // Without a reply range, the summary uses the requested range, while range and majorDimension
  // come back null.
  EXPECT_EQ(unnamed.json(), json::parse(R"({"majorDimension":null,"range":null,
      "summary":"Range: Sheet2\n\n| a   |\n|-----|","values":[["a"]]})"));
}

// A range that cannot be read answers "(empty or not found)": decided on the HTTP status (404, or 400
// with Google's words for a bad range), never on digits or words elsewhere in the text.
TEST(SheetsReadValues, OnlyAMissingSpreadsheetOrABadRangeReadsAsNotFound) {
  struct Case {
    int status;
    const char* message;
    bool not_found;
  };
  // 404, and 400 with "Unable to parse range" or "exceeds grid limits", read as not found. The
  // same words under 503, "not found" under 500, and other words under 400 stay errors.
  const Case cases[] = {
      {404, "Requested entity was not found.", true},
      {400, "Unable to parse range: Sheet9!A1", true},
      {400, "Range ('Sheet1'!A1:Z99999999) exceeds grid limits. Max rows: 1000, max columns: 26", true},
      {400, "Invalid value at 'range'", false},
      {403, "The caller does not have permission", false},
      {429, "Quota exceeded for quota metric 'Read requests' and limit 'Read requests per minute per user' of "
            "service 'sheets.googleapis.com' for consumer 'project_number:400123'.", false},
      {500, "Internal error encountered: not found", false},
      {503, "Unable to parse range: the backend is unavailable", false},
  };
  for (const Case& c : cases) {
    GoogleFixture f;
    f.google.on("GET", fake::values_path("s1", "Sheet9!A1"), vexa::fake::google_error(c.status, c.message));
    auto answer = f.call("sheets_read_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet9!A1"}});
    SCOPED_TRACE(c.message);
    if (c.not_found) {
      ASSERT_TRUE(answer.ok) << answer;
      // The not-found answer is built locally: ROWS, the requested range, and no values.
      EXPECT_EQ(answer.text, R"json({
  "majorDimension": "ROWS",
  "range": "Sheet9!A1",
  "summary": "Range: Sheet9!A1\n\n(empty or not found)",
  "values": []
})json");
    } else {
      EXPECT_EQ(answer.code, -32603) << answer;
      EXPECT_EQ(answer.message, "Google API error (" + std::to_string(c.status) + "): " + c.message);
    }
    // Exactly one request in either outcome, so a refusal is not retried.
    EXPECT_EQ(f.google.requests().size(), 1u);
  }
}

TEST(SheetsModifyValues, WritesTheRowsAsEntered) {
  GoogleFixture f;
  fake::serve_update(f.google, "s1", "Sheet1!A1:B2");
  const json rows = json::parse(R"([["a",1],[true,null]])");
  auto answer = f.call("sheets_modify_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet1!A1:B2"}, {"values", rows}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "summary": "Updated Sheet1!A1:B2 -- 2 rows, 2 columns, 4 cells",
  "updatedCells": 4,
  "updatedColumns": 2,
  "updatedRange": "Sheet1!A1:B2",
  "updatedRows": 2
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  const auto sent = f.google.requests()[0];
  EXPECT_EQ(sent.method, "PUT");
  // A PUT with USER_ENTERED input, asking for the written values back.
  EXPECT_EQ(sent.target, "/v4/spreadsheets/s1/values/Sheet1%21A1%3AB2?valueInputOption=USER_ENTERED&"
                         "includeValuesInResponse=true");
  // The body repeats the range and sends the rows unchanged, null cells included.
  EXPECT_EQ(sent.body, R"({"majorDimension":"ROWS","range":"Sheet1!A1:B2","values":[["a",1],[true,null]]})");

  // An answer without the counts: zeros in the summary, nulls in the result.
  f.google.on("PUT", fake::values_path("s1", "A1"), Reply::json(200, R"({"updatedRows":1.0,"updatedCells":"4"})"));
  // updatedRows 1.0 is a float and updatedCells "4" is a text. The summary counts only integers,
  // so it shows zeros, while the result passes both through and gives null for the missing counts.
  auto bare = f.call("sheets_modify_values", {{"spreadsheet_id", "s1"}, {"range", "A1"}, {"values", {{1}}}});
  EXPECT_EQ(bare.json(), json::parse(R"({"summary":"Updated A1 -- 0 rows, 0 columns, 0 cells","updatedCells":"4",
      "updatedColumns":null,"updatedRange":null,"updatedRows":1.0})"));
}

TEST(SheetsModifyValues, NoRowsClearTheRange) {
  GoogleFixture f;
  fake::serve_clear(f.google, "s1", "Sheet1", "Sheet1!A1:Z1000");
  // An empty values array clears the range instead of writing to it: a POST to range:clear with an
  // empty object as the body.
  auto answer = f.call("sheets_modify_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet1"}, {"values", json::array()}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "action": "clear",
  "clearedRange": "Sheet1!A1:Z1000",
  "summary": "Cleared range Sheet1!A1:Z1000"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].method, "POST");
  EXPECT_EQ(f.google.requests()[0].target, "/v4/spreadsheets/s1/values/Sheet1:clear");
  EXPECT_EQ(f.google.requests()[0].body, "{}");

  // The summary uses the reply's clearedRange only when it is a text, and otherwise the requested
  // range. The result keeps whatever the reply held, 5 included.
  const std::pair<const char*, const char*> replies[] = {
      {"{}", R"({"action":"clear","clearedRange":"Sheet2","summary":"Cleared range Sheet2"})"},
      {R"({"clearedRange":5})", R"({"action":"clear","clearedRange":5,"summary":"Cleared range Sheet2"})"},
  };
  for (const auto& [reply, expected] : replies) {
    f.google.on("POST", fake::values_path("s1", "Sheet2") + ":clear", Reply::json(200, reply));
    auto cleared = f.call("sheets_modify_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet2"}, {"values", json::array()}});
    EXPECT_EQ(cleared.json(), json::parse(expected)) << reply;
  }
  // No write was sent for the cleared range.
  EXPECT_EQ(f.google.count("PUT", fake::values_path("s1", "Sheet2")), 0u);
}

TEST(SheetsAppendRows, AppendsRowsAfterTheTable) {
  GoogleFixture f;
  fake::serve_append(f.google, "s1", "Sheet1", "Sheet1!A5:C6");
  const json rows = json::parse(R"([[1,2,3],[4]])");
  auto answer = f.call("sheets_append_rows", {{"spreadsheet_id", "s1"}, {"range", "Sheet1"}, {"values", rows}});
  ASSERT_TRUE(answer.ok) << answer;
  // The counts, the range and spreadsheetId all come from the reply's updates member.
  EXPECT_EQ(answer.text, R"json({
  "spreadsheetId": "s1",
  "summary": "Appended 2 rows (4 cells) to Sheet1!A5:C6",
  "updatedCells": 4,
  "updatedColumns": 3,
  "updatedRange": "Sheet1!A5:C6",
  "updatedRows": 2
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // Rows are inserted after the table, with USER_ENTERED input.
  EXPECT_EQ(f.google.requests()[0].target,
            "/v4/spreadsheets/s1/values/Sheet1:append?valueInputOption=USER_ENTERED&insertDataOption=INSERT_ROWS");
  EXPECT_EQ(f.google.requests()[0].body, R"({"majorDimension":"ROWS","range":"Sheet1","values":[[1,2,3],[4]]})");

  // Without `updates`, nothing but the requested range is known; no rows are sent as no rows.
  fake::serve_append(f.google, "s1", "My Sheet", "", false);
  // This fake reply has no updates member, so only the requested range is known.
  auto bare = f.call("sheets_append_rows", {{"spreadsheet_id", "s1"}, {"range", "My Sheet"}, {"values", json::array()}});
  EXPECT_EQ(bare.json(), json::parse(R"({"spreadsheetId":null,"summary":"Appended 0 rows (0 cells) to My Sheet",
      "updatedCells":null,"updatedColumns":null,"updatedRange":null,"updatedRows":null})"));
  // Unlike sheets_modify_values, an empty values array is still appended and not cleared. The
  // space in the range is sent as %20.
  EXPECT_EQ(f.google.requests()[1].path, "/v4/spreadsheets/s1/values/My%20Sheet:append");
  EXPECT_EQ(f.google.requests()[1].body, R"({"majorDimension":"ROWS","range":"My Sheet","values":[]})");
}

// A range that decodes to a dot segment, or is empty, cannot name the values of a range: nothing is sent.
TEST(SheetsValues, RangesThatCannotBeASegmentAreRefused) {
  GoogleFixture f;
  suitebridge::testing::expect_segment_refusals(f, [](const std::string& range) {
    std::vector<suitebridge::testing::ToolCall> calls;
    for (const char* tool : {"sheets_read_values", "sheets_modify_values", "sheets_append_rows"}) {
      // values {{1}} is given so that sheets_modify_values takes its write path rather than clear.
      calls.emplace_back(tool, json{{"spreadsheet_id", "s1"}, {"range", range}, {"values", {{1}}}});
    }
    return calls;
  });
}

}  // namespace
}  // namespace suitebridge::sheets
