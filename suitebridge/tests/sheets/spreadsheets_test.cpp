// Spreadsheets and tabs: listing through Drive, creating, describing, adding a tab and batch operations
// on rows and columns; and the spreadsheet id as one path segment in every Sheets tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/errors.hpp"
#include "vexa/fake/google/sheets.hpp"

namespace suitebridge::sheets {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::sheets;

// The expected Drive query, percent-encoded: spreadsheet files only (q on mimeType), ten per page,
// the listed file fields plus nextPageToken, newest modifiedTime first, searched across all
// drives.
constexpr const char* kListQuery =
    "q=mimeType%3D%27application%2Fvnd.google-apps.spreadsheet%27&pageSize=10&"
    "fields=files%28id%2Cname%2CmodifiedTime%2CwebViewLink%29%2CnextPageToken&orderBy=modifiedTime+desc&"
    "supportsAllDrives=true&includeItemsFromAllDrives=true";

TEST(SheetsList, ListsOnePageNewestFirstThroughDrive) {
  GoogleFixture f;
  // Members are missing here on purpose: s2 has no name and a four-character date, and the third
  // entry has no id and a date containing the two-byte é.
  f.google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files":[
      {"id":"s1","name":"Budget","modifiedTime":"2024-05-01T10:00:00.000Z","webViewLink":"https://x/s1"},
      {"id":"s2","modifiedTime":"2024"},
      {"name":"Orphan","modifiedTime":"2024-05-\u00e91T10"}],
    "nextPageToken":"tok-2"})"));
  auto answer = f.call("sheets_list", json::object());
  ASSERT_TRUE(answer.ok) << answer;
  // The Drive reply is returned as it came, plus a summary. The date is cut to its first ten
  // characters, not bytes, so "2024-05-é1T10" gives "2024-05-é1" while "2024" stays whole. A
  // missing name reads Untitled, and a missing id leaves "ID: " empty.
  EXPECT_EQ(answer.text, R"json({
  "files": [
    {
      "id": "s1",
      "modifiedTime": "2024-05-01T10:00:00.000Z",
      "name": "Budget",
      "webViewLink": "https://x/s1"
    },
    {
      "id": "s2",
      "modifiedTime": "2024"
    },
    {
      "modifiedTime": "2024-05-é1T10",
      "name": "Orphan"
    }
  ],
  "nextPageToken": "tok-2",
  "summary": "Spreadsheets:\n1. Budget -- Modified: 2024-05-01\n   ID: s1\n2. Untitled -- Modified: 2024\n   ID: s2\n3. Orphan -- Modified: 2024-05-é1\n   ID: "
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // The query members go in a fixed order, so the whole query text can be compared.
  EXPECT_EQ(f.google.requests()[0].query, kListQuery);

  auto five = f.call("sheets_list", {{"max_results", 5}});
  ASSERT_TRUE(five.ok) << five;
  // max_results 5 replaces the default page size of 10, and the pair is checked at its place as
  // the second query pair.
  EXPECT_EQ(f.google.requests()[1].query_pairs()[1], (std::pair<std::string, std::string>{"pageSize", "5"}));
}

TEST(SheetsList, RepliesWithoutFiles) {
  // The summary lists entries only when files is an array. A missing files comes back as null, and
  // the reply's other members, such as a numeric nextPageToken, pass through whatever their type.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", R"({"files":null,"summary":"Spreadsheets:"})"},
      {R"({"files":[]})", R"({"files":[],"summary":"Spreadsheets:"})"},
      {R"({"files":{"id":"x"},"nextPageToken":7})", R"({"files":{"id":"x"},"nextPageToken":7,"summary":"Spreadsheets:"})"},
  };
  for (const auto& [reply, expected] : cases) {
    GoogleFixture f;
    f.google.on("GET", "/drive/v3/files", Reply::json(200, reply));
    auto answer = f.call("sheets_list", json::object());
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json::parse(expected)) << reply;
  }
}

TEST(SheetsCreate, CreatesWithTheTitleAndReportsTheReply) {
  GoogleFixture f;
  f.google.on("POST", "/v4/spreadsheets", Reply::json(200, R"({"spreadsheetId":"s9",
      "spreadsheetUrl":"https://docs.google.com/spreadsheets/d/s9/edit","properties":{"title":"Plan 'Q3'"}})"));
  // The title is put in single quotes without escaping, so the summary shows 'Plan 'Q3''.
  auto answer = f.call("sheets_create", {{"title", "Plan 'Q3'"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "spreadsheetId": "s9",
  "spreadsheetUrl": "https://docs.google.com/spreadsheets/d/s9/edit",
  "summary": "Created spreadsheet 'Plan 'Q3''\nID: s9\nURL: https://docs.google.com/spreadsheets/d/s9/edit",
  "title": "Plan 'Q3'"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // Only the title is sent, nested under properties.
  EXPECT_EQ(f.google.requests()[0].body, R"({"properties":{"title":"Plan 'Q3'"}})");

  // A reply without the address or the title still succeeds.
  f.google.on("POST", "/v4/spreadsheets", Reply::json(200, R"({"spreadsheetId":"s10"})"));
  // An empty title is accepted. A missing URL and title become null in the result and empty in the
  // summary.
  auto bare = f.call("sheets_create", {{"title", ""}});
  ASSERT_TRUE(bare.ok) << bare;
  EXPECT_EQ(bare.json(), json::parse(R"({"spreadsheetId":"s10","spreadsheetUrl":null,
      "summary":"Created spreadsheet ''\nID: s10\nURL: ","title":null})"));
}

TEST(SheetsGetInfo, DescribesTheSheetsWithTheirGridsAndRuleCounts) {
  GoogleFixture f;
  fake::serve_spreadsheet(f.google, "s1", vexa::fake::sheets::kBudget);
  auto answer = f.call("sheets_get_info", {{"spreadsheet_id", "s1"}});
  ASSERT_TRUE(answer.ok) << answer;
  // conditionalFormatCount is the length of each sheet's conditionalFormats, and the summary gives
  // rowCount x columnCount for each sheet.
  EXPECT_EQ(answer.text, R"json({
  "locale": "en_US",
  "sheets": [
    {
      "columnCount": 26,
      "conditionalFormatCount": 2,
      "rowCount": 1000,
      "sheetId": 0,
      "title": "Data"
    },
    {
      "columnCount": 10,
      "conditionalFormatCount": 0,
      "rowCount": 100,
      "sheetId": 1234567,
      "title": "Summary"
    }
  ],
  "spreadsheetId": "s1",
  "summary": "Spreadsheet: Budget\nSheets: Data (1000x26), Summary (100x10)",
  "title": "Budget"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // The fields parameter limits the reply to the members this tool reads.
  EXPECT_EQ(f.google.requests()[0].query_pairs(),
            (std::vector<std::pair<std::string, std::string>>{
                {"fields", "spreadsheetId,properties(title,locale),sheets(properties(title,sheetId,gridProperties("
                           "rowCount,columnCount)),conditionalFormats)"}}));
}

TEST(SheetsGetInfo, RepliesWithoutTheUsualMembers) {
  // An empty reply gives sheets [] and the title Untitled. In the second reply, title 5 is kept in
  // the result, but the summary still reads Untitled. rowCount 2.0 and absent counts show as 0 in
  // the summary while -3 is shown as it is. A missing sheet title reads "?", conditionalFormats {}
  // counts as 0, and the non-object "odd" gives a sheet of nulls.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", R"({"locale":null,"sheets":[],"spreadsheetId":null,"summary":"Spreadsheet: Untitled\nSheets: ","title":null})"},
      {R"({"properties":{"title":5},"sheets":[{"properties":{"title":"Raw"}},{"properties":{"gridProperties":
          {"rowCount":2.0,"columnCount":-3}},"conditionalFormats":{}},"odd"]})",
       R"j({"locale":null,"sheets":[
           {"columnCount":null,"conditionalFormatCount":0,"rowCount":null,"sheetId":null,"title":"Raw"},
           {"columnCount":-3,"conditionalFormatCount":0,"rowCount":2.0,"sheetId":null,"title":null},
           {"columnCount":null,"conditionalFormatCount":0,"rowCount":null,"sheetId":null,"title":null}],
           "spreadsheetId":null,"summary":"Spreadsheet: Untitled\nSheets: Raw (0x0), ? (0x-3), ? (0x0)","title":5})j"},
  };
  for (const auto& [reply, expected] : cases) {
    GoogleFixture f;
    fake::serve_spreadsheet(f.google, "s1", reply);
    auto answer = f.call("sheets_get_info", {{"spreadsheet_id", "s1"}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json::parse(expected)) << reply;
  }
}

TEST(SheetsCreateTab, AddsOneSheetAndReportsItsId) {
  GoogleFixture f;
  // The tab is reported with the reply's title and id rather than the requested "Q4", and a
  // negative id such as -7 is kept.
  fake::serve_batch_update(f.google, "s1", R"j([{"addSheet":{"properties":{"sheetId":-7,"title":"Q4 (new)"}}}])j");
  auto answer = f.call("sheets_create_tab", {{"spreadsheet_id", "s1"}, {"title", "Q4"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "sheetId": -7,
  "spreadsheetId": "s1",
  "summary": "Created tab 'Q4 (new)' in spreadsheet s1\nSheet ID: -7",
  "title": "Q4 (new)"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].path, "/v4/spreadsheets/s1:batchUpdate");
  // Only the title is sent; the id comes from the reply.
  EXPECT_EQ(f.google.requests()[0].body, R"({"requests":[{"addSheet":{"properties":{"title":"Q4"}}}]})");
}

TEST(SheetsCreateTab, RepliesWithoutTheNewSheet) {
  // No replies, a non-integer id of 1.5, an addSheet that is not an object, and a replies value
  // that is not an array each give "?" as the id, the requested title in the summary, and a null
  // title in the result.
  const char* replies[] = {"[]", R"([{"addSheet":{"properties":{"sheetId":1.5}}}])", R"([{"addSheet":"x"}])", "{}"};
  for (const char* reply : replies) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "s1", reply);
    auto answer = f.call("sheets_create_tab", {{"spreadsheet_id", "s1"}, {"title", "Q4"}});
    ASSERT_TRUE(answer.ok) << answer;
    const json result = answer.json();
    EXPECT_EQ(result["summary"], "Created tab 'Q4' in spreadsheet s1\nSheet ID: ?") << reply;
    EXPECT_EQ(result["title"], nullptr);
  }
}

TEST(SheetsResizeDimensions, SendsTheOperationsUnchanged) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "s1");
  const json operations = json::parse(R"([
      {"updateSheetProperties":{"properties":{"sheetId":3,"gridProperties":{"frozenRowCount":1}},
                                "fields":"gridProperties.frozenRowCount"}},
      {"deleteDimension":{"range":{"sheetId":3,"dimension":"ROWS","startIndex":4,"endIndex":6}}}])");
  // sheet_id 99 is not used in the body. The operations go as the requests array unchanged, with
  // their own sheet ids.
  auto answer = f.call("sheets_resize_dimensions", {{"spreadsheet_id", "s1"}, {"sheet_id", 99}, {"operations", operations}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "replies": [
    {},
    {}
  ],
  "spreadsheetId": "s1"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(json::parse(f.google.requests()[0].body), (json{{"requests", operations}}));

  // An empty operations array is still sent, as a batchUpdate with no requests.
  auto none = f.call("sheets_resize_dimensions", {{"spreadsheet_id", "s1"}, {"sheet_id", 0}, {"operations", json::array()}});
  ASSERT_TRUE(none.ok) << none;
  EXPECT_EQ(f.google.requests()[1].body, R"({"requests":[]})");

  // A reply without replies gives an empty replies array in the answer.
  f.google.on("POST", "/v4/spreadsheets/s1:batchUpdate", Reply::json(200, "{}"));
  auto empty = f.call("sheets_resize_dimensions", {{"spreadsheet_id", "s1"}, {"sheet_id", 0}, {"operations", json::array()}});
  EXPECT_EQ(empty.json(), json::parse(R"({"replies":[],"spreadsheetId":"s1"})"));
}

// Sheets refusals are the call's -32603 error with Google's text; nothing turns them into a result.
TEST(SheetsSpreadsheets, RefusalsAnswerWithGooglesText) {
  GoogleFixture f;
  f.google.on("GET", "/v4/spreadsheets/gone", vexa::fake::google_error(404, "Requested entity was not found."));
  // The 404 text comes through in the error message, with no result data attached.
  auto answer = f.call("sheets_get_info", {{"spreadsheet_id", "gone"}});
  EXPECT_EQ(answer.code, -32603) << answer;
  EXPECT_EQ(answer.message, "Google API error (404): Requested entity was not found.");
  EXPECT_FALSE(answer.has_data);
}

// Every Sheets tool puts the spreadsheet id into its path as one encoded segment, and sends nothing for
// an id that cannot be one.
TEST(SheetsSpreadsheets, IdsAreOneSegmentAndDotSegmentsAreRefused) {
  // bold at the top level would be refused before sending, so the calls wrap it in textFormat to
  // reach the request.
  const json format = {{"bold", true}};
  // The calls cover every Sheets tool. sheets_modify_values and sheets_conditional_formatting
  // appear twice each, because empty values clear and delete batches, and each variant builds its
  // path on its own.
  const auto calls = [&](const std::string& id) {
    return std::vector<suitebridge::testing::ToolCall>{
        {"sheets_get_info", {{"spreadsheet_id", id}}},
        {"sheets_create_tab", {{"spreadsheet_id", id}, {"title", "T"}}},
        {"sheets_resize_dimensions", {{"spreadsheet_id", id}, {"sheet_id", 0}, {"operations", json::array()}}},
        {"sheets_read_values", {{"spreadsheet_id", id}, {"range", "A1"}}},
        {"sheets_modify_values", {{"spreadsheet_id", id}, {"range", "A1"}, {"values", {{1}}}}},
        {"sheets_modify_values", {{"spreadsheet_id", id}, {"range", "A1"}, {"values", json::array()}}},
        {"sheets_append_rows", {{"spreadsheet_id", id}, {"range", "A1"}, {"values", {{1}}}}},
        {"sheets_format_range", {{"spreadsheet_id", id}, {"sheet_id", 0}, {"start_row", 0}, {"end_row", 1},
                                 {"start_col", 0}, {"end_col", 1}, {"format", {{"textFormat", format}}}}},
        {"sheets_conditional_formatting", {{"spreadsheet_id", id}, {"sheet_id", 0}, {"action", "list"}}},
        {"sheets_conditional_formatting", {{"spreadsheet_id", id}, {"sheet_id", 0}, {"action", "delete"}, {"rule_index", 0}}},
        {"sheets_manage_comments", {{"spreadsheet_id", id}, {"action", "list"}}},
    };
  };
  GoogleFixture f;
  // Every request gets "{}", so only the path each call builds is under test.
  f.google.set_fallback([](const vexa::fake::RecordedRequest&) { return Reply::json(200, "{}"); });
  // The paths follow the order of the calls. '/', '?' and '#' are percent-encoded so the id stays
  // one segment, the empty-values write goes to :clear, and comments go through Drive.
  const std::vector<std::string> paths = {
      "/v4/spreadsheets/a%2Fb%3Fc%23d",
      "/v4/spreadsheets/a%2Fb%3Fc%23d:batchUpdate",
      "/v4/spreadsheets/a%2Fb%3Fc%23d:batchUpdate",
      "/v4/spreadsheets/a%2Fb%3Fc%23d/values/A1",
      "/v4/spreadsheets/a%2Fb%3Fc%23d/values/A1",
      "/v4/spreadsheets/a%2Fb%3Fc%23d/values/A1:clear",
      "/v4/spreadsheets/a%2Fb%3Fc%23d/values/A1:append",
      "/v4/spreadsheets/a%2Fb%3Fc%23d:batchUpdate",
      "/v4/spreadsheets/a%2Fb%3Fc%23d",
      "/v4/spreadsheets/a%2Fb%3Fc%23d:batchUpdate",
      "/drive/v3/files/a%2Fb%3Fc%23d/comments",
  };
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_request_paths(f, calls("a/b?c#d"), paths));
  suitebridge::testing::expect_segment_refusals(f, calls);
}

}  // namespace
}  // namespace suitebridge::sheets
