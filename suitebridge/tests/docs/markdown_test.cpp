// docs_get_as_markdown and its converter: block structure, lists, inline styles, chips, tables and
// footnotes, compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "answers.hpp"
#include "docs/markdown.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs.hpp"
#include "vexa/fake/google/errors.hpp"

namespace suitebridge::docs {
namespace {

using namespace answers;

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
namespace fake = vexa::fake::docs;

// The lists the cases below refer to: bulleted ("bul"), numbered ("num") and checkbox ("chk") lists
// of three levels each, and a level with a glyph symbol but no glyph type ("sym").
constexpr const char* kLists = R"({
  "bul": {"listProperties": {"nestingLevels": [{"glyphSymbol": "-"}, {"glyphSymbol": "-"}, {"glyphSymbol": "-"}]}},
  "num": {"listProperties": {"nestingLevels": [{"glyphType": "DECIMAL"}, {"glyphType": "ALPHA"}, {"glyphType": "ROMAN"}]}},
  "chk": {"listProperties": {"nestingLevels": [{}, {"glyphType": "GLYPH_TYPE_UNSPECIFIED"}, "odd"]}},
  "sym": {"listProperties": {"nestingLevels": [{"glyphSymbol": "*", "glyphType": "GLYPH_TYPE_UNSPECIFIED"}]}}
})";

// One converter case. The name labels failures, and footnotes defaults to an empty object for
// cases that reference none.
struct Case {
  const char* name;
  const char* content;  // the body's structural elements, JSON
  const char* markdown;
  const char* footnotes = "{}";
};

// A content object of `elements` with the lists above.
json content_of(const Case& c) {
  // Parses the case's JSON on every call and pairs it with the shared lists, so each bullet's
  // listId resolves against kLists. inlineObjects stays empty, so any inline object reference
  // finds nothing.
  return json{{"body", {{"content", json::parse(c.content)}}},
              {"lists", json::parse(kLists)},
              {"footnotes", json::parse(c.footnotes)},
              {"inlineObjects", json::object()}};
}

// Headings map as follows: TITLE gives #, SUBTITLE gives ##, HEADING_n gives n hashes up to six,
// and HEADING_7 falls back to plain text. Numbered items count per list and level. A normal
// paragraph restarts the count, but an empty paragraph neither restarts it nor adds a blank line.
// Indent per level is two spaces for bullets and checkboxes and three for numbers, and a negative
// level counts as level 0.
TEST(BodyToMarkdown, BlocksListsAndInlineStyles) {
  // Checkboxes come from levels with no glyph type, with GLYPH_TYPE_UNSPECIFIED, or with a
  // non-object entry. A level with a glyph symbol stays a bullet, and so does a missing list. The
  // first run with non-blank text decides the mark: if that run is struck, the item is [x] and its
  // strikethrough marks are dropped. Runs are wrapped one by one, so two adjacent bold runs give
  // *****. Only a true bold counts, not "yes".
  const Case cases[] = {
      {"paragraphs and headings are followed by a blank line, list items are not",
       R"([{"paragraph": {"elements": [{"textRun": {"content": "Title\n"}}], "paragraphStyle": {"namedStyleType": "HEADING_1"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "Text\n"}}]}},
           {"paragraph": {"elements": [{"textRun": {"content": "a\n"}}], "bullet": {"listId": "bul"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "b\n"}}], "bullet": "any type"}},
           {"paragraph": {"elements": [{"textRun": {"content": "After\n"}}]}}])",
       "# Title\n\nText\n\n- a\n- b\n\nAfter\n"},
      {"heading levels",
       R"([{"paragraph": {"elements": [{"textRun": {"content": "t"}}], "paragraphStyle": {"namedStyleType": "TITLE"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "s"}}], "paragraphStyle": {"namedStyleType": "SUBTITLE"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "3"}}], "paragraphStyle": {"namedStyleType": "HEADING_3"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "6"}}], "paragraphStyle": {"namedStyleType": "HEADING_6"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "7"}}], "paragraphStyle": {"namedStyleType": "HEADING_7"}}}])",
       "# t\n\n## s\n\n### 3\n\n###### 6\n\n7\n"},
      {"a numbered list after a normal paragraph starts again at 1",
       R"([{"paragraph": {"elements": [{"textRun": {"content": "one\n"}}], "bullet": {"listId": "num"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "two\n"}}], "bullet": {"listId": "num"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "Mid\n"}}]}},
           {"paragraph": {"elements": [{"textRun": {"content": "three\n"}}], "bullet": {"listId": "num"}}}])",
       "1. one\n2. two\n\nMid\n\n1. three\n"},
      {"an empty paragraph after the list: no blank line, and the list goes on counting",
       R"([{"paragraph": {"elements": [{"textRun": {"content": "one\n"}}], "bullet": {"listId": "num"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "\n"}}]}},
           {"paragraph": {"elements": [{"textRun": {"content": "Mid\n"}}]}},
           {"paragraph": {"elements": [{"textRun": {"content": "two\n"}}], "bullet": {"listId": "num"}}}])",
       "1. one\nMid\n\n2. two\n"},
      {"level 2: four spaces for bullets and checkboxes, six for numbers; counters per list and level",
       R"([{"paragraph": {"elements": [{"textRun": {"content": "b\n"}}], "bullet": {"listId": "bul", "nestingLevel": 2}}},
           {"paragraph": {"elements": [{"textRun": {"content": "c\n"}}], "bullet": {"listId": "chk", "nestingLevel": 2}}},
           {"paragraph": {"elements": [{"textRun": {"content": "n\n"}}], "bullet": {"listId": "num", "nestingLevel": 2}}},
           {"paragraph": {"elements": [{"textRun": {"content": "m\n"}}], "bullet": {"listId": "num", "nestingLevel": 2}}},
           {"paragraph": {"elements": [{"textRun": {"content": "top\n"}}], "bullet": {"listId": "num", "nestingLevel": -1}}}])",
       "    - b\n    - [ ] c\n      1. n\n      2. m\n1. top\n"},
      {"checkboxes: the first run with text decides, struck items lose their marks",
       R"([{"paragraph": {"elements": [{"textRun": {"content": " \n"}}, {"textRun": {"content": "Done", "textStyle": {"strikethrough": true, "bold": true}}},
                                       {"textRun": {"content": " now", "textStyle": {"strikethrough": true}}}], "bullet": {"listId": "chk"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "Open "}}, {"textRun": {"content": "x", "textStyle": {"strikethrough": true}}}],
                          "bullet": {"listId": "chk", "nestingLevel": 1}}},
           {"paragraph": {"elements": [{"equation": {}}], "bullet": {"listId": "chk"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "sym\n"}}], "bullet": {"listId": "sym"}}},
           {"paragraph": {"elements": [{"textRun": {"content": "none\n"}}], "bullet": {"listId": "missing", "nestingLevel": 1}}}])",
       "- [x] **Done** now\n  - [ ] Open ~~x~~\n- [ ] [Equation]\n- sym\n  - none\n"},
      {"emphasis, strikethrough and links nest in that order",
       R"([{"paragraph": {"elements": [
             {"textRun": {"content": "Bold ", "textStyle": {"bold": true}}},
             {"textRun": {"content": "both", "textStyle": {"bold": true, "italic": true}}},
             {"textRun": {"content": " "}},
             {"textRun": {"content": "it", "textStyle": {"italic": true, "bold": "yes"}}},
             {"textRun": {"content": " "}},
             {"textRun": {"content": "gone", "textStyle": {"strikethrough": true, "italic": true, "link": {"url": "https://x.test/g"}}}},
             {"textRun": {"content": "\n\n"}}]}}])",
       "**Bold *****both*** *it* [~~*gone*~~](https://x.test/g)\n"},
      {"code fonts are inline code and nothing else",
       R"([{"paragraph": {"elements": [
             {"textRun": {"content": "a", "textStyle": {"bold": true, "link": {"url": "https://x.test"}, "weightedFontFamily": {"fontFamily": "Consolas"}}}},
             {"textRun": {"content": "b", "textStyle": {"weightedFontFamily": {"fontFamily": "Courier New"}}}},
             {"textRun": {"content": "c", "textStyle": {"weightedFontFamily": {"fontFamily": "Roboto Mono"}}}},
             {"textRun": {"content": "d", "textStyle": {"strikethrough": true, "weightedFontFamily": {"fontFamily": "Source Code Pro"}}}},
             {"textRun": {"content": "e", "textStyle": {"weightedFontFamily": {"fontFamily": "consolas"}}}}]}}])",
       "`a``b``c``d`e\n"},
      {"tables: | escaped, paragraphs of a cell joined by a space, nested tables left out",
       R"([{"table": {"tableRows": [
             {"tableCells": [{"content": [{"paragraph": {"elements": [{"textRun": {"content": "A|B\n"}}]}}]},
                             {"content": [{"paragraph": {"elements": [{"textRun": {"content": "one\n"}}]}},
                                          {"paragraph": {"elements": [{"textRun": {"content": "\n"}}]}},
                                          {"paragraph": {"elements": [{"textRun": {"content": "two\n"}}]}}]},
                             {"content": [{"table": {"tableRows": [{"tableCells": [{"content": [{"paragraph": {"elements": [{"textRun": {"content": "in"}}]}}]}]}]}}]}]},
             {"tableCells": [{}, "odd"]},
             "odd"]}},
           {"paragraph": {"elements": [{"textRun": {"content": "after\n"}}]}}])",
       "| A\\|B | one two |  |\n| --- | --- | --- |\n|  |  |\n|  |\n\nafter\n"},
      {"chips, images and other inline elements",
       R"([{"paragraph": {"elements": [
             {"person": {"personProperties": {"name": "Ann", "email": "ann@x.test"}}}, {"textRun": {"content": " "}},
             {"person": {"personProperties": {"name": "Bob"}}}, {"textRun": {"content": " "}},
             {"richLink": {"richLinkProperties": {"title": "Only title"}}}, {"textRun": {"content": " "}},
             {"dateElement": {"dateElementProperties": {"timestamp": "2024-05-01T10:00:00Z"}}}, {"textRun": {"content": " "}},
             {"dateElement": {"dateElementProperties": {"displayText": "", "timestamp": "2024-05-02"}}}, {"textRun": {"content": " "}},
             {"autoText": {"type": "PAGE_COUNT"}}, {"autoText": {"type": "OTHER"}}, {"textRun": {"content": " "}},
             {"inlineObjectElement": {"inlineObjectId": "none"}}, {"footnoteReference": {"footnoteId": ""}},
             {"textRun": {"content": "a\uE907b\uE907"}}, {"horizontalRule": {}}, {"textRun": {"content": "end"}}]}}])",
       "[Ann](mailto:ann@x.test) Bob Only title 2024-05-01 2024-05-02 [Page Count] a[Smart Chip]b[Smart Chip]\n---\nend\n"},
      {"two references to one footnote give one definition at the end",
       R"([{"paragraph": {"elements": [{"textRun": {"content": "a"}}, {"footnoteReference": {"footnoteId": "f1"}}]}},
           {"paragraph": {"elements": [{"textRun": {"content": "b"}}, {"footnoteReference": {"footnoteId": "f1"}}]}}])",
       "a[^f1]\n\nb[^f1]\n\n\n[^f1]: note\n",  // the paragraph's blank line, then the one before the definitions
       R"({"f1": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "note\n"}}]}}]}})"},
      {"an empty body", "[]", "\n"},
      {"a table without rows, and elements of other kinds",
       R"([{"table": {"tableRows": []}}, {"sectionBreak": {}}, 7, {"paragraph": {"elements": [{"textRun": {"content": "x"}}]}}])",
       "\n\nx\n"},
  };
  // Code fonts are matched case-sensitively, so "consolas" stays plain, and a code run drops every
  // other style. Table cells escape |, join their paragraphs with one space, skip empty paragraphs
  // and leave nested tables blank. Each row keeps its own cell count, after a separator sized by
  // the first row. Chips render as text: the date part of a timestamp, [Page Count], [Smart Chip]
  // for U+E907, and a mailto link when an email is present.
  for (const Case& c : cases) EXPECT_EQ(body_to_markdown(content_of(c)), c.markdown) << c.name;
  // A content object without a body, or with content that is not an array, gives an empty string.
  // An empty content array, by contrast, gives a single newline.
  EXPECT_EQ(body_to_markdown(json::object()), "");
  EXPECT_EQ(body_to_markdown(json{{"body", {{"content", "odd"}}}}), "");
}

TEST(BodyToMarkdown, NestingLevelsBeyondDocsListsAreIndentedAsTheDeepest) {
  // Docs has nine levels (0 to 8); a level read from a reply must not make an indent of 2^64 spaces.
  const Case c{"deep levels",
               R"([{"paragraph": {"elements": [{"textRun": {"content": "deep"}}], "bullet": {"nestingLevel": 9223372036854775807}}},
                   {"paragraph": {"elements": [{"textRun": {"content": "nine"}}], "bullet": {"listId": "num", "nestingLevel": 9}}}])",
               ""};
  // Both levels are clamped to 8 and indent 16 spaces, two per level. "num" defines only three
  // nesting levels, so at level 8 it finds no glyph type and renders a plain bullet rather than a
  // number.
  EXPECT_EQ(body_to_markdown(content_of(c)), std::string(16, ' ') + "- deep\n" + std::string(16, ' ') + "- nine\n");
}

// Walk from the body's reference to a: a references b, and b's reference back to a is skipped
// because a is already under way. b's reference to c defines c first, then b, then a, whose
// reference to c is already done, and finally d. Each definition follows the ones it references,
// and each id appears once.
TEST(FootnoteToMarkdown, ReferencedFootnotesAreDefinedFirstAndOnce) {
  const json footnotes = json::parse(R"({
    "a": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "A cites"}}, {"footnoteReference": {"footnoteId": "b"}},
                                                   {"footnoteReference": {"footnoteId": "c"}}]}}]},
    "b": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "B cites"}}, {"footnoteReference": {"footnoteId": "a"}},
                                                   {"footnoteReference": {"footnoteId": "c"}}]}}]},
    "c": {"content": [{"table": {"tableRows": [{"tableCells": [{"content": [{"paragraph": {"elements": [{"textRun": {"content": "t"}}]}}]}]}]}},
                      {"paragraph": {"elements": [{"textRun": {"content": "C"}}]}}]},
    "d": {}})");
  FootnoteState state;
  const json elements = json::parse(R"([{"paragraph": {"elements": [{"footnoteReference": {"footnoteId": "a"}},
                                                                  {"footnoteReference": {"footnoteId": "d"}}]}}])");
  // References render inline as [^id] even for d, which has no content; d is then defined as
  // empty.
  EXPECT_EQ(footnote_to_markdown(elements, footnotes, json(), state), "[^a][^d]");
  // c's table and its following paragraph fold onto one line, their lines joined by single spaces
  // and blank lines dropped.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"c", "| t | | --- | C"}, {"b", "B cites[^a][^c]"}, {"a", "A cites[^b][^c]"}, {"d", ""}};
  EXPECT_EQ(state.definitions, expected);
}

TEST(FootnoteToMarkdown, ALongChainOfFootnotesDoesNotExhaustTheStack) {
  // Footnote n references footnote n + 1: each footnote is defined after the one it references. A
  // definition that recursed once per link would need far more than a thread's 8 MiB of stack here.
  constexpr int kChain = 50'000;
  // Builds f0 to f49999, each a single paragraph whose text is n followed by its number and, in
  // all but the last, a reference to the next footnote.
  json footnotes = json::object();
  for (int n = 0; n < kChain; ++n) {
    json elements = json::array({{{"textRun", {{"content", "n" + std::to_string(n)}}}}});
    if (n + 1 < kChain) elements.push_back({{"footnoteReference", {{"footnoteId", "f" + std::to_string(n + 1)}}}});
    footnotes["f" + std::to_string(n)] = {{"content", json::array({{{"paragraph", {{"elements", std::move(elements)}}}}})}};
  }
  // The body holds a lone reference to f0, so all 50,000 definitions are reached through that one
  // reference.
  json content = {{"footnotes", std::move(footnotes)},
                  {"body", {{"content", json::array({{{"paragraph", {{"elements", {{{"footnoteReference", {{"footnoteId", "f0"}}}}}}}}}})}}}};
  const std::string markdown = body_to_markdown(content);
  const std::string last = "[^f" + std::to_string(kChain - 1) + "]: n" + std::to_string(kChain - 1) + "\n";
  // The body line and its blank lines come first. Next comes the deepest footnote, f49999, whose
  // line has no reference, and f1 and f0 close the output.
  EXPECT_TRUE(markdown.starts_with("[^f0]\n\n\n" + last)) << markdown.substr(0, 100);
  EXPECT_TRUE(markdown.ends_with("[^f1]: n1[^f2]\n[^f0]: n0[^f1]\n"));
}


// The rich fixture's conversion is compared with kRichMarkdown byte for byte, and the request
// still asks for tab content.
TEST(GetAsMarkdown, TheLegacyBodyWithListsTablesChipsAndFootnotes) {
  GoogleFixture f;
  fake::serve_document(f.google, "rich", fake::rich_document());
  auto answer = f.call("docs_get_as_markdown", {{"document_id", "rich"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kRichMarkdown);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/documents/rich?includeTabsContent=true");
}

// With several tabs, each body is preceded by a # heading holding the tab's title, and a tab
// without a usable title reads as Untitled Tab.
TEST(GetAsMarkdown, EveryTabUnderItsTitle) {
  GoogleFixture f;
  fake::serve_document(f.google, "d1", fake::tabbed_document());
  auto answer = f.call("docs_get_as_markdown", {{"document_id", "d1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text,
            "# Intro\n\n# Welcome\n\nRead this first.\n\n"
            "# Details\n\nSpaces kept\n\n"
            "# Untitled Tab\n\nDeep note\n\n"
            "# Empty\n\n\n\n"
            "# Under empty\n\nStill read\n\n"
            "# No body\n");
}

// A single tab's body appears without a heading. An empty title still gives "# ", while a
// non-string title gives Untitled Tab. A tab without documentTab gives one newline, and an empty
// tabs array falls back to the top-level body. {} gives nothing at all.
TEST(GetAsMarkdown, OneTabHasNoHeadingAndTabsWithoutContentGiveOneNewline) {
  struct DocumentCase {
    const char* document;
    const char* markdown;
  };
  const DocumentCase cases[] = {
      {R"({"tabs": [{"tabProperties": {"title": "Only"},
                     "documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Hi\n"}}]}}]}}}]})",
       "Hi\n"},
      {R"({"tabs": [{"tabProperties": {"title": ""}, "documentTab": {}}, {"tabProperties": {"title": 5}, "documentTab": {}}]})",
       "# \n\n\n# Untitled Tab\n"},
      {R"({"tabs": [{"tabProperties": {"title": "No document tab"}}]})", "\n"},
      {R"({"tabs": [], "body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Legacy"}}]}}]}})", "Legacy\n"},
      {R"({})", ""},
  };
  // Each case gets its own fixture, so served documents and requests do not carry over between
  // cases.
  for (const DocumentCase& c : cases) {
    GoogleFixture f;
    fake::serve_document(f.google, "d1", c.document);
    auto answer = f.call("docs_get_as_markdown", {{"document_id", "d1"}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.text, c.markdown) << c.document;
  }
}

// A 403 from Google surfaces as JSON-RPC code -32603 with the tool's own message, not Google's
// text.
TEST(GetAsMarkdown, FailuresShowOnlyTheToolsText) {
  GoogleFixture f;
  f.google.on("GET", "/v1/documents/gone", vexa::fake::google_error(403, "The caller does not have permission"));
  auto answer = f.call("docs_get_as_markdown", {{"document_id", "gone"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.code, -32603);
  EXPECT_EQ(answer.message, "Failed to get document for markdown conversion");
  // Clearing the log first lets the final check show that the id ".." is refused before any
  // request is sent.
  f.google.clear_requests();
  answer = f.call("docs_get_as_markdown", {{"document_id", ".."}});
  EXPECT_EQ(answer.message, "invalid URL path segment \"..\"");
  EXPECT_TRUE(f.google.requests().empty());
}

}  // namespace
}  // namespace suitebridge::docs
