/*
 * Registers fake Slides API endpoints: fixed presentation and page resources, a thumbnail lookup,
 * creation and batch update, all under paths from presentation_path and page_path. The handlers
 * that read a body parse it without throwing; batch update answers a malformed one with a
 * Google-style 400. kDeck and kDeckPage are sample resources for tests to serve.
 */
#include "vexa/fake/google/slides.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "vexa/fake/google/errors.hpp"
#include "vexa/http.hpp"

namespace vexa::fake::slides {

namespace {

using nlohmann::json;

// True only if some query pair has both this name and exactly this value.
bool has_query(const RecordedRequest& request, std::string_view name, std::string_view value) {
  for (const auto& [k, v] : request.query_pairs()) {
    if (k == name && v == value) return true;
  }
  return false;
}

}  // namespace

std::string presentation_path(std::string_view presentation_id) {
  return "/v1/presentations/" + vexa::http::encode_path_segment(presentation_id).value();
}

std::string page_path(std::string_view presentation_id, std::string_view page_id) {
  return presentation_path(presentation_id) + "/pages/" + vexa::http::encode_path_segment(page_id).value();
}

void serve_presentation(FakeHttpServer& google, std::string_view presentation_id, std::string body) {
  google.on("GET", presentation_path(presentation_id), Reply::json(200, std::move(body)));
}

void serve_page(FakeHttpServer& google, std::string_view presentation_id, std::string_view page_id, std::string body) {
  google.on("GET", page_path(presentation_id, page_id), Reply::json(200, std::move(body)));
}

void serve_thumbnail(FakeHttpServer& google, std::string_view presentation_id, std::string_view page_id) {
  google.on("GET", page_path(presentation_id, page_id) + "/thumbnail",
            [page = std::string(page_id)](const RecordedRequest& r) {
              // A thumbnail is given only when the query asks for MEDIUM size and PNG type;
              // anything else gets a 400. Its URL ends with the page id, so tests can tell pages
              // apart.
              if (!has_query(r, "thumbnailProperties.thumbnailSize", "MEDIUM") ||
                  !has_query(r, "thumbnailProperties.mimeType", "PNG")) {
                return google_error(400, "Invalid thumbnail properties.");
              }
              const json answer = {{"contentUrl", "https://lh3.googleusercontent.com/thumb-" + page},
                                   {"height", 450},
                                   {"width", 800}};
              return Reply::json(200, answer.dump());
            });
}

void serve_create(FakeHttpServer& google, std::string presentation_id) {
  // Creation returns the id given at registration, a fixed page size and revision, and one slide
  // with no elements; the title is copied only when the body is an object holding one.
  google.on("POST", "/v1/presentations", [presentation_id](const RecordedRequest& r) {
    const json body = json::parse(r.body, nullptr, false);
    json answer = {{"presentationId", presentation_id},
                   {"pageSize", {{"height", {{"magnitude", 5143500}, {"unit", "EMU"}}},
                                 {"width", {{"magnitude", 9144000}, {"unit", "EMU"}}}}},
                   {"revisionId", "rev-1"},
                   {"slides", json::array({{{"objectId", "p"}, {"pageElements", json::array()}}})}};
    if (body.is_object() && body.contains("title")) answer["title"] = body["title"];
    return Reply::json(200, answer.dump());
  });
}

void serve_batch_update(FakeHttpServer& google, std::string_view presentation_id) {
  google.on("POST", presentation_path(presentation_id) + ":batchUpdate",
            [id = std::string(presentation_id)](const RecordedRequest& r) {
              const json body = json::parse(r.body, nullptr, false);
              const auto requests = body.is_object() ? body.find("requests") : body.end();
              if (!body.is_object() || requests == body.end() || !requests->is_array()) {
                return google_error(400, "Invalid JSON payload received. Unknown name \"requests\".");
              }
              // One empty reply per request, and a fixed required revision in writeControl.
              json answer = {{"presentationId", id}, {"replies", json::array()},
                             {"writeControl", {{"requiredRevisionId", "rev-2"}}}};
              for (std::size_t i = 0; i < requests->size(); ++i) answer["replies"].push_back(json::object());
              return Reply::json(200, answer.dump());
            });
}

// Text elements come out of index order, one lacks startIndex and one textRun has numeric content;
// the table declares 2 columns yet its second row holds 3 cells, the last a string; one page
// element is a number; the second slide holds whitespace-only text, a line and a described
// non-image, and the third has no pageElements.
const char* const kDeck = R"({
  "presentationId": "p1",
  "title": "Quarterly Review",
  "pageSize": {"width": {"magnitude": 9144000, "unit": "EMU"}, "height": {"magnitude": 5143500, "unit": "EMU"}},
  "slides": [
    {"objectId": "g1",
     "pageElements": [
       {"objectId": "title1",
        "shape": {"shapeType": "TEXT_BOX",
                  "text": {"textElements": [
                    {"startIndex": 8, "endIndex": 15, "textRun": {"content": "Review\n"}},
                    {"endIndex": 1, "paragraphMarker": {}},
                    {"startIndex": 0, "endIndex": 8, "textRun": {"content": "  Q3 Plan "}},
                    {"startIndex": 15, "endIndex": 16, "textRun": {"content": 7}}]}}},
       {"objectId": "table1",
        "table": {"rows": 2, "columns": 2,
                  "tableRows": [
                    {"tableCells": [{"text": {"textElements": [{"textRun": {"content": "Region"}}]}},
                                    {"text": {"textElements": [{"textRun": {"content": "Sales\n"}}]}}]},
                    {"tableCells": [{"text": {"textElements": [{"textRun": {"content": " "}}]}},
                                    {"text": {"textElements": [{"textRun": {"content": "42"}}]}},
                                    "odd"]}]}},
       {"objectId": "img1", "description": "Sales chart",
        "image": {"contentUrl": "https://lh3.googleusercontent.com/img1",
                  "imageProperties": {"alt_text": "Bar chart of sales"}}},
       7]},
    {"objectId": "g2",
     "pageElements": [
       {"objectId": "blank", "shape": {"text": {"textElements": [{"startIndex": 0, "textRun": {"content": " \n\t"}}]}}},
       {"objectId": "line1", "line": {"lineType": "STRAIGHT_LINE"}},
       {"objectId": "note", "description": "Not an image"}]},
    {"objectId": "g3"}
  ]
})";

// Holds an element with both shape and table, a table with negative rows, a video element and a
// string in place of an element.
const char* const kDeckPage = R"({
  "objectId": "g1",
  "pageType": "SLIDE",
  "pageElements": [
    {"objectId": "title1", "shape": {"shapeType": "TEXT_BOX"}},
    {"objectId": "both", "shape": {}, "table": {"rows": 1, "columns": 1}},
    {"objectId": "table1", "table": {"rows": -2, "columns": 3}},
    {"objectId": "line1", "line": {"lineType": "STRAIGHT_CONNECTOR_1"}},
    {"objectId": "img1", "image": {"contentUrl": "https://lh3.googleusercontent.com/img1"}},
    {"objectId": "video1", "video": {"id": "abc"}},
    "odd"
  ]
})";

}  // namespace vexa::fake::slides
