#pragma once
// Docs documents as the Docs reading tools meet them, the Drive listing of documents, and PDF exports,
// for the fake Google:
//
//   namespace docs = vexa::fake::docs;
//   docs::serve_document(google, "d1", docs::tabbed_document());     // GET /v1/documents/d1
//   docs::serve_creation(google, "new-doc");                          // POST /v1/documents
//   docs::serve_listing(google, R"([{"id":"a","name":"Plan"}])");    // GET /drive/v3/files
//   docs::serve_pdf(google, "d1", docs::pdf_bytes(1001));            // GET /drive/v3/files/d1/export
//
// The documents below are Docs API replies (includeTabsContent=true), each showing a set of rules of the
// readers; their members are described beside each.
#include <cstddef>
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::docs {

// Answers every GET of the document (/v1/documents/{id}, the id one encoded segment) with `document`.
void serve_document(FakeHttpServer& google, std::string_view id, std::string document);

// Answers POST /v1/documents as Docs does: {"documentId": id, "title": the body's title, "body": ...}.
void serve_creation(FakeHttpServer& google, std::string id);

// Answers GET /drive/v3/files with {"files": [...]}: the first `pageSize` of `files` (a JSON array), as
// Drive bounds a page. A listing without `q` or `fields` is refused with 400.
void serve_listing(FakeHttpServer& google, std::string files);

// Answers GET /drive/v3/files/{id}/export with `pdf` (application/pdf) when the query asks for
// mimeType=application/pdf, and with 400 otherwise.
void serve_pdf(FakeHttpServer& google, std::string_view id, std::string pdf);

// `size` bytes that read as a PDF: "%PDF-1.7\n", binary bytes of every value (zero included), "%%EOF".
[[nodiscard]] std::string pdf_bytes(std::size_t size);

// Tabs "Intro" (t.0: a section break, a HEADING_1 "Welcome" and "Read this first.") with the child
// "Details" (t.1: "  Spaces kept  ") and its untitled child (t.2: "Deep note"); "Empty" (t.3: only a
// newline) with the child "Under empty" (no tab id: "Still read"); and "No body" (t.5, an empty
// documentTab).
[[nodiscard]] std::string tabbed_document();

// A document without tabs, in the legacy `body` form, with `lists`, `footnotes` and `inlineObjects`:
// a TITLE, a paragraph of styled runs (bold, bold italic, struck italic link, a bold linked code run)
// and a footnote reference; bulleted, numbered and checkbox lists (nesting levels, a list resumed
// after an empty paragraph and restarted after a normal one, a struck checkbox item, one without a
// text run); a table with "|", two paragraphs in one cell, an empty cell and a nested table; a line
// of chips (people, rich links, a date, images, a page number, an equation, a smart chip); a
// horizontal rule; footnotes where fn.a references fn.c, fn.b holds a table, and one reference
// names a footnote that does not exist.
[[nodiscard]] std::string rich_document();

// Two tabs; the first ("Main") has a section break, a paragraph, a 2 x 3 table (an empty cell, a cell
// of two paragraphs, a cell without content, a cell that is no object), a table of contents, an
// element of no known kind, a table whose rows differ in length and have a table style, the default
// header h.1 (a table and a paragraph of 150 characters), the footer f.1 and a document style. The
// second tab ("Other") has a body, a header and a style of its own that the inspection never reads.
[[nodiscard]] std::string structured_document();

}  // namespace vexa::fake::docs
