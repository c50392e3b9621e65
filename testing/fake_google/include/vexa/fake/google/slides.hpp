#pragma once
// Presentations for the fake Google: pages, thumbnails, creation and batch updates as the Slides API
// answers them, and a presentation whose slides hold every kind of element the Slides tools read.
//
//   vexa::fake::slides::serve_presentation(google, "p1", vexa::fake::slides::kDeck);
//   vexa::fake::slides::serve_page(google, "p1", "g1", vexa::fake::slides::kDeckPage);
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::slides {

// "/v1/presentations/" + the id as one percent-encoded segment.
[[nodiscard]] std::string presentation_path(std::string_view presentation_id);
// presentation_path + "/pages/" + the page id as one percent-encoded segment.
[[nodiscard]] std::string page_path(std::string_view presentation_id, std::string_view page_id);

// GET of the presentation answers `body` (JSON text).
void serve_presentation(FakeHttpServer& google, std::string_view presentation_id, std::string body);
// GET of the page answers `body`.
void serve_page(FakeHttpServer& google, std::string_view presentation_id, std::string_view page_id, std::string body);
// GET of the page's thumbnail answers {"contentUrl", "height": 450, "width": 800}, the address naming
// the page; without both query pairs "thumbnailProperties.thumbnailSize" and
// "thumbnailProperties.mimeType" it answers 400, as an unsupported ask would.
void serve_thumbnail(FakeHttpServer& google, std::string_view presentation_id, std::string_view page_id);
// POST /v1/presentations answers a new presentation `presentation_id` with the body's "title", one
// empty slide, its "pageSize" and "revisionId".
void serve_create(FakeHttpServer& google, std::string presentation_id);
// POST of ":batchUpdate" answers {"presentationId", "replies": one empty object per request,
// "writeControl"}.
void serve_batch_update(FakeHttpServer& google, std::string_view presentation_id);

// A presentation "Quarterly Review" of three slides: the first with a title whose text runs arrive out
// of order, a table of two rows and an image with alt text and a description; the second with a shape
// of white space only, a line and an element with a description but no image; the third without
// elements.
extern const char* const kDeck;
// One page "g1" of a presentation: a shape, a shape that is also a table, a table with a negative row
// count, a line, an image, a video and an element that is no object.
extern const char* const kDeckPage;

}  // namespace vexa::fake::slides
