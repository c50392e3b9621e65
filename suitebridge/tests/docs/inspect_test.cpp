// docs_inspect_structure and docs_debug_table_structure: the entries of the first tab's elements and
// tables, their indices, and the digests of headers and footers.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "docs/inspect.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs.hpp"
#include "vexa/fake/google/errors.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
namespace fake = vexa::fake::docs;

// The entries of fake::structured_document()'s two tables, as the inspection lists them both among
// the body's elements and under "tables".
constexpr const char* kFirstTable = R"json(    {
      "cells": [
        [
          {
            "column": 0,
            "content": "\n",
            "end_index": 10,
            "insertion_index": 9,
            "row": 0,
            "start_index": 8
          },
          {
            "column": 1,
            "content": " a\nb \n",
            "end_index": 16,
            "insertion_index": 11,
            "row": 0,
            "start_index": 10
          },
          {
            "column": 2,
            "content": "",
            "end_index": 17,
            "insertion_index": 17,
            "row": 0,
            "start_index": 16
          }
        ],
        [
          {
            "column": 0,
            "content": "",
            "end_index": 0,
            "insertion_index": 1,
            "row": 1,
            "start_index": 0
          },
          {
            "column": 1,
            "content": "q\n",
            "end_index": 20,
            "insertion_index": 19,
            "row": 1,
            "start_index": 18
          },
          {
            "column": 2,
            "content": "z\n",
            "end_index": 22,
            "insertion_index": 21,
            "row": 1,
            "start_index": 20
          }
        ]
      ],
      "columns": 3,
      "end_index": 30,
      "rows": 2,
      "start_index": 7,
      "type": "table"
    })json";
// In every cell of both tables insertion_index is start_index + 1 (8 gives 9, 41 gives 42), and
// content keeps its spaces and newlines. The third cell of this table's second row has all three
// indices at the int64 maximum, and its insertion_index stays at that maximum instead of wrapping,
// just as index_after's test below requires.
constexpr const char* kSecondTable = R"json(    {
      "cells": [
        [
          {
            "column": 0,
            "content": "k\n",
            "end_index": 43,
            "insertion_index": 42,
            "row": 0,
            "start_index": 41
          },
          {
            "column": 1,
            "content": "v\n",
            "end_index": 45,
            "insertion_index": 44,
            "row": 0,
            "start_index": 43
          }
        ],
        [
          {
            "column": 0,
            "content": "",
            "end_index": 46,
            "insertion_index": 46,
            "row": 1,
            "start_index": 45
          },
          {
            "column": 1,
            "content": "",
            "end_index": 47,
            "insertion_index": 47,
            "row": 1,
            "start_index": 46
          },
          {
            "column": 2,
            "content": "",
            "end_index": 9223372036854775807,
            "insertion_index": 9223372036854775807,
            "row": 1,
            "start_index": 9223372036854775807
          }
        ]
      ],
      "columns": 2,
      "end_index": 50,
      "rows": 2,
      "start_index": 40,
      "type": "table"
    })json";

// The inspection of fake::structured_document() around its tables and the header's preview (100 of
// its 150 "ä").
constexpr const char* kBodyStart = R"json({
  "body": [
    {
      "end_index": 1,
      "start_index": 0,
      "type": "section_break"
    },
    {
      "end_index": 7,
      "start_index": 1,
      "style": {
        "direction": "LEFT_TO_RIGHT",
        "namedStyleType": "HEADING_1"
      },
      "text": "Intro\n",
      "type": "paragraph"
    },
)json";
// kBodyStart stops after the heading paragraph so that the first table can be spliced in. This
// fragment opens with the comma that ends that table's entry, then places the table of contents in
// the gap from 30 to 40, between the first table's end and the second table's start.
constexpr const char* kBetweenTables = R"json(,
    {
      "end_index": 40,
      "start_index": 30,
      "type": "table_of_contents"
    },
)json";
// The last paragraph ends at 51, which is the total_length further down. Keys come out in
// alphabetical order because nlohmann::json objects are kept sorted. So footers precede headers,
// and the fragment stops inside the header's text_preview string, where inspection_answer inserts
// the preview. A footer with no elements gets element_count 0 and an empty preview.
constexpr const char* kAfterTablesToPreview = R"json(,
    {
      "end_index": 51,
      "start_index": 50,
      "style": {},
      "text": "\n",
      "type": "paragraph"
    }
  ],
  "document_id": "d1",
  "document_style": {
    "defaultHeaderId": "h.1",
    "marginTop": {
      "magnitude": 72,
      "unit": "PT"
    }
  },
  "footers": {
    "f.0": {
      "element_count": 0,
      "text_preview": ""
    },
    "f.1": {
      "element_count": 1,
      "text_preview": "Page footer\n"
    }
  },
  "headers": {
    "h.1": {
      "element_count": 2,
      "text_preview": ")json";
// The statistics count the six body entries: one section break, two paragraphs (the heading and
// the final empty one), two tables and the table of contents, which has no counter of its own.
constexpr const char* kPreviewToTables = R"json("
    }
  },
  "statistics": {
    "has_footers": true,
    "has_headers": true,
    "paragraphs": 2,
    "section_breaks": 1,
    "tables": 2,
    "total_elements": 6
  },
  "tables": [
)json";
// Closes the tables array and the record; title and total_length sort after tables, so they come
// last.
constexpr const char* kTablesEnd = R"json(
  ],
  "title": "Layout",
  "total_length": 51
})json";

// Each table constant appears twice: once in place among the body entries and once under "tables".
// One constant serves both places because both arrays indent their entries by four spaces. The
// preview is 100 "ä" characters, which is 200 bytes in UTF-8, so the truncation counts characters;
// a cut at 100 bytes would leave only 50.
std::string inspection_answer() {
  std::string preview;
  for (int i = 0; i < 100; ++i) preview += "\u00e4";
  const std::string tables = std::string(kFirstTable) + ",\n" + kSecondTable;
  return kBodyStart + std::string(kFirstTable) + kBetweenTables + kSecondTable + kAfterTablesToPreview + preview +
         kPreviewToTables + tables + kTablesEnd;
}

// A single GET with includeTabsContent=true serves the whole inspection. The answer must match
// byte for byte, including the two-space indentation of the dump and the sorted key order.
TEST(InspectStructure, TheFirstTabsElementsTablesAndDigests) {
  GoogleFixture f;
  fake::serve_document(f.google, "d1", fake::structured_document());
  auto answer = f.call("docs_inspect_structure", {{"document_id", "d1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, inspection_answer());
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/documents/d1?includeTabsContent=true");
}

// A document with no tabs member is read from its top-level body, headers, footers and
// documentStyle.
TEST(InspectStructure, ALegacyDocumentIsReadFromItsTopLevelMembers) {
  const json document = json::parse(R"({
    "title": ["not", "a", "text"],
    "body": {"content": [{"endIndex": 1, "sectionBreak": {}},
                         {"startIndex": 1, "endIndex": 2, "paragraph": {"elements": [{"textRun": {"content": "\n"}}]}}]},
    "headers": {"h": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Top"}}]}}]}},
    "footers": {},
    "documentStyle": {"pageNumberStart": 1}})");
  const json record = inspect_structure(document);
  // A title that is not a string, here an array, reads as empty.
  EXPECT_EQ(record["title"], "");
  // total_length is the last body element's end index, here 2.
  EXPECT_EQ(record["total_length"], 2);
  // The section break has no startIndex and reads as 0. A paragraph without paragraphStyle gets an
  // empty style object.
  EXPECT_EQ(record["body"], json::parse(R"([{"type": "section_break", "start_index": 0, "end_index": 1},
      {"type": "paragraph", "start_index": 1, "end_index": 2, "text": "\n", "style": {}}])"));
  EXPECT_EQ(record["section_breaks"], json::parse(R"([{"type": "section_break", "start_index": 0, "end_index": 1}])"));
  EXPECT_EQ(record["headers"], json::parse(R"({"h": {"element_count": 1, "text_preview": "Top"}})"));
  EXPECT_EQ(record["footers"], json::object());
  // Without tabs, first_tab_content returns a reference to the document itself, as the address
  // comparison shows.
  EXPECT_EQ(&first_tab_content(document), &document);
  // A tab whose documentTab lacks a body yields {"content": []} here. A tabs member that is not an
  // array, with no body anywhere, yields an empty object.
  EXPECT_EQ(document_body(json::parse(R"({"tabs": [{"documentTab": {}}], "body": {"content": []}})")),
            json::parse(R"({"content": []})"));
  EXPECT_EQ(document_body(json::parse(R"({"tabs": "odd"})")), json::object());
}

// Only integers that fit a signed 64-bit value count as indices. The floats 2.5 and 1e3, the
// string "3" and 18446744073709551615, which exceeds int64, all read as 0. Negative integers pass
// through unchanged.
TEST(InspectStructure, IndicesThatAreNotIntegersReadAsZero) {
  const json document = json::parse(R"({"body": {"content": [
    {"startIndex": 2.5, "endIndex": 1e3, "tableOfContents": {}},
    {"startIndex": "3", "endIndex": 18446744073709551615, "sectionBreak": {}},
    {"startIndex": -4, "endIndex": -2, "paragraph": "odd"}]}})");
  // A paragraph member that is not an object, here "odd", gives empty text and an empty style.
  const json record = inspect_structure(document);
  EXPECT_EQ(record["body"], json::parse(R"([{"type": "table_of_contents", "start_index": 0, "end_index": 0},
      {"type": "section_break", "start_index": 0, "end_index": 0},
      {"type": "paragraph", "start_index": -4, "end_index": -2, "text": "", "style": {}}])"));
  // total_length stays 0 even though the last end index is -2.
  EXPECT_EQ(record["total_length"], 0);
  // index_after adds one but stops at the int64 maximum instead of overflowing; -1 gives 0.
  EXPECT_EQ(index_after(9223372036854775807), 9223372036854775807);
  EXPECT_EQ(index_after(-1), 0);
}

// The 404 text from Google never reaches the caller; each tool reports its own fixed message
// instead.
TEST(InspectStructure, FailuresShowOnlyTheToolsText) {
  GoogleFixture f;
  f.google.on("GET", "/v1/documents/gone", vexa::fake::google_error(404, "Requested entity was not found."));
  auto answer = f.call("docs_inspect_structure", {{"document_id", "gone"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.message, "Failed to get document for structure inspection");
  answer = f.call("docs_debug_table_structure", {{"document_id", "gone"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.message, "Failed to get document for table debug");
  // Clearing the log first lets the final check show that an id of "." is refused by both tools
  // before any request is sent.
  f.google.clear_requests();
  for (const char* tool : {"docs_inspect_structure", "docs_debug_table_structure"}) {
    answer = f.call(tool, {{"document_id", "."}});
    EXPECT_EQ(answer.message, "invalid URL path segment \".\"") << tool;
  }
  EXPECT_TRUE(f.google.requests().empty());
}

// The debug view lists cells flat, in row-major order, and keeps row and column on each entry. It
// trims whitespace from both ends of the content, so " a\nb \n" becomes "a\nb" and "\n" becomes
// "". table_style is null for the first table and carries the second table's style as given. The
// second cell's insertion_index is 14 here, where the inspection gives 11.
constexpr const char* kDebugAnswer = R"json({
  "document_id": "d1",
  "message": "Found 2 tables in document d1",
  "tables": [
    {
      "cells": [
        {
          "column": 0,
          "content": "",
          "end_index": 10,
          "insertion_index": 9,
          "row": 0,
          "start_index": 8
        },
        {
          "column": 1,
          "content": "a\nb",
          "end_index": 16,
          "insertion_index": 14,
          "row": 0,
          "start_index": 10
        },
        {
          "column": 2,
          "content": "",
          "end_index": 17,
          "insertion_index": 17,
          "row": 0,
          "start_index": 16
        },
        {
          "column": 0,
          "content": "",
          "end_index": 0,
          "insertion_index": 1,
          "row": 1,
          "start_index": 0
        },
        {
          "column": 1,
          "content": "q",
          "end_index": 20,
          "insertion_index": 19,
          "row": 1,
          "start_index": 18
        },
        {
          "column": 2,
          "content": "z",
          "end_index": 22,
          "insertion_index": 21,
          "row": 1,
          "start_index": 20
        }
      ],
      "columns": 3,
      "element_index": 2,
      "end_index": 30,
      "rows": 2,
      "start_index": 7,
      "table_style": null
    },
    {
      "cells": [
        {
          "column": 0,
          "content": "k",
          "end_index": 43,
          "insertion_index": 42,
          "row": 0,
          "start_index": 41
        },
        {
          "column": 1,
          "content": "v",
          "end_index": 45,
          "insertion_index": 44,
          "row": 0,
          "start_index": 43
        },
        {
          "column": 0,
          "content": "",
          "end_index": 46,
          "insertion_index": 46,
          "row": 1,
          "start_index": 45
        },
        {
          "column": 1,
          "content": "",
          "end_index": 47,
          "insertion_index": 47,
          "row": 1,
          "start_index": 46
        },
        {
          "column": 2,
          "content": "",
          "end_index": 9223372036854775807,
          "insertion_index": 9223372036854775807,
          "row": 1,
          "start_index": 9223372036854775807
        }
      ],
      "columns": 2,
      "element_index": 5,
      "end_index": 50,
      "rows": 2,
      "start_index": 40,
      "table_style": {
        "tableColumnProperties": [
          {
            "widthType": "EVENLY_DISTRIBUTED"
          }
        ]
      }
    }
  ],
  "tables_count": 2
})json";

// Both tables of the structured document are reported, with element_index 2 and 5, and the message
// repeats the count of 2.
TEST(DebugTableStructure, EveryTopLevelTableWithFlatCells) {
  GoogleFixture f;
  fake::serve_document(f.google, "d1", fake::structured_document());
  auto answer = f.call("docs_debug_table_structure", {{"document_id", "d1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kDebugAnswer);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/documents/d1?includeTabsContent=true");
}

// A missing body, a tab without a body, or content that is not an array all fail with one message.
// Any content array gets an answer, even one holding no tables. A table member that is not an
// object still counts as a table, with zero indices, no cells and a null style.
TEST(DebugTableStructure, ADocumentWithoutABodyToReadFails) {
  struct Case {
    const char* document;
    const char* outcome;  // the message, or the text of an answer
  };
  const Case cases[] = {
      {R"({})", "No body content found"},
      {R"({"tabs": [{"documentTab": {}}]})", "No body content found"},
      {R"({"body": {"content": "odd"}})", "No body content found"},
      {R"({"tabs": [{"documentTab": {"body": {"content": [{"paragraph": {}}]}}}]})",
       "{\n  \"document_id\": \"d1\",\n  \"message\": \"Found 0 tables in document d1\",\n  \"tables\": [],\n  \"tables_count\": 0\n}"},
      {R"({"body": {"content": [{"table": "odd"}]}})",
       "{\n  \"document_id\": \"d1\",\n  \"message\": \"Found 1 tables in document d1\",\n  \"tables\": [\n    {\n"
       "      \"cells\": [],\n      \"columns\": 0,\n      \"element_index\": 0,\n      \"end_index\": 0,\n"
       "      \"rows\": 0,\n      \"start_index\": 0,\n      \"table_style\": null\n    }\n  ],\n  \"tables_count\": 1\n}"},
  };
  // A fresh fixture per case keeps one case's served document and requests out of the next. The
  // outcome is compared with the message on failure and with the text on success.
  for (const Case& c : cases) {
    GoogleFixture f;
    fake::serve_document(f.google, "d1", c.document);
    auto answer = f.call("docs_debug_table_structure", {{"document_id", "d1"}});
    EXPECT_EQ(answer.ok ? answer.text : answer.message, c.outcome) << c.document;
  }
}

}  // namespace
}  // namespace suitebridge::docs
