// docs_get_content and its text walkers: which text is kept, the tab headers, the preview and the cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "answers.hpp"
#include "docs/text.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs.hpp"
#include "vexa/fake/google/errors.hpp"

namespace suitebridge::docs {
namespace {

using namespace answers;

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
namespace fake = vexa::fake::docs;

// One body element of the Docs shape: a paragraph whose elements hold a single textRun with this
// content, the form the text walkers read text from.
json paragraph(const std::string& text) { return {{"paragraph", {{"elements", {{{"textRun", {{"content", text}}}}}}}}}; }

// A table cell whose content is the given element list, which may be empty.
json cell(json content) { return {{"content", std::move(content)}}; }

// Each row is a list of cells and becomes one tableRows entry under tableCells. Rows keep the
// order given, so cell text is expected row by row.
json table(json rows) {
  json table_rows = json::array();
  for (json& row : rows) table_rows.push_back({{"tableCells", std::move(row)}});
  return {{"table", {{"tableRows", std::move(table_rows)}}}};
}

// `text` inside `depth` tables, each of one cell.
json nested(int depth, const std::string& text) {
  // Depth 0 returns the bare paragraph list. Each pass wraps the current list as the only cell of
  // a one-row table, so depth 2 is table, cell, table, cell, then the paragraph.
  json content = json::array({paragraph(text)});
  for (int i = 0; i < depth; ++i) content = json::array({table(json::array({json::array({cell(content)})}))});
  return content;
}

TEST(ElementsToText, KeepsTheTextThatIsNotBlank) {
  struct Case {
    const char* name;
    json elements;
    std::string text;
  };
  // Blankness is judged per paragraph, with ideographic and no-break spaces counted as blank,
  // while "  a  \n" is kept whole and not trimmed. The nested cases put the depth limit between
  // five and six tables. The last two cases show that malformed parts and a non-list give empty
  // text, not an error.
  const Case cases[] = {
      {"blank paragraphs vanish, spaces around a letter stay",
       json::array({paragraph("\n"), paragraph(" \t\n"), paragraph("\u3000\u00a0\n"), paragraph("  a  \n")}), "  a  \n"},
      {"runs join and keep their newlines",
       json::array({{{"paragraph", {{"elements", {{{"textRun", {{"content", "a\nb"}}}}, {{"textRun", {{"content", "c\n"}}}}}}}}}}),
       "a\nbc\n"},
      {"cells one after another in row order, an empty cell adds nothing",
       json::array({table(json::array({json::array({cell(json::array({paragraph("a\n")})), cell(json::array())}),
                                       json::array({cell(json::array({paragraph("b\n")})), cell(json::array({paragraph("c\n")}))})}))}),
       "a\nb\nc\n"},
      {"five tables deep is read", nested(5, "deep\n"), "deep\n"},
      {"six tables deep is left out", nested(6, "too deep\n"), ""},
      {"elements without text",
       json::parse(R"([{"paragraph": "odd"}, {"paragraph": {"elements": [{"inlineObjectElement": {}}, {"textRun": {"content": 5}},
                       {"textRun": "x"}]}}, {"sectionBreak": {}}, {"table": []}, {"tableOfContents": {"content": []}}, 7])"),
       ""},
      {"not a list", json::object(), ""},
  };
  // The second argument is the depth the walk starts at, and the five- and six-table cases count
  // from 0.
  for (const Case& c : cases) EXPECT_EQ(elements_to_text(c.elements, 0), c.text) << c.name;
}

TEST(TabsToText, HeadersIndentedByDepthChildrenAfterTheirParent) {
  // The top tab's tabProperties is a string, so its header falls back to "Untitled Tab" and
  // "Unknown ID". The first child has no documentTab and adds no part, yet its grandchild is still
  // read, and the string child is skipped.
  const json tab = json::parse(R"({
    "tabProperties": "odd",
    "documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "top\n"}}]}}]}},
    "childTabs": [
      {"tabProperties": {"title": "No document tab"},
       "childTabs": [{"tabProperties": {"tabId": "g", "title": "Grandchild"},
                      "documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "g\n"}}]}}]}}}]},
      "not a tab"]})");
  // parts is shared by both calls, so anything the second call added would show after the first
  // call's entries.
  std::vector<std::string> parts;
  tabs_to_text(tab, parts, 0);
  // A call on a value that is not an object is expected to add nothing.
  tabs_to_text(json("not a tab"), parts, 0);
  // Each part is a newline, the header line, then the tab's text. The grandchild's header carries
  // extra spaces before its title for its depth, and the top tab at depth 0 has none.
  const std::vector<std::string> expected = {"\n--- TAB: Untitled Tab (ID: Unknown ID) ---\ntop\n",
                                             "\n--- TAB:         Grandchild (ID: g) ---\ng\n"};
  EXPECT_EQ(parts, expected);
}


TEST(GetContent, EveryTabUnderItsHeader) {
  GoogleFixture f;
  fake::serve_document(f.google, "d1", fake::tabbed_document());
  auto answer = f.call("docs_get_content", {{"document_id", "d1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kTabbedContentAnswer);
  // A single request for the whole document with includeTabsContent=true, so every tab is read
  // from that one reply.
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/documents/d1?includeTabsContent=true");
}

// The id "a/b" is percent-encoded only inside the link and stays raw in document_id and the
// summary. The length is 0 characters because nothing in the document carries text.
constexpr const char* kEmptyAnswer = R"json({
  "content": "",
  "document_id": "a/b",
  "link": "https://docs.google.com/document/d/a%2Fb/edit",
  "summary": "Document: ''\nID: a/b\nLink: https://docs.google.com/document/d/a%2Fb/edit\nLength: 0 characters\n\n",
  "title": ""
})json";

TEST(GetContent, ADocumentWithoutTabsOrBodyIsEmptyAndNamedByTheRequestedId) {
  GoogleFixture f;
  // Neither the title 5 nor the documentId 7 is a string. The title reads as empty, and the answer
  // is named by the requested id.
  fake::serve_document(f.google, "a/b", R"({"title": 5, "documentId": 7})");
  auto answer = f.call("docs_get_content", {{"document_id", "a/b"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kEmptyAnswer);
  // The slash goes out as %2F, so the id stays one path segment.
  EXPECT_EQ(f.google.requests()[0].target, "/v1/documents/a%2Fb?includeTabsContent=true");
}

TEST(GetContent, TheLegacyBodyComesBeforeTheTabs) {
  GoogleFixture f;
  fake::serve_document(f.google, "d1", R"({"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Old\n"}}]}}]},
    "tabs": [{"tabProperties": {"tabId": "t.0", "title": "T"},
              "documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "New\n"}}]}}]}}}]})");
  auto answer = f.call("docs_get_content", {{"document_id", "d1"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The legacy body's text comes first with no header, then each tab under its own header line.
  EXPECT_EQ(answer.json()["content"], "Old\n\n--- TAB: T (ID: t.0) ---\nNew\n");
}

// A document whose legacy body is one paragraph of `text`.
std::string document_of(const std::string& text) {
  // The id and title match the head that the preview cases expect.
  return json{{"documentId", "d1"}, {"title", "Long"}, {"body", {{"content", json::array({paragraph(text)})}}}}.dump();
}

// Repeating whole pieces lets a multibyte piece give a text whose byte length differs from its
// character count.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Both cuts count characters, not bytes. The summary previews 500 and adds "\n..." only past 500,
// and content is cut at 50,000 with the note appended. 501 "é" are 1002 bytes yet read as 501.
// 50,001 emoji are 200,004 bytes and are cut to 50,000 characters. 30,000 "é" are 60,000 bytes,
// over 50,000 bytes but under 50,000 characters, so that content stays whole.
TEST(GetContent, PreviewAndContentAreCutInCharacters) {
  const std::string note = "\n\n[Content truncated at 50,000 characters. Use docs_get_as_markdown for the full document.]";
  const std::string head = "Document: 'Long'\nID: d1\nLink: https://docs.google.com/document/d/d1/edit\nLength: ";
  struct Case {
    std::string text;
    std::string content;
    std::string summary;
  };
  const std::string two_byte = repeated("\u00e9", 30'000);
  const Case cases[] = {
      {repeated("a", 500), repeated("a", 500), head + "500 characters\n\n" + repeated("a", 500)},
      {repeated("a", 501), repeated("a", 501), head + "501 characters\n\n" + repeated("a", 500) + "\n..."},
      {repeated("\u00e9", 501), repeated("\u00e9", 501), head + "501 characters\n\n" + repeated("\u00e9", 500) + "\n..."},
      {repeated("b", 50'000), repeated("b", 50'000), head + "50000 characters\n\n" + repeated("b", 500) + "\n..."},
      {repeated("b", 50'001), repeated("b", 50'000) + note, head + "50001 characters\n\n" + repeated("b", 500) + "\n..."},
      {repeated("\U0001F600", 50'001), repeated("\U0001F600", 50'000) + note,
       head + "50001 characters\n\n" + repeated("\U0001F600", 500) + "\n..."},
      {two_byte, two_byte, head + "30000 characters\n\n" + repeated("\u00e9", 500) + "\n..."},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case keeps each fake serving one document.
    GoogleFixture f;
    fake::serve_document(f.google, "d1", document_of(c.text));
    auto answer = f.call("docs_get_content", {{"document_id", "d1"}});
    ASSERT_TRUE(answer.ok) << answer;
    const json result = answer.json();
    // The text's byte size labels a failing case.
    EXPECT_EQ(result["content"], c.content) << c.text.size();
    EXPECT_EQ(result["summary"], c.summary) << c.text.size();
  }
}

// A 404 from Google and a 200 reply that is not JSON both give code -32603 with the same fixed
// message, so neither Google's text nor the parse error reaches the caller.
TEST(GetContent, FailuresShowOnlyTheToolsText) {
  GoogleFixture f;
  f.google.on("GET", "/v1/documents/gone", vexa::fake::google_error(404, "Requested entity was not found."));
  f.google.on("GET", "/v1/documents/odd", vexa::fake::Reply::text(200, "not json"));
  for (const char* id : {"gone", "odd"}) {
    auto answer = f.call("docs_get_content", {{"document_id", id}});
    ASSERT_FALSE(answer.ok) << id;
    EXPECT_EQ(answer.code, -32603);
    EXPECT_EQ(answer.message, "Failed to get document content");
  }
}

TEST(GetContent, IdsThatCannotBeOnePathSegmentSendNothing) {
  GoogleFixture f;
  // "", "." and ".." cannot be a single URL path segment. Each is refused with its own value
  // quoted, and the empty log after the loop shows none of the three sent anything.
  for (const char* id : {"", ".", ".."}) {
    auto answer = f.call("docs_get_content", {{"document_id", id}});
    ASSERT_FALSE(answer.ok) << id;
    EXPECT_EQ(answer.message, std::string("invalid URL path segment \"") + id + "\"");
  }
  EXPECT_TRUE(f.google.requests().empty());
}

}  // namespace
}  // namespace suitebridge::docs
