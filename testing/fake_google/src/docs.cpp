/*
 * Registers fake Docs and Drive routes that serve canned documents, a created document, a file
 * listing and a PDF export, and builds the canned document texts the tests pass to them. Each
 * serve_ function registers one handler on the FakeHttpServer under a fixed method and path.
 * Handlers that read the query check for required parameters first and answer a missing one with a
 * Google-format 400. The three document builders only return JSON text; passing one to
 * serve_document is what puts it behind the document's GET path, and pdf_bytes makes an export
 * body of an exact length.
 */
#include "vexa/fake/google/docs.hpp"

#include <nlohmann/json.hpp>

#include "vexa/fake/google/docs_editing.hpp"
#include "vexa/fake/google/drive.hpp"
#include "vexa/fake/google/errors.hpp"

namespace vexa::fake::docs {

namespace {

using nlohmann::json;

// Scans the query pairs in order and returns the first value named `name`; an absent parameter and
// one sent with an empty value both give "", so callers cannot tell them apart.
std::string query_value(const RecordedRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.query_pairs()) {
    if (key == name) return value;
  }
  return "";
}

}  // namespace

// The path comes from docs_editing::document_path, so this route and the batchUpdate fake encode
// the id the same way.
void serve_document(FakeHttpServer& google, std::string_view id, std::string document) {
  google.on("GET", docs_editing::document_path(id), Reply::json(200, std::move(document)));
}

void serve_creation(FakeHttpServer& google, std::string id) {
  // The id is captured by value, so every creation on this server returns the same documentId,
  // however many documents are created.
  google.on("POST", "/v1/documents", [id](const RecordedRequest& request) {
    // Parsing with exceptions off turns a malformed body into a discarded value, which fails
    // is_object below, so a bad body falls back to the default title instead of throwing.
    const json body = json::parse(request.body, nullptr, false);
    // A present title is copied as whatever JSON type was sent. The body is the smallest a new
    // document has: a section break ending at index 1 and one paragraph holding a lone newline
    // from 1 to 2.
    json document = {{"documentId", id},
                     {"title", body.is_object() && body.contains("title") ? body["title"] : json("Untitled document")},
                     {"body", {{"content", json::array({{{"endIndex", 1}, {"sectionBreak", json::object()}},
                                                        {{"startIndex", 1}, {"endIndex", 2},
                                                         {"paragraph", {{"elements", json::array({{{"textRun", {{"content", "\n"}}}}})}}}}})}}}};
    return Reply::json(200, document.dump());
  });
}

void serve_listing(FakeHttpServer& google, std::string files) {
  // `files` is parsed once, when the route is registered, so invalid JSON throws here rather than
  // on a request. Every call then lists the same array in its stored order.
  google.on("GET", "/drive/v3/files", [all = json::parse(files)](const RecordedRequest& request) {
    // Both q and fields are only checked for presence; their values never filter or shape the
    // listing.
    if (query_value(request, "q").empty()) return google_error(400, "Invalid Value: q");
    if (query_value(request, "fields").empty()) return google_error(400, "Invalid Value: fields");
    std::size_t page = 100;
    // pageSize caps the count, default 100. For example, pageSize=2 over five files returns the
    // first two, and pageSize=0 returns an empty list. std::stoul throws on a value that does not
    // start with a digit.
    if (const std::string size = query_value(request, "pageSize"); !size.empty()) page = std::stoul(size);
    json listed = json::array();
    for (const json& file : all) {
      // Stopping at the cap leaves the rest unlisted, and the reply carries no page token to reach
      // them.
      if (listed.size() >= page) break;
      listed.push_back(file);
    }
    return Reply::json(200, json{{"files", listed}}.dump());
  });
}

void serve_pdf(FakeHttpServer& google, std::string_view id, std::string pdf) {
  google.on("GET", drive::file_path(id) + "/export", [pdf = std::move(pdf)](const RecordedRequest& request) {
    // Only the exact text application/pdf passes; a missing value, one with parameters, or one
    // with different casing gets the 400.
    if (query_value(request, "mimeType") != "application/pdf") return google_error(400, "Invalid Value: mimeType");
    return Reply::text(200, pdf, "application/pdf");
  });
}

// Returns exactly `size` bytes that start with a PDF header and, when there is room, end with the
// EOF marker.
std::string pdf_bytes(std::size_t size) {
  std::string bytes = "%PDF-1.7\n";
  const std::string end = "\n%%EOF";
  // Filler bytes follow (i * 37 + 11) % 256, so i = 0 gives 11 and i = 1 gives 48. The loop stops
  // once header, filler and the six-byte end together reach `size`; for example, size 20 adds five
  // filler bytes after the nine-byte header.
  for (std::size_t i = 0; bytes.size() + end.size() < size; ++i) bytes += static_cast<char>((i * 37 + 11) % 256);
  bytes += end;
  // substr only shortens the text when `size` is below 15, the header and end marker together. The
  // end marker and then part of the header are cut off, and size 0 gives an empty text.
  return bytes.substr(0, size);
}

// A document kept in tabs rather than a top-level body: three top-level tabs, with child tabs
// nested two levels deep under the first. It gives a tab walker its edge cases: a child with no
// tabId, a child with no title, a tab whose body is only a newline but which has a child, a
// documentTab with no body at all, a run with spaces at both ends, and a paragraph split over two
// runs. The indices agree with the text; for example, "Welcome\n" spans 1 to 9.
std::string tabbed_document() {
  return R"json({
  "documentId": "tabbed",
  "title": "Team Handbook",
  "tabs": [
    {"tabProperties": {"tabId": "t.0", "title": "Intro"},
     "documentTab": {"body": {"content": [
       {"endIndex": 1, "sectionBreak": {}},
       {"startIndex": 1, "endIndex": 9, "paragraph": {"elements": [{"textRun": {"content": "Welcome\n"}}],
                                                      "paragraphStyle": {"namedStyleType": "HEADING_1"}}},
       {"startIndex": 9, "endIndex": 26, "paragraph": {"elements": [{"textRun": {"content": "Read this first"}},
                                                                    {"textRun": {"content": ".\n"}}]}}]}},
     "childTabs": [
       {"tabProperties": {"tabId": "t.1", "title": "Details"},
        "documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "  Spaces kept  \n"}}]}}]}},
        "childTabs": [
          {"tabProperties": {"tabId": "t.2"},
           "documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Deep note\n"}}]}}]}}}]}]},
    {"tabProperties": {"tabId": "t.3", "title": "Empty"},
     "documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "\n"}}]}}]}},
     "childTabs": [
       {"tabProperties": {"title": "Under empty"},
        "documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Still read\n"}}]}}]}}}]},
    {"tabProperties": {"tabId": "t.5", "title": "No body"}, "documentTab": {}}
  ]
})json";
}

// A single-body document that puts many element kinds side by side for text export. It has styled
// runs (bold, italic, strikethrough, links, a font family) and bullets whose glyphs are looked up
// in `lists` by listId and nestingLevel. The numbered list is interrupted by empty, plain and
// NORMAL_TEXT paragraphs and resumes, and a list has levels with no glyph. It also has nested
// tables and a cell with a pipe character, people with only a name or only an email, rich links
// and dates with and without display text, and inline objects resolved through `inlineObjects`
// with full, partial and empty properties. Auto text, an equation and a horizontal rule appear
// too. The footnotes cite each other in a cycle (fn.a cites fn.c, which cites fn.a), one is cited
// twice, one holds a table, and one reference names an id absent from `footnotes`.
std::string rich_document() {
  return R"json({
  "documentId": "rich",
  "title": "Release Notes",
  "body": {"content": [
    {"endIndex": 1, "sectionBreak": {}},
    {"paragraph": {"elements": [{"textRun": {"content": "Release 2.0\n"}}], "paragraphStyle": {"namedStyleType": "TITLE"}}},
    {"paragraph": {"elements": [
      {"textRun": {"content": "Bold ", "textStyle": {"bold": true}}},
      {"textRun": {"content": "both", "textStyle": {"bold": true, "italic": true}}},
      {"textRun": {"content": " and "}},
      {"textRun": {"content": "gone", "textStyle": {"strikethrough": true, "italic": true, "link": {"url": "https://x.test/g"}}}},
      {"textRun": {"content": " run "}},
      {"textRun": {"content": "make test", "textStyle": {"bold": true, "weightedFontFamily": {"fontFamily": "Consolas"},
                                                         "link": {"url": "https://x.test/c"}}}},
      {"footnoteReference": {"footnoteId": "fn.a"}},
      {"textRun": {"content": "\n"}}]}},
    {"paragraph": {"elements": [{"textRun": {"content": "Apples\n"}}], "bullet": {"listId": "bul"}}},
    {"paragraph": {"elements": [{"textRun": {"content": "Green\n"}}], "bullet": {"listId": "bul", "nestingLevel": 1}}},
    {"paragraph": {"elements": [{"textRun": {"content": "Loose\n"}}], "bullet": {"listId": "other"}}},
    {"paragraph": {"elements": [{"textRun": {"content": "Steps\n"}}], "paragraphStyle": {"namedStyleType": "HEADING_2"}}},
    {"paragraph": {"elements": [{"textRun": {"content": "Install\n"}}], "bullet": {"listId": "num"}}},
    {"paragraph": {"elements": [{"textRun": {"content": "Configure\n"}}], "bullet": {"listId": "num", "nestingLevel": 0}}},
    {"paragraph": {"elements": [{"textRun": {"content": "Detail\n"}}], "bullet": {"listId": "num", "nestingLevel": 2}}},
    {"paragraph": {"elements": [{"textRun": {"content": "\n"}}]}},
    {"paragraph": {"elements": [{"textRun": {"content": "Between\n"}}]}},
    {"paragraph": {"elements": [{"textRun": {"content": "Run\n"}}], "bullet": {"listId": "num"}}},
    {"paragraph": {"elements": [{"textRun": {"content": "After\n"}}], "paragraphStyle": {"namedStyleType": "NORMAL_TEXT"}}},
    {"paragraph": {"elements": [{"textRun": {"content": "Again\n"}}], "bullet": {"listId": "num"}}},
    {"paragraph": {"elements": [{"textRun": {"content": " "}},
                                {"textRun": {"content": "Done task\n", "textStyle": {"strikethrough": true}}}],
                   "bullet": {"listId": "chk"}}},
    {"paragraph": {"elements": [{"textRun": {"content": "Open task\n"}}], "bullet": {"listId": "chk", "nestingLevel": 1}}},
    {"paragraph": {"elements": [{"dateElement": {"dateElementProperties": {"timestamp": "2024-05-01T10:00:00Z"}}}],
                   "bullet": {"listId": "chk"}}},
    {"table": {"tableRows": [
      {"tableCells": [
        {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Name\n"}}]}}]},
        {"content": [{"paragraph": {"elements": [{"textRun": {"content": "A|B\n"}}]}}]},
        {"content": [{"paragraph": {"elements": [{"textRun": {"content": "One\n"}}]}},
                     {"paragraph": {"elements": [{"textRun": {"content": "Two\n"}}]}}]}]},
      {"tableCells": [
        {"content": [{"paragraph": {"elements": [{"textRun": {"content": "x\n"}}]}}]},
        {"content": [{"paragraph": {"elements": [{"textRun": {"content": "\n"}}]}}]},
        {"content": [{"paragraph": {"elements": [{"textRun": {"content": "outer\n"}}]}},
                     {"table": {"tableRows": [{"tableCells": [
                       {"content": [{"paragraph": {"elements": [{"textRun": {"content": "inner\n"}}]}}]}]}]}}]}]}]}},
    {"paragraph": {"elements": [
      {"person": {"personProperties": {"name": "Ann", "email": "ann@x.test"}}},
      {"textRun": {"content": ", "}},
      {"person": {"personProperties": {"name": "Bob"}}},
      {"textRun": {"content": ", "}},
      {"person": {"personProperties": {"email": "cy@x.test"}}},
      {"textRun": {"content": "; "}},
      {"richLink": {"richLinkProperties": {"title": "Spec", "uri": "https://x.test/spec"}}},
      {"textRun": {"content": " "}},
      {"richLink": {"richLinkProperties": {"uri": "https://x.test/raw"}}},
      {"textRun": {"content": " "}},
      {"dateElement": {"dateElementProperties": {"displayText": "May 1, 2024", "timestamp": "2024-05-01T00:00:00Z"}}},
      {"textRun": {"content": " "}},
      {"inlineObjectElement": {"inlineObjectId": "img.logo"}},
      {"textRun": {"content": " "}},
      {"inlineObjectElement": {"inlineObjectId": "img.chart"}},
      {"textRun": {"content": " "}},
      {"inlineObjectElement": {"inlineObjectId": "img.bare"}},
      {"textRun": {"content": " p."}},
      {"autoText": {"type": "PAGE_NUMBER"}},
      {"textRun": {"content": " "}},
      {"equation": {}},
      {"textRun": {"content": " \uE907 chip\n"}}]}},
    {"paragraph": {"elements": [{"horizontalRule": {}}, {"textRun": {"content": "\n"}}]}},
    {"paragraph": {"elements": [
      {"textRun": {"content": "See also"}}, {"footnoteReference": {"footnoteId": "fn.b"}},
      {"textRun": {"content": " and again"}}, {"footnoteReference": {"footnoteId": "fn.a"}},
      {"textRun": {"content": " and"}}, {"footnoteReference": {"footnoteId": "fn.missing"}},
      {"textRun": {"content": "\n"}}]}}
  ]},
  "lists": {
    "bul": {"listProperties": {"nestingLevels": [{"glyphSymbol": "\u25cf"},
                                                 {"glyphSymbol": "\u25cb", "glyphType": "GLYPH_TYPE_UNSPECIFIED"}]}},
    "num": {"listProperties": {"nestingLevels": [{"glyphType": "DECIMAL"}, {"glyphType": "ALPHA"},
                                                 {"glyphType": "ROMAN", "glyphSymbol": "x"}]}},
    "chk": {"listProperties": {"nestingLevels": [{}, {"glyphType": "GLYPH_TYPE_UNSPECIFIED"}]}}
  },
  "inlineObjects": {
    "img.logo": {"inlineObjectProperties": {"embeddedObject": {"title": "Logo", "description": "ignored",
                                                               "imageProperties": {"contentUri": "https://x.test/logo.png"}}}},
    "img.chart": {"inlineObjectProperties": {"embeddedObject": {"description": "A chart"}}},
    "img.bare": {"inlineObjectProperties": {}}
  },
  "footnotes": {
    "fn.a": {"footnoteId": "fn.a", "content": [{"paragraph": {"elements": [
      {"textRun": {"content": " First note cites"}}, {"footnoteReference": {"footnoteId": "fn.c"}},
      {"textRun": {"content": "\n"}}]}}]},
    "fn.b": {"footnoteId": "fn.b", "content": [
      {"paragraph": {"elements": [{"textRun": {"content": " Second\n"}}]}},
      {"table": {"tableRows": [{"tableCells": [{"content": [{"paragraph": {"elements": [{"textRun": {"content": "t\n"}}]}}]}]}]}}]},
    "fn.c": {"footnoteId": "fn.c", "content": [{"paragraph": {"elements": [
      {"textRun": {"content": " Nested note"}}, {"footnoteReference": {"footnoteId": "fn.a"}},
      {"textRun": {"content": "\n"}}]}}]}
  }
})json";
}

// A tabbed document with explicit indices and malformed pieces for code that reads structure and
// positions. These include a string where a cell object belongs, cells without content, empty
// table objects, a startIndex written as a float, a tableOfContents with empty content, and an
// unknown element kind whose range overlaps the next table. There are also a cell index at the
// largest signed 64-bit value, a table with no rows, a header paragraph without a trailing
// newline, and a footer that is a string rather than an object.
std::string structured_document() {
  // The header's paragraph: 150 two-byte characters.
  std::string letters;
  // Each character takes two UTF-8 bytes, so the run is 300 bytes before the newline added below;
  // code that counts bytes and code that counts characters get different lengths here.
  for (int i = 0; i < 150; ++i) letters += "\u00e4";
  // The text is parsed into a json so the header run can be replaced by path. Plain nlohmann::json
  // keeps object keys sorted, so the dumped result does not keep the literal's member order.
  json document = json::parse(R"json({
  "documentId": "structured",
  "title": "Layout",
  "tabs": [
    {"tabProperties": {"tabId": "t.0", "title": "Main"},
     "documentTab": {
       "body": {"content": [
         {"endIndex": 1, "sectionBreak": {"sectionStyle": {"columnSeparatorStyle": "NONE"}}},
         {"startIndex": 1, "endIndex": 7, "paragraph": {
           "elements": [{"startIndex": 1, "endIndex": 7, "textRun": {"content": "Intro\n"}}],
           "paragraphStyle": {"namedStyleType": "HEADING_1", "direction": "LEFT_TO_RIGHT"}}},
         {"startIndex": 7, "endIndex": 30, "table": {"rows": 2, "columns": 3, "tableRows": [
           {"tableCells": [
             {"startIndex": 8, "endIndex": 10, "content": [
               {"startIndex": 9, "endIndex": 10, "paragraph": {"elements": [{"startIndex": 9, "endIndex": 10, "textRun": {"content": "\n"}}]}}]},
             {"startIndex": 10, "endIndex": 16, "content": [
               {"paragraph": {"elements": [{"startIndex": 11, "textRun": {"content": " a\n"}}]}},
               {"paragraph": {"elements": [{"startIndex": 14, "textRun": {"content": "b \n"}}]}}]},
             {"startIndex": 16, "endIndex": 17}]},
           {"tableCells": [
             "not a cell",
             {"startIndex": 18, "endIndex": 20, "content": [
               {"paragraph": {"elements": [{"startIndex": 25.0, "textRun": {"content": "q\n"}}]}}]},
             {"startIndex": 20, "endIndex": 22, "content": [
               {"table": {}},
               {"paragraph": {"elements": [{"textRun": {"content": "z\n"}}]}},
               {"paragraph": {"elements": [{"startIndex": 21, "textRun": {"content": ""}}]}}]}]}]}},
         {"startIndex": 30, "endIndex": 40, "tableOfContents": {"content": []}},
         {"startIndex": 40, "endIndex": 99, "unknownKind": {}},
         {"startIndex": 40, "endIndex": 50, "table": {
           "tableRows": [
             {"tableCells": [
               {"startIndex": 41, "endIndex": 43, "content": [{"paragraph": {"elements": [{"startIndex": 42, "textRun": {"content": "k\n"}}]}}]},
               {"startIndex": 43, "endIndex": 45, "content": [{"paragraph": {"elements": [{"startIndex": 44, "textRun": {"content": "v\n"}}]}}]}]},
             {"tableCells": [
               {"startIndex": 45, "endIndex": 46},
               {"startIndex": 46, "endIndex": 47},
               {"startIndex": 9223372036854775807, "endIndex": 9223372036854775807}]}],
           "tableStyle": {"tableColumnProperties": [{"widthType": "EVENLY_DISTRIBUTED"}]}}},
         {"startIndex": 50, "endIndex": 51, "paragraph": {"elements": [{"startIndex": 50, "textRun": {"content": "\n"}}]}}]},
       "headers": {"h.1": {"headerId": "h.1", "content": [
         {"table": {}},
         {"paragraph": {"elements": [{"textRun": {"content": "HEADER"}}]}}]}},
       "footers": {
         "f.1": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Page footer\n"}}]}}]},
         "f.0": "odd"},
       "documentStyle": {"defaultHeaderId": "h.1", "marginTop": {"magnitude": 72, "unit": "PT"}}}},
    {"tabProperties": {"tabId": "t.1", "title": "Other"},
     "documentTab": {
       "body": {"content": [{"startIndex": 1, "endIndex": 500, "table": {"tableRows": []}}]},
       "headers": {"h.9": {"content": []}},
       "documentStyle": {"other": true}}}
  ]
})json");
  // content[1] is the paragraph because content[0] is the empty table. Assigning replaces the
  // literal's "HEADER" run outright, and unlike the literal, the new text ends in a newline.
  document["tabs"][0]["documentTab"]["headers"]["h.1"]["content"][1]["paragraph"]["elements"][0]["textRun"]["content"] =
      letters + "\n";
  return document.dump();
}

}  // namespace vexa::fake::docs
