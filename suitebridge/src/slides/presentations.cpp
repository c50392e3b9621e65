// Presentations: creating one, reading its slides' texts, the elements of one page, a page's thumbnail,
// and update requests passed through in one batch.
#include "slides/presentations.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "slides/tools.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::slides {

namespace {

using nlohmann::json;

// Longest slide text, in bytes, that a summary shows whole.
constexpr std::size_t kPreviewBytes = 120;
// The thumbnail every call asks for.
constexpr const char* kThumbnailSize = "MEDIUM";
// The image format sent as thumbnailProperties.mimeType beside the size on every thumbnail
// request.
constexpr const char* kThumbnailType = "PNG";

// Builds /v1/presentations/{id} on the Slides host with the id added as one segment; page_url and
// the batch update both extend this address, so a change here moves them too.
google::Url presentation_url(const GoogleClient& client, std::string_view presentation_id) {
  auto url = client.url(google::Host::SlidesApi, "/v1/presentations");
  url.segment(presentation_id);
  return url;
}

// The fixed "/pages" goes through path, while the page id goes through segment like the
// presentation id; the thumbnail call appends "/thumbnail" to this address.
google::Url page_url(const GoogleClient& client, std::string_view presentation_id, std::string_view page_id) {
  auto url = presentation_url(client, presentation_id);
  url.path("/pages").segment(page_id);
  return url;
}

// Gives 0 for a missing member or one that is not an array, so a reply without slides, elements or
// replies counts 0 instead of failing.
std::size_t array_size(const json* value) { return value != nullptr && value->is_array() ? value->size() : 0; }

// The elements of `value` when it is an array, else none.
const json& elements_of(const json* value) {
  // A static empty array lets the function return a reference in every case; it lives for the
  // whole program, so callers may iterate it after the call returns.
  static const json kNone = json::array();
  return value != nullptr && value->is_array() ? *value : kNone;
}

// Appends the shape text of `text` when it is not empty.
void add_text(std::vector<std::string>& texts, const json& text) {
  // shape_text trims white space, so a shape holding only spaces or line feeds adds nothing.
  std::string shown = shape_text(text);
  if (!shown.empty()) texts.push_back(std::move(shown));
}

// The texts of one page element: its shape's text, its table cells' texts, and an image's alt
// text and description.
void add_element_texts(std::vector<std::string>& texts, const json& element) {
  // Elements that are not objects add nothing; others may add several texts, for example a table
  // of 2 rows of 3 cells adds up to 6 entries, row by row.
  if (!element.is_object()) return;
  if (const json* shape = google::member(element, "shape")) {
    if (const json* text = google::member(*shape, "text")) add_text(texts, *text);
  }
  // Not chained with else, unlike element_record: shape, table and image are each checked, and
  // every one present adds its texts, in that order.
  if (const json* table = google::member(element, "table")) {
    const json* rows = google::member(*table, "tableRows");
    for (const json& row : elements_of(rows)) {
      const json* cells = google::member(row, "tableCells");
      for (const json& cell : elements_of(cells)) {
        if (const json* text = google::member(cell, "text")) add_text(texts, *text);
      }
    }
  }
  if (const json* image = google::member(element, "image")) {
    const json* properties = google::member(*image, "imageProperties");
    // The alt text comes from imageProperties and the description from the element itself; each
    // non-empty one gives its own "[Image: ...]" line, so an image with both adds two lines.
    const auto alt = properties != nullptr ? google::text_member(*properties, "alt_text") : std::nullopt;
    if (alt && !alt->empty()) texts.push_back("[Image: " + *alt + "]");
    const auto description = google::text_member(element, "description");
    if (description && !description->empty()) texts.push_back("[Image: " + *description + "]");
  }
}

// Builds one slide's record for run_slides_get_presentation: its texts joined, the count of its
// page elements, its objectId ("unknown" when absent or not text), and the 1-based number the
// caller passes in.
json slide_record(const json& slide, std::size_t number) {
  std::vector<std::string> texts;
  const json* elements = google::member(slide, "pageElements");
  if (elements != nullptr && elements->is_array()) {
    for (const json& element : *elements) add_element_texts(texts, element);
  }
  std::string text;
  // Puts a line feed between entries only, so "Title" and "Body" give "Title\nBody"; slide_preview
  // later turns those line feeds into spaces.
  for (std::size_t i = 0; i < texts.size(); ++i) text += (i == 0 ? "" : "\n") + texts[i];
  json record;
  // Counts every page element, including those that added no text, so element_count can exceed the
  // number of lines in text.
  record["element_count"] = array_size(elements);
  record["slide_id"] = google::text_member(slide, "objectId").value_or("unknown");
  record["slide_number"] = number;
  record["text"] = std::move(text);
  return record;
}

// The text `member` of the element's object `name`, or `fallback`.
std::string nested_text(const json& element, const char* name, const char* member, const char* fallback) {
  const json* inner = google::member(element, name);
  // The fallback is used when the object is missing or its member is absent or not a text;
  // element_record passes "Unknown" for shape and line types.
  return (inner != nullptr ? google::text_member(*inner, member) : std::nullopt).value_or(fallback);
}

// A count of a table: the member when it is a non-negative integer, else 0.
json table_count(const json& table, const char* name) {
  const json* count = google::member(table, name);
  // Keeps only integers: an unsigned value is kept as is and a signed one only when it is 0 or
  // more, so -2 or 3.5 gives 0 and 4 gives 4.
  if (count == nullptr || !count->is_number_integer()) return 0;
  if (count->is_number_unsigned() || count->get<std::int64_t>() >= 0) return *count;
  return 0;
}

// The record of one page element: its id and its kind, with what goes with the kind.
json element_record(const json& element) {
  json record;
  record["id"] = google::text_member(element, "objectId").value_or("unknown");
  // The kinds are tried in the order shape, table, line, image, and the first one present wins, so
  // an element carrying two kinds is recorded as the earlier one.
  if (google::member(element, "shape") != nullptr) {
    record["type"] = "shape";
    record["shape_type"] = nested_text(element, "shape", "shapeType", "Unknown");
  } else if (const json* table = google::member(element, "table")) {
    record["type"] = "table";
    record["rows"] = table_count(*table, "rows");
    record["columns"] = table_count(*table, "columns");
  } else if (google::member(element, "line") != nullptr) {
    record["type"] = "line";
    record["line_type"] = nested_text(element, "line", "lineType", "Unknown");
  } else if (google::member(element, "image") != nullptr) {
    record["type"] = "image";
  } else {
    record["type"] = "unknown";
  }
  return record;
}

}  // namespace

std::string shape_text(const json& text) {
  const json* elements = google::member(text, "textElements");
  if (elements == nullptr || !elements->is_array()) return {};
  std::vector<std::pair<std::int64_t, std::string>> runs;
  for (const json& element : *elements) {
    const json* run = google::member(element, "textRun");
    auto content = run != nullptr ? google::text_member(*run, "content") : std::nullopt;
    // Elements without a text content in a textRun are skipped entirely, including their
    // startIndex.
    if (!content) continue;
    const json* start = google::member(element, "startIndex");
    // A missing or non-integer startIndex counts as 0, so such runs sort ahead of indexed ones.
    runs.emplace_back(start != nullptr ? google::as_i64(*start).value_or(0) : 0, std::move(*content));
  }
  // stable_sort keeps runs with equal starts in reply order: runs (5 "b"), (0 "a"), (0 "c") join
  // to "acb".
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string joined;
  for (const auto& [start, content] : runs) joined += content;
  // Trims only after joining, so white space inside the text stays, including line feeds between
  // runs.
  return std::string(vexa::text::trim_white_space(joined));
}

std::string slide_preview(std::string_view text) {
  if (text.empty()) return "(no text)";
  // Cuts only texts longer than 120 bytes, so a text of exactly 120 bytes shows whole; a 130-byte
  // one keeps at most 120 bytes, fewer when byte 120 falls inside a character.
  const bool cut = text.size() > kPreviewBytes;
  std::string preview(cut ? vexa::utf8_prefix(text, kPreviewBytes) : text);
  std::replace(preview.begin(), preview.end(), '\n', ' ');
  // The line feeds are replaced before "..." is added, so the marker always ends the preview.
  return cut ? preview + "..." : preview;
}

std::string edit_url(const GoogleClient& client, std::string_view presentation_id) {
  auto url = client.url(google::Host::DocsWeb, "/presentation/d");
  url.segment(presentation_id).path("/edit");
  // When the id cannot form a segment, the Url carries an error and the result is empty; callers
  // then show an empty URL instead of failing.
  return url.error() != nullptr ? std::string() : url.text();
}

vexa::Result<json> run_slides_create(const GoogleClient& client, tools::CreatePresentationParams&& p) {
  // The POST body carries only the title; the whole reply is kept under "raw" beside the fields
  // read from it.
  auto reply = client.post(client.url(google::Host::SlidesApi, "/v1/presentations"), json{{"title", p.title}});
  if (!reply) return vexa::fail(reply.error());
  // A missing presentationId becomes "unknown", and that text is also what edit_url builds the url
  // from.
  const std::string id = google::text_member(*reply, "presentationId").value_or("unknown");
  json result;
  result["presentation_id"] = id;
  result["slides_count"] = array_size(google::member(*reply, "slides"));
  result["title"] = p.title;
  result["url"] = edit_url(client, id);
  // Reads url back from result, so the summary and the url field always show the same text.
  result["summary"] = "Created presentation '" + p.title + "'\nID: " + id + "\nURL: " + result["url"].get<std::string>();
  result["raw"] = std::move(*reply);
  return result;
}

vexa::Result<json> run_slides_get_presentation(const GoogleClient& client, tools::PresentationIdParams&& p) {
  auto reply = client.get(presentation_url(client, p.presentation_id));
  if (!reply) return vexa::fail(reply.error());
  const std::string title = google::text_member(*reply, "title").value_or("Untitled");
  json slides = json::array();
  if (const json* listed = google::member(*reply, "slides"); listed != nullptr && listed->is_array()) {
    // slides.size() + 1 is read before push_back, so numbers run 1, 2, 3 in the order of the
    // reply.
    for (const json& slide : *listed) slides.push_back(slide_record(slide, slides.size() + 1));
  }
  std::string summary = "Presentation: " + title + " (" + std::to_string(slides.size()) + " slides)";
  // Each slide adds a blank line and "Slide <n>: <preview>", taking the number from the record
  // built above.
  for (const json& slide : slides) {
    summary += "\n\nSlide " + std::to_string(slide["slide_number"].get<std::size_t>()) + ": " +
               slide_preview(slide["text"].get_ref<const std::string&>());
  }
  json result;
  result["page_size"] = google::copied_member(*reply, "pageSize");
  result["presentation_id"] = p.presentation_id;
  result["summary"] = std::move(summary);
  result["title"] = title;
  result["total_slides"] = slides.size();
  result["slides"] = std::move(slides);
  result["url"] = edit_url(client, p.presentation_id);
  return result;
}

vexa::Result<json> run_slides_get_page(const GoogleClient& client, tools::GetSlidePageParams&& p) {
  auto reply = client.get(page_url(client, p.presentation_id, p.page_id));
  if (!reply) return vexa::fail(reply.error());
  const std::string page_type = google::text_member(*reply, "pageType").value_or("Unknown");
  const json* listed = google::member(*reply, "pageElements");
  json elements = json::array();
  // Missing or non-array pageElements gives an empty elements array and a count of 0 in both the
  // summary and total_elements.
  if (listed != nullptr && listed->is_array()) {
    for (const json& element : *listed) elements.push_back(element_record(element));
  }
  json result;
  result["elements"] = std::move(elements);
  result["page_id"] = p.page_id;
  result["page_type"] = page_type;
  result["presentation_id"] = p.presentation_id;
  result["summary"] = "Slide '" + p.page_id + "' (" + page_type + ") -- " + std::to_string(array_size(listed)) +
                      " elements";
  result["total_elements"] = array_size(listed);
  return result;
}

vexa::Result<json> run_slides_get_thumbnail(const GoogleClient& client, tools::GetSlideThumbnailParams&& p) {
  auto url = page_url(client, p.presentation_id, p.page_id);
  url.path("/thumbnail");
  // Size and type are sent as query parameters of a GET; the reply's contentUrl becomes
  // thumbnail_url, empty when absent.
  auto reply = client.get_with_params(url, {{"thumbnailProperties.thumbnailSize", kThumbnailSize},
                                            {"thumbnailProperties.mimeType", kThumbnailType}});
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["height"] = google::copied_member(*reply, "height");
  result["page_id"] = p.page_id;
  result["presentation_id"] = p.presentation_id;
  result["summary"] = "Thumbnail for slide '" + p.page_id + "' (" + kThumbnailSize + ")";
  result["thumbnail_size"] = kThumbnailSize;
  result["thumbnail_url"] = google::text_member(*reply, "contentUrl").value_or("");
  result["width"] = google::copied_member(*reply, "width");
  return result;
}

vexa::Result<json> run_slides_batch_update(const GoogleClient& client, tools::BatchUpdateSlidesParams&& p) {
  // Counted before p.requests is moved into the body, which leaves the vector in an unspecified
  // state; requests_applied is the number of requests sent, not the number of replies.
  const std::size_t applied = p.requests.size();
  auto url = presentation_url(client, p.presentation_id);
  // The ":batchUpdate" suffix goes through path, like "/pages" and "/thumbnail", and not through
  // segment as ids do.
  url.path(":batchUpdate");
  json body;
  body["requests"] = json(std::move(p.requests));
  auto reply = client.post(url, body);
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["presentation_id"] = p.presentation_id;
  result["replies"] = google::copied_member(*reply, "replies");
  // replies is copied as given, while replies_count is 0 when replies is absent or not an array.
  result["replies_count"] = array_size(google::member(*reply, "replies"));
  result["requests_applied"] = applied;
  result["summary"] =
      "Applied " + std::to_string(applied) + " update(s) to presentation '" + p.presentation_id + "'";
  result["url"] = edit_url(client, p.presentation_id);
  return result;
}

}  // namespace suitebridge::slides
