#pragma once
// Docs documents and batch updates for the fake Google, as the Docs editing tools meet them:
//
//   namespace docs = vexa::fake::docs_editing;
//   docs::serve_batch_update(google, "d1");        // checks request shapes as Docs does, answers replies
//   docs::serve_document(google, "d1", {without_header, with_header}, docs::length_reply(42));
//   auto bodies = google.requests_to("POST", docs::batch_update_path("d1"));   // every body sent
//
// The batch update answers one reply per request: `addDocumentTab` gives {"tabProperties": {"tabId":
// "t.<n>", ...}}, `createHeader` {"headerId": "h.<n>"}, `createFooter` {"footerId": "f.<n>"},
// `replaceAllText` {"occurrencesChanged": 1}, and every other request an empty reply ({}), n counting
// from 1 per document. Like Docs it refuses with 400 (INVALID_ARGUMENT), sending no reply, a batch
// holding a request shape that Docs does not accept: `createHeader`/`createFooter` whose `type` is not
// "DEFAULT", `addDocumentTab` with a `parentTabId` beside its `tabProperties`, and a document
// `background` whose `color` holds `rgbColor` directly instead of an optional colour.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::docs_editing {

// "/v1/documents/" + the id as one percent-encoded segment, and its ":batchUpdate".
[[nodiscard]] std::string document_path(std::string_view id);
[[nodiscard]] std::string batch_update_path(std::string_view id);

// Installs the Docs-like batch update of the document (see above).
void serve_batch_update(FakeHttpServer& google, std::string_view id);

// Answers GETs of the document. A fetch that asks for `fields` (the length fetch of the batch tool)
// answers `length`; every other fetch answers the next of `versions` (JSON texts) in turn, and the last
// one again once all have been used, so a test writes the document as it stands before and after each
// edit.
void serve_document(FakeHttpServer& google, std::string_view id, std::vector<std::string> versions,
                    Reply length = Reply::json(200, R"({"body":{"content":[]}})"));

// {"body":{"content":[{"endIndex":1},{"endIndex":end_index}]}}: the answer to the length fetch of a
// document whose body ends at `end_index`.
[[nodiscard]] Reply length_reply(std::int64_t end_index);

// A refusal as Docs writes it: {"error":{"code":status,"message":message,"status":...}}.
[[nodiscard]] Reply docs_error(int status, std::string_view message);

}  // namespace vexa::fake::docs_editing
