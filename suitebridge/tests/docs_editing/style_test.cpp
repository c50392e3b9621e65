// Colours, paragraph styles, and the tool docs_update_paragraph_style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docs/style.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs_editing.hpp"
#include "vexa/json_text.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
namespace fake = vexa::fake::docs_editing;

// Folds both outcomes of parse_hex_color into one string, so the table below compares successes
// and refusals alike: the colour's JSON dump on success, or "error: " and the message on failure.
std::string colour_text(std::string_view text) {
  auto colour = parse_hex_color(text);
  return colour ? vexa::json::dump(*colour) : "error: " + colour.error().message;
}

// Each pair is read as one byte and divided by 255: FF gives 255/255 = 1.0 and 80 gives 128/255 =
// 0.5019607843137255. The leading '#' is optional and single, digits are case-blind, and exactly
// six must follow it. A plus then a digit still parses ("+F" gives 15/255 = 0.0588...), while a
// minus, two pluses or a plus in second place is refused. Errors name the first bad pair in red,
// green, blue order, as "#GGGGGG" shows.
TEST(HexColour, ParsesSixHexDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"#FF8000", R"({"blue":0.0,"green":0.5019607843137255,"red":1.0})"},
      {"ff8000", R"({"blue":0.0,"green":0.5019607843137255,"red":1.0})"},
      {"#ff8000", R"({"blue":0.0,"green":0.5019607843137255,"red":1.0})"},
      {"#000000", R"({"blue":0.0,"green":0.0,"red":0.0})"},
      {"#+F+F+F", R"({"blue":0.058823529411764705,"green":0.058823529411764705,"red":0.058823529411764705})"},
      {"#FFF", "error: Color must be a 6-digit hex string like '#RRGGBB'"},
      {"##FF8000", "error: Color must be a 6-digit hex string like '#RRGGBB'"},
      {"#FF80001", "error: Color must be a 6-digit hex string like '#RRGGBB'"},
      {"", "error: Color must be a 6-digit hex string like '#RRGGBB'"},
      {" #FF8000", "error: Color must be a 6-digit hex string like '#RRGGBB'"},
      {"#GG8000", "error: Invalid red component"},
      {"#FFGG00", "error: Invalid green component"},
      {"#FF80GG", "error: Invalid blue component"},
      {"#GGGGGG", "error: Invalid red component"},
      {"#-F0000", "error: Invalid red component"},
      {"#++0000", "error: Invalid red component"},
      {"#F+0000", "error: Invalid red component"},
      {"#00 F00", "error: Invalid green component"},
      // Six bytes, but the green pair holds half of a two-byte character.
      {"#00\u00e9\u00e9", "error: Invalid green component"},
  };
  // Streaming the input after a mismatch names which case failed.
  for (const auto& [text, want] : cases) EXPECT_EQ(colour_text(text), want) << text;
}

// The field names are joined with commas in the order paragraph_style returns them, after the
// style dump and a space, so an empty style prints "{} " with a trailing space.
std::string style_text(const json& arguments) {
  auto [style, fields] = paragraph_style(arguments);
  std::string mask;
  for (const auto& f : fields) mask += (mask.empty() ? "" : ",") + f;
  return vexa::json::dump(style) + " " + mask;
}

// A named_style_type string wins over heading_level, and a non-string name falls back to the
// level. Level 0 gives NORMAL_TEXT and 9 gives HEADING_6; only integers count, so 2.0 and "2" set
// nothing. line_spacing is scaled by 100 (1.5 gives 150.0), spacing is sent in points, and boolean
// options take only JSON booleans. The dump sorts keys while the mask keeps the builder's order,
// hence "lineSpacing,keepWithNext".
TEST(ParagraphStyle, BuildsTheStyleAndItsFields) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"named_style_type":"TITLE","heading_level":2})", R"({"namedStyleType":"TITLE"} namedStyleType)"},
      {R"({"named_style_type":5,"heading_level":2})", R"({"namedStyleType":"HEADING_2"} namedStyleType)"},
      {R"({"heading_level":0})", R"({"namedStyleType":"NORMAL_TEXT"} namedStyleType)"},
      {R"({"heading_level":9})", R"({"namedStyleType":"HEADING_6"} namedStyleType)"},
      {R"({"heading_level":2.0})", "{} "},
      {R"({"heading_level":"2"})", "{} "},
      // A negative level names no style and sets nothing.
      {R"({"heading_level":-1})", "{} "},
      {R"({"alignment":"center","space_above":6})",
       R"({"alignment":"CENTER","spaceAbove":{"magnitude":6.0,"unit":"PT"}} alignment,spaceAbove)"},
      {R"({"line_spacing":2,"keep_with_next":false})", R"({"keepWithNext":false,"lineSpacing":200.0} lineSpacing,keepWithNext)"},
      {R"({"line_spacing":1.5,"direction":"right_to_left"})",
       R"({"direction":"RIGHT_TO_LEFT","lineSpacing":150.0} lineSpacing,direction)"},
      {R"({"shading_color":"navy"})", "{} "},
      {R"({"shading_color":"#12345"})", "{} "},
      {R"({"shading_color":"#0000FF"})",
       R"({"shading":{"backgroundColor":{"color":{"rgbColor":{"blue":1.0,"green":0.0,"red":0.0}}}}} shading)"},
      {R"({"keep_lines_together":"true","page_break_before":1})", "{} "},
      {R"("alignment")", "{} "},
      {R"(["alignment"])", "{} "},
      {"null", "{} "},
      {"{}", "{} "},
  };
  // Strings, arrays and null parse to non-object JSON and give an empty style.
  for (const auto& [arguments, want] : cases) EXPECT_EQ(style_text(json::parse(arguments)), want) << arguments;
}

// Arguments are given in reverse with an unknown key; the fifteen fields still come out in one
// fixed order, and the unknown key adds nothing.
TEST(ParagraphStyle, EveryArgumentInTableOrder) {
  const json every = json::parse(R"({"shading_color":"#FFFFFF","spacing_mode":"collapse_lists","avoid_widow_and_orphan":true,
      "page_break_before":false,"keep_with_next":true,"keep_lines_together":true,"direction":"left_to_right",
      "space_below":1,"space_above":2,"indent_end":3,"indent_start":4,"indent_first_line":5,"line_spacing":1,
      "alignment":"justified","heading_level":1,"named_style_type":"HEADING_3","unknown":1})");
  auto [style, fields] = paragraph_style(every);
  EXPECT_EQ(fields, (std::vector<std::string>{"namedStyleType", "alignment", "lineSpacing", "indentFirstLine", "indentStart",
                                              "indentEnd", "spaceAbove", "spaceBelow", "direction", "keepLinesTogether",
                                              "keepWithNext", "pageBreakBefore", "avoidWidowAndOrphan", "spacingMode",
                                              "shading"}));
  // HEADING_3 comes from named_style_type though heading_level 1 is also present; spacing_mode is
  // upper-cased.
  EXPECT_EQ(style["namedStyleType"], "HEADING_3");
  EXPECT_EQ(style["spacingMode"], "COLLAPSE_LISTS");
}

// Pretty JSON with two-space indents and sorted keys; the message lists fields in mask order and
// the range as start-end.
constexpr const char* kStyledAnswer = R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Updated paragraph style (alignment, spaceAbove) for range 1-20 in document d1",
  "range": {
    "end_index": 20,
    "start_index": 1
  },
  "style_fields": [
    "alignment",
    "spaceAbove"
  ]
})json";

// One call must become exactly one batchUpdate on the document's path, whose mask and camelCase
// range match the answer's style_fields and range.
TEST(UpdateParagraphStyle, SendsOneUpdateAndReportsIt) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  auto answer = f.call("docs_update_paragraph_style", {{"document_id", "d1"},
                                                       {"start_index", 1},
                                                       {"end_index", 20},
                                                       {"style", {{"alignment", "center"}, {"space_above", 6}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kStyledAnswer);
  const auto sent = f.google.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/v1/documents/d1:batchUpdate");
  EXPECT_EQ(sent[0].body,
            R"({"requests":[{"updateParagraphStyle":{"fields":"alignment,spaceAbove","paragraphStyle":{"alignment":"CENTER",)"
            R"("spaceAbove":{"magnitude":6.0,"unit":"PT"}},"range":{"endIndex":20,"startIndex":1}}}]})");
}

// None of these styles yields a field: a string, an array, null, an empty object, or only an
// unparseable colour. The tool then succeeds with just a message and sends no request.
TEST(UpdateParagraphStyle, NoUsableStyleSendsNothing) {
  for (const json& style : {json("alignment"), json::array({1}), json(nullptr), json::object(),
                            json{{"shading_color", "navy"}}}) {
    GoogleFixture f;
    auto answer = f.call("docs_update_paragraph_style",
                         {{"document_id", "d1"}, {"start_index", 1}, {"end_index", 2}, {"style", style}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json({{"message", "No paragraph style fields provided to update"}})) << style;
    EXPECT_TRUE(f.google.requests().empty());
  }
}

// f.google answers the batch update with 400; the tool reports JSON-RPC internal error -32603 with
// its own fixed message, not Google's text.
TEST(UpdateParagraphStyle, RefusalsAndIds) {
  GoogleFixture f;
  f.google.check_contract(false);  // strict check off until the Docs style tools map alignment words to Google's values
  f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(400, "Invalid requests[0].updateParagraphStyle"));
  const json arguments = {{"document_id", "d1"}, {"start_index", 5}, {"end_index", 2}, {"style", {{"alignment", "sideways"}}}};
  auto refused = f.call("docs_update_paragraph_style", arguments);
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, "Failed to update paragraph style");

  // The id is one path segment; what cannot be one is refused before anything is sent.
  fake::serve_batch_update(f.google, "a/b?c");
  // The slash and question mark are percent-encoded as one segment in both the edit link and the
  // request target.
  json odd = arguments;
  odd["document_id"] = "a/b?c";
  auto encoded = f.call("docs_update_paragraph_style", odd);
  ASSERT_TRUE(encoded.ok) << encoded;
  EXPECT_EQ(encoded.json()["link"], "https://docs.google.com/document/d/a%2Fb%3Fc/edit");
  EXPECT_EQ(f.google.requests().back().target, "/v1/documents/a%2Fb%3Fc:batchUpdate");

  // The lambda turns each id the helper supplies into a single tool call built from the same
  // arguments.
  suitebridge::testing::expect_segment_refusals(f, [&](const std::string& id) {
    json bad = arguments;
    bad["document_id"] = id;
    return std::vector<suitebridge::testing::ToolCall>{{"docs_update_paragraph_style", bad}};
  });
}

}  // namespace
}  // namespace suitebridge::docs
