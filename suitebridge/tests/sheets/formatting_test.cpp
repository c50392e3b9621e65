// Cell formats with colour texts, the field mask, and conditional formatting rules.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sheets/formatting.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/sheets.hpp"
#include "vexa/json_text.hpp"

namespace suitebridge::sheets {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::sheets;

constexpr const char* kRed = R"({"blue":0.0,"green":0.0,"red":1.0})";

// Each channel is its hex pair divided by 255, in either letter case: "#80ff00" gives red 128/255
// = 0.5019607843137255, and "#0A0b0C" gives 10/255, 11/255 and 12/255. Surrounding white space is
// dropped, including the non-ASCII spaces U+00A0 and U+2003, and so is one leading '#'. Three or
// seven digits, a second '#', a non-hex letter, a bare '#' and an empty text each give no colour.
TEST(HexToColor, ReadsSixHexDigitsAfterAtMostOneHash) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"#FF0000", kRed},
      {"  ff0000\t", kRed},
      {"\u00a0#ff0000\u2003", kRed},
      {"#80ff00", R"({"blue":0.0,"green":1.0,"red":0.5019607843137255})"},
      {"#0A0b0C", R"({"blue":0.047058823529411764,"green":0.043137254901960784,"red":0.0392156862745098})"},
      {"#f00", std::nullopt},
      {"#FF00000", std::nullopt},
      {"##FF0000", std::nullopt},
      {"#GG0000", std::nullopt},
      {"#ff00g0", std::nullopt},
      {"#ff\u00e900", std::nullopt},  // six bytes, one character not ASCII
      {"#", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto color = hex_to_color(text);
    // Presence is asserted first, so *expected is only read in a case that expects a colour; the
    // input text is streamed so a failing case names itself.
    ASSERT_EQ(color.has_value(), expected.has_value()) << text;
    if (color) {
      // The colour is compared as dumped JSON text, which fixes both the member order (blue,
      // green, red) and the exact floating-point digits.
      EXPECT_EQ(vexa::json::dump(*color), *expected) << text;
    }
  }
}

// The mask puts each top-level member of the format under userEnteredFormat, sorted and joined by
// commas. It never goes deeper, so textFormat.bold is covered by userEnteredFormat.textFormat.
TEST(FormatFieldMask, TopLevelNamesInSortedOrder) {
  EXPECT_EQ(format_field_mask(json::parse(R"({"textFormat":{"bold":true},"backgroundColor":"#fff"})")),
            "userEnteredFormat.backgroundColor,userEnteredFormat.textFormat");
  EXPECT_EQ(format_field_mask(json::parse(R"({"numberFormat":{"type":"DATE"}})")), "userEnteredFormat.numberFormat");
  // An empty object and every value that is not an object give no mask, including an array that
  // holds an object. AFormatThatSetsNothingIsRefused below refuses exactly these six inputs.
  for (const char* nothing : {"{}", "null", "\"bold\"", "5", "[]", R"([{"bold":true}])"}) {
    EXPECT_EQ(format_field_mask(json::parse(nothing)), std::nullopt) << nothing;
  }
}

// Builds the sheets_format_range arguments for spreadsheet s1. rows and cols each hold the start
// and then the end, so the defaults describe rows 1 to 10 and columns 0 to 4 of sheet 7.
json format_range_args(json format, std::int64_t sheet = 7, std::array<std::int64_t, 2> rows = {1, 10},
                       std::array<std::int64_t, 2> cols = {0, 4}) {
  return {{"spreadsheet_id", "s1"}, {"sheet_id", sheet}, {"start_row", rows[0]}, {"end_row", rows[1]},
          {"start_col", cols[0]}, {"end_col", cols[1]}, {"format", std::move(format)}};
}

TEST(SheetsFormatRange, ConvertsColourTextsAndMasksTheMembersSet) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "s1");
  const json format = json::parse(R"({"backgroundColor":"#FF0000","horizontalAlignment":"CENTER",
      "textFormat":{"foregroundColor":"#00ff00","bold":true,"fontSize":10},"borders":{"top":{"style":"SOLID"}}})");
  // The format mixes two colour texts, at the top and inside textFormat, with members that are not
  // colours, so that one call shows both conversion and pass-through.
  auto answer = f.call("sheets_format_range", format_range_args(format));
  ASSERT_TRUE(answer.ok) << answer;
  // updatedRange is written from the given sheet and indices, in the form "sheetId=7, rows 1:10,
  // cols 0:4", and the replies come from the fake batchUpdate reply.
  EXPECT_EQ(answer.text, R"json({
  "replies": [
    {}
  ],
  "spreadsheetId": "s1",
  "updatedRange": "sheetId=7, rows 1:10, cols 0:4"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].path, "/v4/spreadsheets/s1:batchUpdate");
  // The whole format goes into one repeatCell request. Both colour texts become blue/green/red
  // objects, while borders, alignment and the other textFormat members go as given. The fields
  // mask lists the four top-level names in sorted order. The range renames start/end row and col
  // to the Sheets index names.
  EXPECT_EQ(f.google.requests()[0].body,
            R"({"requests":[{"repeatCell":{"cell":{"userEnteredFormat":{)"
            R"("backgroundColor":{"blue":0.0,"green":0.0,"red":1.0},"borders":{"top":{"style":"SOLID"}},)"
            R"("horizontalAlignment":"CENTER","textFormat":{"bold":true,"fontSize":10,)"
            R"("foregroundColor":{"blue":0.0,"green":1.0,"red":0.0}}}},)"
            R"("fields":"userEnteredFormat.backgroundColor,userEnteredFormat.borders,)"
            R"(userEnteredFormat.horizontalAlignment,userEnteredFormat.textFormat",)"
            R"("range":{"endColumnIndex":4,"endRowIndex":10,"sheetId":7,"startColumnIndex":0,"startRowIndex":1}}}]})");
}

// Colour texts are converted where a cell format takes a colour; what cannot be read, and every other
// member, goes as it is.
TEST(SheetsFormatRange, ColourTextsAreConvertedWhereAColourBelongs) {
  // Each pair is a format given and the userEnteredFormat sent. A colour text is trimmed before it
  // is read, and a colour already given as an object passes unchanged. A colour-like text in a
  // member that takes no colour, such as fontFamily, stays a text.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"backgroundColor":" ff0000 "})", R"({"backgroundColor":{"blue":0.0,"green":0.0,"red":1.0}})"},
      {R"({"backgroundColor":{"red":0.5}})", R"({"backgroundColor":{"red":0.5}})"},
      {R"({"textFormat":{"fontFamily":"#ffffff","foregroundColor":"#0000FF"}})",
       R"({"textFormat":{"fontFamily":"#ffffff","foregroundColor":{"blue":1.0,"green":0.0,"red":0.0}}})"},
      {R"({"textFormat":{"foregroundColor":"#80FF00"}})",
       R"({"textFormat":{"foregroundColor":{"blue":0.0,"green":1.0,"red":0.5019607843137255}}})"},
  };
  GoogleFixture f;
  fake::serve_batch_update(f.google, "s1");
  for (const auto& [format, sent] : cases) {
    auto answer = f.call("sheets_format_range", format_range_args(json::parse(format)));
    ASSERT_TRUE(answer.ok) << answer;
    // The fixture keeps every request of the test, so each case reads the body of the latest one.
    const json body = json::parse(f.google.requests().back().body);
    EXPECT_EQ(vexa::json::dump(body["requests"][0]["repeatCell"]["cell"]["userEnteredFormat"]), sent) << format;
  }
  // A colour text that cannot be read goes as it is, and Google refuses it.
  f.google.expect_contract_refusal("(type.googleapis.com/Color), \"#f00\"");
  // "#f00" has only three digits, so no colour can be read and the text is sent unchanged. The
  // refusal comes back from the fake with its status and message in the call's error.
  auto refused = f.call("sheets_format_range", format_range_args({{"backgroundColor", "#f00"}}));
  EXPECT_EQ(refused.message, "Google API error (400): Invalid value at "
                             "'requests[0].repeat_cell.cell.user_entered_format.background_color' "
                             "(type.googleapis.com/Color), \"#f00\"");
  const json body = json::parse(f.google.requests().back().body);
  // The body confirms that the unreadable text reached Google as it was given.
  EXPECT_EQ(body["requests"][0]["repeatCell"]["cell"]["userEnteredFormat"], (json{{"backgroundColor", "#f00"}}));
}

// A member a cell format (or its text format) does not have is refused before anything is sent: a text
// setting written at the top of the format names the place it belongs, any other name the members there.
TEST(SheetsFormatRange, MembersACellFormatDoesNotHaveAreRefused) {
  // A text setting written at the top level gets a hint that names its place in textFormat: bold,
  // italic and fontSize keep their names, while color and foregroundColor both map to
  // textFormat.foregroundColor. The same hint applies to color inside textFormat. Any other
  // unknown name gets the sorted list of members that the cell format, or the text format, has.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"bold":true})", "format member 'bold' is not part of a cell format: write it as textFormat.bold"},
      {R"({"backgroundColor":"#ffffff","color":"#ff0000"})",
       "format member 'color' is not part of a cell format: write it as textFormat.foregroundColor"},
      {R"({"foregroundColor":"#ff0000"})",
       "format member 'foregroundColor' is not part of a cell format: write it as textFormat.foregroundColor"},
      {R"({"italic":true,"textFormat":{"bold":true}})",
       "format member 'italic' is not part of a cell format: write it as textFormat.italic"},
      {R"({"fontSize":12})", "format member 'fontSize' is not part of a cell format: write it as textFormat.fontSize"},
      {R"({"textFormat":{"color":"#000000"}})",
       "format member 'textFormat.color' is not part of a text format: write it as textFormat.foregroundColor"},
      {R"({"borderColor":"#ffffff"})",
       "format member 'borderColor' is not part of a cell format, which has: backgroundColor, backgroundColorStyle, "
       "borders, horizontalAlignment, hyperlinkDisplayType, numberFormat, padding, textDirection, textFormat, "
       "textRotation, verticalAlignment, wrapStrategy"},
      {R"({"textFormat":{"size":10}})",
       "format member 'textFormat.size' is not part of a text format, which has: bold, fontFamily, fontSize, "
       "foregroundColor, foregroundColorStyle, italic, link, strikethrough, underline"},
  };
  GoogleFixture f;
  fake::serve_batch_update(f.google, "s1");
  for (const auto& [format, message] : cases) {
    auto refused = f.call("sheets_format_range", format_range_args(json::parse(format)));
    // Every refusal carries error code -32603 and the exact message. The format is streamed so a
    // failing case names itself.
    EXPECT_EQ(refused.code, -32603) << format << ": " << refused;
    EXPECT_EQ(refused.message, message) << format;
  }
  // This is checked once after all eight cases: none of the refusals sent a request.
  EXPECT_TRUE(f.google.requests().empty());
}

// A format that sets nothing would be sent with the mask "userEnteredFormat" and clear every format of
// the range: it is refused, with nothing sent.
TEST(SheetsFormatRange, AFormatThatSetsNothingIsRefused) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "s1");
  // These are the same six inputs for which format_field_mask gives no mask.
  for (const char* format : {"{}", "null", "\"bold\"", "5", "[]", R"([{"bold":true}])"}) {
    auto refused = f.call("sheets_format_range", format_range_args(json::parse(format)));
    EXPECT_EQ(refused.code, -32603) << format << ": " << refused;
    EXPECT_EQ(refused.message,
              "format must be an object with at least one format member (such as backgroundColor or textFormat): an "
              "empty or non-object format would clear every format of the range");
  }
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(SheetsFormatRange, IndicesGoAsGivenAndAReplyWithoutRepliesGivesNone) {
  GoogleFixture f;
  // This reply has no replies member, so the answer below carries an empty replies array.
  f.google.on("POST", "/v4/spreadsheets/s1:batchUpdate", Reply::json(200, "{}"));
  // Sheet 0, rows {5, 2} and cols {0, -1} are not checked. An end before its start and a negative
  // end reach both updatedRange and the request exactly as given.
  auto answer = f.call("sheets_format_range", format_range_args({{"wrapStrategy", "WRAP"}}, 0, {5, 2}, {0, -1}));
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json(), json::parse(R"({"replies":[],"spreadsheetId":"s1","updatedRange":"sheetId=0, rows 5:2, cols 0:-1"})"));
  EXPECT_EQ(json::parse(f.google.requests()[0].body)["requests"][0]["repeatCell"]["range"],
            json::parse(R"({"endColumnIndex":-1,"endRowIndex":2,"sheetId":0,"startColumnIndex":0,"startRowIndex":5})"));
}

// One boolean rule, copied unchanged into add and update requests. Its ranges name sheet 7, the
// same sheet that conditional() sets.
const json kRule = json::parse(R"({"ranges":[{"sheetId":7}],"booleanRule":{"condition":{"type":"NOT_BLANK"},
    "format":{"textFormat":{"bold":true}}}})");

// Builds the sheets_conditional_formatting arguments for sheet 7 of s1. rule and rule_index are
// set only when they are passed, so the checks for missing members can be reached.
json conditional(const char* action, std::optional<json> rule = std::nullopt, std::optional<std::int64_t> index = std::nullopt) {
  json args = {{"spreadsheet_id", "s1"}, {"sheet_id", 7}, {"action", action}};
  if (rule) args["rule"] = *rule;
  if (index) args["rule_index"] = *index;
  return args;
}

TEST(SheetsConditionalFormatting, AddsUpdatesAndDeletesRulesInOneBatchUpdate) {
  struct Case {
    json arguments;
    json request;
    const char* answer;
  };
  // Each case holds the arguments, the single request expected in the batchUpdate body, and the
  // answer. An action matches in any letter case and comes back lowercased. add sends index only
  // when one is given and never sends sheetId, while update and delete name the sheet. ruleIndex
  // appears in the answers to update and delete, but not to add, even when add was given index 0.
  const Case cases[] = {
      {conditional("ADD", kRule, 0), {{"addConditionalFormatRule", {{"index", 0}, {"rule", kRule}}}},
       R"json({
  "action": "add",
  "replies": [
    {}
  ],
  "spreadsheetId": "s1"
})json"},
      {conditional("add", kRule), {{"addConditionalFormatRule", {{"rule", kRule}}}},
       R"({"action":"add","replies":[{}],"spreadsheetId":"s1"})"},
      {conditional("Update", kRule, 2), {{"updateConditionalFormatRule", {{"index", 2}, {"rule", kRule}, {"sheetId", 7}}}},
       R"json({
  "action": "update",
  "replies": [
    {}
  ],
  "ruleIndex": 2,
  "spreadsheetId": "s1"
})json"},
      {conditional("delete", std::nullopt, 1), {{"deleteConditionalFormatRule", {{"index", 1}, {"sheetId", 7}}}},
       R"({"action":"delete","replies":[{}],"ruleIndex":1,"spreadsheetId":"s1"})"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case makes requests()[0] this case's own request.
    GoogleFixture f;
    fake::serve_batch_update(f.google, "s1");
    auto answer = f.call("sheets_conditional_formatting", c.arguments);
    ASSERT_TRUE(answer.ok) << answer;
    SCOPED_TRACE(c.arguments.dump());
    // An answer written as pretty text (starting with "{" and a newline) is compared byte for byte
    // to check the layout; a compact one is compared as parsed JSON.
    if (c.answer[0] == '{' && c.answer[1] == '\n') {
      EXPECT_EQ(answer.text, c.answer);
    } else {
      EXPECT_EQ(answer.json(), json::parse(c.answer));
    }
    ASSERT_EQ(f.google.requests().size(), 1u);
    EXPECT_EQ(f.google.requests()[0].path, "/v4/spreadsheets/s1:batchUpdate");
    EXPECT_EQ(json::parse(f.google.requests()[0].body), (json{{"requests", json::array({c.request})}}));
  }
}

TEST(SheetsConditionalFormatting, ListsTheRulesOfTheSheetWithThatIntegerId) {
  GoogleFixture f;
  // In kBudget, sheet 0 (Data) has two rules and sheet 1234567 (Summary) has none, as
  // SheetsGetInfo shows.
  fake::serve_spreadsheet(f.google, "s1", fake::kBudget);
  auto answer = f.call("sheets_conditional_formatting", {{"spreadsheet_id", "s1"}, {"sheet_id", 0}, {"action", "LIST"}});
  // The action was given as LIST in capitals and is accepted.
  ASSERT_TRUE(answer.ok) << answer;
  // The rules as Sheets gave them, numbers as they came (1.0 stays a floating-point number).
  EXPECT_EQ(answer.text, R"json({
  "rules": [
    {
      "booleanRule": {
        "condition": {
          "type": "NUMBER_GREATER",
          "values": [
            {
              "userEnteredValue": "100"
            }
          ]
        },
        "format": {
          "backgroundColor": {
            "red": 1.0
          }
        }
      },
      "ranges": [
        {
          "endRowIndex": 100,
          "sheetId": 0,
          "startRowIndex": 1
        }
      ]
    },
    {
      "gradientRule": {
        "maxpoint": {
          "color": {
            "red": 1
          },
          "type": "MAX"
        },
        "minpoint": {
          "color": {
            "green": 1
          },
          "type": "MIN"
        }
      },
      "ranges": [
        {
          "sheetId": 0
        }
      ]
    }
  ],
  "sheetId": 0,
  "spreadsheetId": "s1"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // The list costs one read of the spreadsheet, limited by a percent-encoded fields parameter to
  // sheets(properties(sheetId,title),conditionalFormats). The matching sheet is then picked from
  // that reply.
  EXPECT_EQ(f.google.requests()[0].target,
            "/v4/spreadsheets/s1?fields=sheets%28properties%28sheetId%2Ctitle%29%2CconditionalFormats%29");

  // No rules, no such sheet: an empty list. A sheet id that is not an integer never matches.
  for (std::int64_t sheet : {1234567, 5}) {
    // 1234567 is the kBudget sheet without rules and 5 names no sheet; both give an empty array,
    // not an error.
    auto none = f.call("sheets_conditional_formatting", {{"spreadsheet_id", "s1"}, {"sheet_id", sheet}, {"action", "list"}});
    EXPECT_EQ(none.json()["rules"], json::array()) << sheet;
  }
  // These sheets test the matching: sheetId 3.0 is a floating-point number, 18446744073709551615
  // is the largest unsigned 64-bit value, "odd" is not an object, and two sheets share id 3.
  fake::serve_spreadsheet(f.google, "s2", R"({"sheets":[
      {"properties":{"sheetId":3.0},"conditionalFormats":["float"]},
      {"properties":{"sheetId":18446744073709551615},"conditionalFormats":["huge"]},
      "odd",
      {"properties":{"sheetId":3},"conditionalFormats":["first"]},
      {"properties":{"sheetId":3},"conditionalFormats":["second"]}]})");
  auto first = f.call("sheets_conditional_formatting", {{"spreadsheet_id", "s2"}, {"sheet_id", 3}, {"action", "list"}});
  // The float 3.0 is not matched by the integer 3, and of the two sheets with id 3 only the first
  // one's rules are returned.
  EXPECT_EQ(first.json()["rules"], json::parse(R"(["first"])"));
  auto huge = f.call("sheets_conditional_formatting", {{"spreadsheet_id", "s2"}, {"sheet_id", -1}, {"action", "list"}});
  // -1 does not match the largest unsigned 64-bit value, so ids are not wrapped around between
  // signed and unsigned.
  EXPECT_EQ(huge.json()["rules"], json::array());
}

TEST(SheetsConditionalFormatting, ChecksComeBeforeAnyRequest) {
  // The action is lowercased before the check, non-ASCII letters included (À becomes à). For
  // update, the rule is checked before rule_index. A null rule counts as missing. delete needs
  // only rule_index and ignores a rule that is given.
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {conditional("Remove"), "Invalid conditional formatting action 'remove'. Must be one of: add, update, delete, list"},
      {conditional("\u00c0DD"), "Invalid conditional formatting action '\u00e0dd'. Must be one of: add, update, delete, list"},
      {conditional("add"), "rule is required for add action"},
      {conditional("add", json(nullptr), 1), "rule is required for add action"},
      {conditional("update"), "rule is required for update action"},
      {conditional("update", kRule), "rule_index is required for update action"},
      {conditional("delete", kRule), "rule_index is required for delete action"},
  };
  GoogleFixture f;
  suitebridge::testing::expect_refusals(f, "sheets_conditional_formatting", cases);
  // None of the seven refusals reached the fake.
  EXPECT_TRUE(f.google.requests().empty());
}

}  // namespace
}  // namespace suitebridge::sheets
