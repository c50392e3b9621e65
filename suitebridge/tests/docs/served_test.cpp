// Every Docs reading tool through the real program over pipes, against one fake Google: the main path
// of each, and the ids and sizes that are refused before anything is sent or read.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "answers.hpp"
#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/comments.hpp"
#include "vexa/fake/google/docs.hpp"
#include "vexa/fake/google/docs_editing.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
namespace fake = vexa::fake::docs;

struct ServedCase {
  const char* tool;
  const char* arguments;  // JSON text
  bool ok;
  std::string answer;     // the exact text item, or the error message when !ok
};

// Every row shares one FakeGoogle and one running program, so the request log grows across rows.
// The fake gets all its replies before the program is built, and each row measures only its own
// requests against the log size it saw before the call.
TEST(DocsReadingServed, EveryToolThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  fake::serve_document(google, "tabbed", fake::tabbed_document());
  fake::serve_document(google, "rich", fake::rich_document());
  // The smallest body: a section break ending at 1 with no startIndex, then a paragraph holding
  // only the newline from 1 to 2. The inspect_structure row expects it read as start_index 0,
  // total_length 2, one paragraph and one section break.
  fake::serve_document(google, "small", R"({"title": "S", "body": {"content": [{"endIndex": 1, "sectionBreak": {}},
      {"startIndex": 1, "endIndex": 2, "paragraph": {"elements": [{"textRun": {"content": "\n"}}]}}]}})");
  // A document with a title and no body, which docs_debug_table_structure is expected to refuse
  // with an error rather than report zero tables.
  fake::serve_document(google, "bodiless", R"({"title": "B"})");
  fake::serve_creation(google, "new-doc");
  // One listing serves both docs_search and docs_list_in_folder. The name holds an apostrophe, and
  // the search summary expects it echoed as given, with the modified time cut to its date part.
  fake::serve_listing(google, R"([{"id": "a1", "name": "O'Brien", "modifiedTime": "2024-05-01T10:20:30.000Z"}])");
  // Four bytes give size_bytes 4, and the base64 text in that row's answer is their encoding.
  fake::serve_pdf(google, "small", fake::pdf_bytes(4));
  // 5 * 1024 * 1024 + 1 is 5242881 bytes, one byte over the 5242880-byte limit the error message
  // names, so the row checks the boundary itself and not just a large file.
  fake::serve_pdf(google, "huge", fake::pdf_bytes(5 * 1024 * 1024 + 1));
  vexa::fake::comments::serve_comments(google, "small", R"([{"id": "c1", "content": "Hm", "author": {"displayName": "Ann"}}])");
  vexa::fake::docs_editing::serve_batch_update(google, "small");
  suitebridge::testing::ServedSuitebridge served(google);

  // Rows run in order against the same fake. The folder row must follow the search row for the
  // listing check after the loop, and the ".." rows rely on the request count taken around each
  // call.
  const ServedCase cases[] = {
      {"docs_get_content", R"({"document_id": "tabbed"})", true, answers::kTabbedContentAnswer},
      {"docs_get_as_markdown", R"({"document_id": "rich"})", true, answers::kRichMarkdown},
      {"docs_inspect_structure", R"({"document_id": "small"})", true, R"json({
  "body": [
    {
      "end_index": 1,
      "start_index": 0,
      "type": "section_break"
    },
    {
      "end_index": 2,
      "start_index": 1,
      "style": {},
      "text": "\n",
      "type": "paragraph"
    }
  ],
  "document_id": "small",
  "document_style": {},
  "footers": {},
  "headers": {},
  "statistics": {
    "has_footers": false,
    "has_headers": false,
    "paragraphs": 1,
    "section_breaks": 1,
    "tables": 0,
    "total_elements": 2
  },
  "tables": [],
  "title": "S",
  "total_length": 2
})json"},
      {"docs_debug_table_structure", R"({"document_id": "small"})", true, R"json({
  "document_id": "small",
  "message": "Found 0 tables in document small",
  "tables": [],
  "tables_count": 0
})json"},
      {"docs_debug_table_structure", R"({"document_id": "bodiless"})", false, "No body content found"},
      {"docs_modify_text", R"({"document_id": "small", "operations": [{"action": "delete", "start_index": 1, "end_index": 2}]})",
       true, R"json({
  "document_id": "small",
  "link": "https://docs.google.com/document/d/small/edit",
  "operations": [
    "Deleted text from index 1 to 2"
  ],
  "replies": [
    {}
  ]
})json"},
      {"docs_modify_text", R"({"document_id": "small", "operations": [{"action": "append"}]})", false,
       "Unknown modify_text action: 'append'"},
      {"docs_find_and_replace", R"({"document_id": "small", "find_text": "a", "replace_text": "b"})", true, R"json({
  "document_id": "small",
  "find_text": "a",
  "link": "https://docs.google.com/document/d/small/edit",
  "message": "Replaced 1 occurrence(s) of 'a' with 'b' in document small",
  "occurrences_changed": 1,
  "replace_text": "b"
})json"},
      {"docs_create", R"({"title": "Plan"})", true, R"json({
  "document_id": "new-doc",
  "link": "https://docs.google.com/document/d/new-doc/edit",
  "message": "Created Google Doc 'Plan' (ID: new-doc). Document is empty (body starts at index 1, total length 2).",
  "summary": "Created document 'Plan'\nID: new-doc\nLink: https://docs.google.com/document/d/new-doc/edit\nDocument is empty (body starts at index 1, total length 2).",
  "title": "Plan"
})json"},
      {"docs_search", R"({"query": "O'Brien"})", true, R"json({
  "files": [
    {
      "id": "a1",
      "modifiedTime": "2024-05-01T10:20:30.000Z",
      "name": "O'Brien"
    }
  ],
  "query": "O'Brien",
  "results_count": 1,
  "summary": "Search results for 'O'Brien' (1 documents):\n1. O'Brien -- Modified: 2024-05-01\n   ID: a1"
})json"},
      {"docs_list_in_folder", R"({"folder_id": "x' or '1'='1", "max_results": 0})", true, R"json({
  "files": [],
  "folder_id": "x' or '1'='1",
  "results_count": 0,
  "summary": "Documents in folder 'x' or '1'='1' (0 found):"
})json"},
      {"docs_export_to_pdf", R"({"document_id": "small"})", true, R"json({
  "content_base64": "JVBERg==",
  "document_id": "small",
  "format": "pdf",
  "message": "Exported document small as PDF (4 bytes)",
  "size_bytes": 4
})json"},
      {"docs_export_to_pdf", R"({"document_id": "huge"})", false,
       "Failed to export document as PDF: the PDF of document huge is larger than 5242880 bytes (5 MiB), more than one "
       "answer can carry"},
      {"docs_list_comments", R"({"document_id": "small"})", true, R"json({
  "comments": [
    {
      "anchor_text": "",
      "author": "Ann",
      "content": "Hm",
      "id": "c1",
      "replies": [],
      "resolved": false
    }
  ],
  "comments_count": 1,
  "document_id": "small",
  "summary": "Comments on document (1):\n1. Ann: Hm"
})json"},
      {"docs_manage_comment", R"({"document_id": "small", "action": "resolve", "comment_id": "c1"})", true, R"json({
  "action": "resolve",
  "comment_id": "c1",
  "message": "Resolved comment c1 on document small"
})json"},
      {"docs_manage_comment", R"({"document_id": "small", "action": "delete", "comment_id": ".."})", false,
       "invalid URL path segment \"..\""},
      {"docs_get_content", R"({"document_id": ".."})", false, "invalid URL path segment \"..\""},
  };
  for (const ServedCase& c : cases) {
    // Taken before the call so that a row's own requests are the difference, not everything
    // earlier rows sent.
    const std::size_t before = google.requests().size();
    // The arguments are parsed only when the row runs, so a malformed row fails here at
    // json::parse.
    auto answer = served.call(c.tool, json::parse(c.arguments));
    // ASSERT_NO_FATAL_FAILURE stops the whole loop when expect_answer fails fatally, and the tool
    // name with its arguments labels the row that failed.
    ASSERT_NO_FATAL_FAILURE(
        suitebridge::testing::expect_answer(answer, c.ok, c.answer, std::string(c.tool) + " " + c.arguments));
    // Only rows whose arguments hold the quoted string ".." get this check: the manage_comment
    // delete and the get_content row. Both must be refused before any request leaves the program.
    if (std::string(c.arguments).find("\"..\"") != std::string::npos) {
      EXPECT_EQ(google.requests().size(), before) << c.tool << " sent a request for \"..\"";
    }
  }
  // The folder id went into the Drive query as one literal, so it cannot widen the query.
  const auto listings = google.requests_to("GET", "/drive/v3/files");
  // Exactly two Drive listings are expected, from docs_search and docs_list_in_folder, and index 1
  // is the folder row because it runs later.
  ASSERT_EQ(listings.size(), 2u);
  // The first query pair is the Drive query. Every single quote in x' or '1'='1 is preceded by a
  // backslash, giving 'x\' or \'1\'=\'1', so the whole id stays inside one quoted literal ahead of
  // "in parents".
  EXPECT_EQ(listings[1].query_pairs()[0].second,
            "'x\\' or \\'1\\'=\\'1' in parents and mimeType='application/vnd.google-apps.document' and trashed=false");
}

}  // namespace
}  // namespace suitebridge::docs
