// Every Docs editing tool through the real program over pipes, against one fake Google: the main path
// of each, and the cases where the tools refuse what Docs would refuse or what could not be sent safely.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "answers.hpp"
#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/docs_editing.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
namespace fake = vexa::fake::docs_editing;

// A document with a default header holding "Old\n", and in its body a 1 x 2 table at index 5.
std::string served_document() {
  // Each cell's content starts one index after the cell, so text for cell A goes at 7 and for cell
  // B at 9.
  const json cell_a = {{"startIndex", 6}, {"content", {{{"paragraph", {{"elements", {{{"startIndex", 7}}}}}}}}}};
  const json cell_b = {{"startIndex", 8}, {"content", {{{"paragraph", {{"elements", {{{"startIndex", 9}}}}}}}}}};
  const json table = {{"startIndex", 5}, {"table", {{"tableRows", {{{"tableCells", {cell_a, cell_b}}}}}}}};
  // The header's one element spans 0 to 4, the four units of "Old\n".
  const json header = {{"content", {{{"startIndex", 0}, {"endIndex", 4}}}}};
  // The body's first element ends at 1, and the table starts at 5. This layout is what
  // docs_create_table and docs_update_headers_footers read back from the document.
  return json{{"documentId", "d1"},
              {"body", {{"content", {{{"endIndex", 1}}, table}}}},
              {"tabs", {{{"documentTab", {{"documentStyle", {{"defaultHeaderId", "h.1"}}}, {"headers", {{"h.1", header}}}}}}}}}
      .dump();
}

// When ok is false, answer holds the expected error message. A null last_body means the call must
// send no batch update at all.
struct ServedCase {
  const char* tool;
  const char* arguments;                // JSON text
  const char* answer;                   // the exact text item, or the error message when !ok
  bool ok;
  const char* last_body = nullptr;      // the body of the last batch update the call sent, if it sent one
};

// Every case runs in turn against one fake Google and one running program. Batch update POSTs pile
// up across cases, so each case counts them before and after its own call.
TEST(DocsEditingServed, EveryToolThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  fake::serve_batch_update(google, "d1");
  // The 42 passed here is what the docs_batch_update answer reports as document_length.
  fake::serve_document(google, "d1", {served_document()}, fake::length_reply(42));
  // Starts the program and connects its pipes to this fake, so each call goes through the
  // program's own request handling.
  suitebridge::testing::ServedSuitebridge served(google);

  // Order matters only for the running POST count. Each case's own checks use the posts it adds.
  // Worked values: "#FFFFFF" becomes red, green and blue of 1.0. "a" plus the emoji is 1 + 2
  // UTF-16 units, so bullets span 3 to 6. A list with no text adds the nine units of "List item"
  // to its index. At index 5 the table is found and filled: B at 9 goes before A at 7, so writing
  // B leaves A's index unchanged. The header edit deletes 0 to 3 and keeps the final newline of
  // "Old\n".
  const ServedCase cases[] = {
      {"docs_batch_update",
       R"({"document_id":"d1","operations":[{"type":"insert_doc_tab","title":"Notes","parent_tab_id":"t.0"},
                                            {"type":"update_document_style","background_color":"#FFFFFF"}]})",
       R"json({
  "created_tabs": [
    {
      "tab_id": "t.1"
    }
  ],
  "document_id": "d1",
  "document_length": 42,
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Successfully executed 2 operations (insert_doc_tab, update_document_style) on document d1",
  "operation_summary": [
    "insert_doc_tab",
    "update_document_style"
  ],
  "operations_count": 2,
  "replies_count": 2,
  "requests_count": 2,
  "summary": "Applied 2 operations to document 'd1'\nOperations: insert_doc_tab, update_document_style\nResults: 2 API requests executed, 2 replies\nLink: https://docs.google.com/document/d/d1/edit"
})json",
       true,
       R"({"requests":[{"addDocumentTab":{"tabProperties":{"index":0,"parentTabId":"t.0","title":"Notes"}}},)"
       R"({"updateDocumentStyle":{"documentStyle":{"background":{"color":{"color":{"rgbColor":{"blue":1.0,"green":1.0,"red":1.0}}}}},)"
       R"("fields":"background"}}]})"},
      {"docs_batch_update", R"({"document_id":"d1","operations":[{"type":"create_header","header_footer_type":"EVEN_PAGE"}]})",
       "Failed to map operation 'create_header': create_header: header_footer_type EVEN_PAGE cannot be created: the "
       "Docs API creates only DEFAULT headers and footers",
       false},
      {"docs_batch_update", R"({"document_id":"d1","operations":[{"type":"create_bullet_list","nesting_level":9}]})",
       "Failed to map operation 'create_bullet_list': create_bullet_list: nesting_level must be at most 8 (Docs lists "
       "have nine levels, 0 to 8), got 9",
       false},
      {"docs_batch_update", R"({"document_id":"d1","operations":[{"type":"update_section_style","column_count":4}]})",
       "Failed to map operation 'update_section_style': update_section_style: column_count must be at most 3 (a "
       "section has at most three columns), got 4",
       false},
      {"docs_batch_update", R"({"document_id":"..","operations":[{"type":"insert_text"}]})",
       "invalid URL path segment \"..\"", false},
      {"docs_update_paragraph_style",
       R"({"document_id":"d1","start_index":1,"end_index":9,"style":{"heading_level":1}})",
       R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Updated paragraph style (namedStyleType) for range 1-9 in document d1",
  "range": {
    "end_index": 9,
    "start_index": 1
  },
  "style_fields": [
    "namedStyleType"
  ]
})json",
       true,
       R"({"requests":[{"updateParagraphStyle":{"fields":"namedStyleType","paragraphStyle":{"namedStyleType":"HEADING_1"},)"
       R"("range":{"endIndex":9,"startIndex":1}}}]})"},
      {"docs_insert_elements", R"({"document_id":"d1","elements":[{"type":"list","index":3,"text":"a\ud83d\ude00"}]})",
       R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "operations": [
    "Inserted unordered list at index 3"
  ],
  "replies": [
    {},
    {}
  ]
})json",
       true,
       "{\"requests\":[{\"insertText\":{\"location\":{\"index\":3},\"text\":\"a\U0001F600\\n\"}},"
       R"({"createParagraphBullets":{"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE","range":{"endIndex":6,"startIndex":3}}}]})"},
      {"docs_insert_elements", R"({"document_id":"d1","elements":[{"type":"list","index":9223372036854775807}]})",
       "Index out of range: 9223372036854775807 + 9 does not fit in a signed 64-bit integer", false},
      {"docs_insert_image", R"({"document_id":"d1","image_url":"https://i.test/a.png","index":0})",
       answers::kImageAnswer,
       true, R"({"requests":[{"insertInlineImage":{"location":{"index":1},"uri":"https://i.test/a.png"}}]})"},
      {"docs_create_table", R"({"document_id":"d1","index":5,"rows":1,"columns":2,"data":[["A","B"]]})",
       R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Created 1x2 table at index 5 in document d1 (populated with data)",
  "table": {
    "columns": 2,
    "index": 5,
    "populated": true,
    "rows": 1
  }
})json",
       true,
       R"({"requests":[{"insertText":{"location":{"index":9},"text":"B"}},)"
       R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":10,"startIndex":9},"textStyle":{"bold":true}}},)"
       R"({"insertText":{"location":{"index":7},"text":"A"}},)"
       R"({"updateTextStyle":{"fields":"bold","range":{"endIndex":8,"startIndex":7},"textStyle":{"bold":true}}}]})"},
      // The only table starts before index 6: nothing is written into it.
      {"docs_create_table", R"({"document_id":"d1","index":6,"rows":1,"columns":2,"data":[["A","B"]]})",
       R"json({
  "document_id": "d1",
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Created 1x2 table at index 6 in document d1",
  "table": {
    "columns": 2,
    "index": 6,
    "populated": false,
    "rows": 1
  }
})json",
       true, R"({"requests":[{"insertTable":{"columns":2,"location":{"index":6},"rows":1}}]})"},
      {"docs_update_headers_footers", R"({"document_id":"d1","operations":[{"content":"Title"}]})",
       answers::kHeaderUpdatedAnswer,
       true,
       R"({"requests":[{"deleteContentRange":{"range":{"endIndex":3,"segmentId":"h.1","startIndex":0}}},)"
       R"({"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"Title"}}]})"},
      {"docs_update_headers_footers",
       R"({"document_id":"d1","operations":[{"section_type":"footer","header_footer_type":"FIRST_PAGE_ONLY"}]})",
       "Document has no first-page footer to update: the Docs API creates only default headers and footers (add the "
       "first-page footer in the Docs editor first)",
       false},
  };
  // A fatal failure in one case stops the loop, so later cases are not run on a broken state.
  for (const ServedCase& c : cases) {
    // Taken before the call, so a case that sends nothing can be told apart from one that does.
    const std::size_t posts_before = google.count("POST", fake::batch_update_path("d1"));
    auto answer = served.call(c.tool, json::parse(c.arguments));
    // Carries the tool and its arguments into the failure message, so the failing case is clear.
    ASSERT_NO_FATAL_FAILURE(
        suitebridge::testing::expect_answer(answer, c.ok, c.answer, std::string(c.tool) + " " + c.arguments));
    const auto posts = google.requests_to("POST", fake::batch_update_path("d1"));
    // Only the last POST is compared. docs_create_table's cell writes follow an earlier insert, so
    // last_body holds just the final batch update.
    if (c.last_body != nullptr) {
      ASSERT_GT(posts.size(), posts_before) << c.tool;
      EXPECT_EQ(posts.back().body, c.last_body) << c.tool << " " << c.arguments;
    } else {
      // Catches a refusal that still sent a request to Docs.
      EXPECT_EQ(posts.size(), posts_before) << c.tool << " " << c.arguments << " sent a batch update";
    }
  }
}

// The words a model writes for Docs' values, each through the real program: the value the batch update
// sends (at `path` in its one request), or the refusal, with nothing sent.
struct WordCase {
  // Each case is one docs_batch_update operation. It either maps a word to the value Docs expects,
  // or names the exact refusal.
  const char* operation;  // JSON text
  const char* path;       // JSON pointer into the request, or the refusal's message when `value` is null
  const char* value;
};

// The served document is needed because some operations read the document before their batch
// update.
TEST(DocsEditingServed, WordsAModelWrites) {
  vexa::fake::FakeGoogle google;
  fake::serve_batch_update(google, "d1");
  fake::serve_document(google, "d1", {served_document()});
  suitebridge::testing::ServedSuitebridge served(google);

  // Case does not matter, and common synonyms are accepted. Left and right map to START and END,
  // "Centre" to CENTER, and "center" in a table cell maps to MIDDLE. A word outside the accepted
  // set, a weight with no family, and a column count of 0 are refused before sending.
  const WordCase cases[] = {
      {R"({"type":"update_paragraph_style","alignment":"left"})", "/updateParagraphStyle/paragraphStyle/alignment", "START"},
      {R"({"type":"update_paragraph_style","alignment":"right"})", "/updateParagraphStyle/paragraphStyle/alignment", "END"},
      {R"({"type":"update_paragraph_style","alignment":"Centre"})", "/updateParagraphStyle/paragraphStyle/alignment", "CENTER"},
      {R"({"type":"update_paragraph_style","alignment":"justified"})", "/updateParagraphStyle/paragraphStyle/alignment",
       "JUSTIFIED"},
      {R"({"type":"update_paragraph_style","direction":"rtl"})", "/updateParagraphStyle/paragraphStyle/direction",
       "RIGHT_TO_LEFT"},
      {R"({"type":"update_paragraph_style","named_style_type":"heading 1"})",
       "/updateParagraphStyle/paragraphStyle/namedStyleType", "HEADING_1"},
      {R"({"type":"update_paragraph_style","named_style_type":"title"})",
       "/updateParagraphStyle/paragraphStyle/namedStyleType", "TITLE"},
      {R"({"type":"format_text","start_index":1,"end_index":2,"baseline_offset":"super"})",
       "/updateTextStyle/textStyle/baselineOffset", "SUPERSCRIPT"},
      {R"({"type":"format_text","start_index":1,"end_index":2,"baseline_offset":"sub"})",
       "/updateTextStyle/textStyle/baselineOffset", "SUBSCRIPT"},
      {R"({"type":"create_bullet_list","start_index":1,"end_index":2,"list_type":"ordered"})",
       "/createParagraphBullets/bulletPreset", "NUMBERED_DECIMAL_ALPHA_ROMAN"},
      {R"({"type":"insert_section_break","section_type":"continuous"})", "/insertSectionBreak/sectionType", "CONTINUOUS"},
      {R"({"type":"update_section_style","content_direction":"ltr"})", "/updateSectionStyle/sectionStyle/contentDirection",
       "LEFT_TO_RIGHT"},
      {R"({"type":"update_section_style","column_separator_style":"none"})",
       "/updateSectionStyle/sectionStyle/columnSeparatorStyle", "NONE"},
      {R"({"type":"update_document_style","document_mode":"pageless"})",
       "/updateDocumentStyle/documentStyle/documentFormat/documentMode", "PAGELESS"},
      {R"({"type":"update_table_cell_style","content_alignment":"center"})",
       "/updateTableCellStyle/tableCellStyle/contentAlignment", "MIDDLE"},
      {R"({"type":"update_table_column_properties","width_type":"fixed_width","width":90})",
       "/updateTableColumnProperties/tableColumnProperties/widthType", "FIXED_WIDTH"},
      {R"({"type":"update_paragraph_style","alignment":"middle"})",
       "Failed to map operation 'update_paragraph_style': update_paragraph_style: alignment \"middle\" is not accepted: "
       "use START, CENTER, END or JUSTIFIED (or left, right, center, centre, centered, centred, justify)",
       nullptr},
      {R"({"type":"format_text","start_index":1,"end_index":2,"font_weight":700})",
       "Failed to map operation 'format_text': format_text: font_weight needs font_family (Docs sets a weight only with "
       "its font family)",
       nullptr},
      {R"({"type":"update_section_style","column_count":0})",
       "Failed to map operation 'update_section_style': update_section_style: column_count must be at least 1 (a "
       "section has one to three columns), got 0",
       nullptr},
  };
  // The count before each call shows whether this case sent exactly one batch update or none.
  for (const WordCase& c : cases) {
    const std::size_t posts_before = google.count("POST", fake::batch_update_path("d1"));
    // Each operation runs alone, so request 0 is the one it mapped to.
    const json arguments = {{"document_id", "d1"}, {"operations", {json::parse(c.operation)}}};
    auto answer = served.call("docs_batch_update", arguments);
    const auto posts = google.requests_to("POST", fake::batch_update_path("d1"));
    // For refusals, path holds the expected message and nothing must have been sent.
    if (c.value == nullptr) {
      EXPECT_EQ(answer.code, -32603) << c.operation;
      EXPECT_EQ(answer.message, c.path) << c.operation;
      EXPECT_EQ(posts.size(), posts_before) << c.operation << " sent a batch update";
      continue;
    }
    ASSERT_TRUE(answer.ok) << c.operation << " " << answer;
    ASSERT_EQ(posts.size(), posts_before + 1) << c.operation;
    // at() throws if requests is missing or empty. The test then fails instead of reading past the
    // end.
    const json request = json::parse(posts.back().body).at("requests").at(0);
    // A path that is missing yields null. The check then fails by comparison instead of throwing.
    EXPECT_EQ(request.value(json::json_pointer(c.path), json()), c.value) << c.operation;
  }
}

}  // namespace
}  // namespace suitebridge::docs
