// Every Sheets tool through the real program over pipes, against the fake Google.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/comments.hpp"
#include "vexa/fake/google/errors.hpp"
#include "vexa/fake/google/sheets.hpp"

namespace suitebridge::sheets {
namespace {

using nlohmann::json;
using vexa::fake::Reply;
namespace fake = vexa::fake::sheets;

TEST(SheetsServed, EveryToolAnswersThroughTheRealProgram) {
  // The program runs behind ServedSuitebridge and talks over pipes. Each fake route below serves
  // one request that the call list is expected to make.
  vexa::fake::FakeGoogle google;
  google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files":[{"id":"s1","name":"Budget"}]})"));
  google.on("POST", "/v4/spreadsheets", Reply::json(200, R"({"spreadsheetId":"s2","spreadsheetUrl":"https://x/s2"})"));
  fake::serve_spreadsheet(google, "s1", fake::kBudget);
  fake::serve_batch_update(google, "s1");
  fake::serve_values(google, "s1", "Sheet1!A1:B2", R"({"range":"Sheet1!A1:B2","values":[["a","b"]]})");
  // A 400 carrying the bad-range words, so the second read of the list answers "(empty or not
  // found)" instead of failing.
  google.on("GET", fake::values_path("s1", "Gone!A1"), vexa::fake::google_error(400, "Unable to parse range: Gone!A1"));
  fake::serve_update(google, "s1", "Sheet1!A1:B2");
  fake::serve_append(google, "s1", "Sheet1", "Sheet1!A3:B3");
  vexa::fake::comments::serve_comments(google, "s1", R"([{"id":"c1","content":"Hi","resolved":false}])");
  suitebridge::testing::ServedSuitebridge served(google);

  // Each entry names a tool, its arguments, the result member to check and that member's expected
  // value. The summaries follow the fake replies: the Drive file has no modifiedTime, so its date
  // is empty, and the default batchUpdate reply has no addSheet, so the new tab's id reads "?".
  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"sheets_list", json::object(), "summary", "Spreadsheets:\n1. Budget -- Modified: \n   ID: s1"},
      {"sheets_create", {{"title", "T"}}, "spreadsheetId", "s2"},
      {"sheets_get_info", {{"spreadsheet_id", "s1"}}, "summary", "Spreadsheet: Budget\nSheets: Data (1000x26), Summary (100x10)"},
      {"sheets_create_tab", {{"spreadsheet_id", "s1"}, {"title", "T"}}, "summary",
       "Created tab 'T' in spreadsheet s1\nSheet ID: ?"},
      {"sheets_resize_dimensions", {{"spreadsheet_id", "s1"}, {"sheet_id", 0}, {"operations", {json::object()}}}, nullptr,
       json::parse(R"({"replies":[{}],"spreadsheetId":"s1"})")},
      {"sheets_read_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet1!A1:B2"}}, "summary",
       "Range: Sheet1!A1:B2\n\n| a   | b   |\n|-----|-----|"},
      {"sheets_read_values", {{"spreadsheet_id", "s1"}, {"range", "Gone!A1"}}, "summary", "Range: Gone!A1\n\n(empty or not found)"},
      {"sheets_modify_values", {{"spreadsheet_id", "s1"}, {"range", "Sheet1!A1:B2"}, {"values", {{1, 2}}}}, "summary",
       "Updated Sheet1!A1:B2 -- 1 rows, 2 columns, 2 cells"},
      {"sheets_append_rows", {{"spreadsheet_id", "s1"}, {"range", "Sheet1"}, {"values", {{1, 2}}}}, "summary",
       "Appended 1 rows (2 cells) to Sheet1!A3:B3"},
      {"sheets_format_range", {{"spreadsheet_id", "s1"}, {"sheet_id", 0}, {"start_row", 0}, {"end_row", 1},
                               {"start_col", 0}, {"end_col", 1}, {"format", {{"backgroundColor", "#ffffff"}}}},
       "updatedRange", "sheetId=0, rows 0:1, cols 0:1"},
      {"sheets_conditional_formatting", {{"spreadsheet_id", "s1"}, {"sheet_id", 1234567}, {"action", "list"}}, "rules",
       json::array()},
      {"sheets_manage_comments", {{"spreadsheet_id", "s1"}, {"action", "resolve"}, {"comment_id", "c1"}}, "action",
       "resolve"},
  };
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));
  const std::size_t sent = google.requests().size();
  // Twelve calls, each sending one request. This count is the baseline for the two refusals below.
  EXPECT_EQ(sent, 12u);

  // ".." as a comment id cannot stand as one path segment, so it is refused with error code
  // -32603.
  auto refused = served.call("sheets_manage_comments", {{"spreadsheet_id", "s1"}, {"action", "delete"}, {"comment_id", ".."}});
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, R"(invalid URL path segment "..")");
  // An empty format would be masked as the whole userEnteredFormat, so it is refused.
  auto empty = served.call("sheets_format_range", {{"spreadsheet_id", "s1"}, {"sheet_id", 0}, {"start_row", 0},
                                                   {"end_row", 1}, {"start_col", 0}, {"end_col", 1},
                                                   {"format", json::object()}});
  EXPECT_EQ(empty.code, -32603) << empty;
  // Both refusals left the count at twelve, so neither of them sent anything.
  EXPECT_EQ(google.requests().size(), sent);
}

}  // namespace
}  // namespace suitebridge::sheets
