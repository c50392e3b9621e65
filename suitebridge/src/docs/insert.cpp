// docs_insert_elements and docs_insert_image: things inserted at given indices, without reading the
// document first. Indices below 1 are raised to 1 (index 0 lies before the body's first paragraph).
#include "docs/insert.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "docs/words.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;

// For example, 0 or -5 becomes 1; larger indices pass unchanged and are not checked against the
// document's length.
std::int64_t effective_index(std::int64_t index) { return std::max<std::int64_t>(index, 1); }

json at(std::int64_t index) { return json{{"index", index}}; }

// Wraps a body as {kind: body}, the shape each entry of a batch update's requests list takes.
json request(const char* kind, json body) {
  json r = json::object();
  r[kind] = std::move(body);
  return r;
}

json image_request(std::int64_t index, const std::string& uri, std::optional<double> width,
                   std::optional<double> height) {
  json body = json::object();
  body["location"] = at(index);
  body["uri"] = uri;
  // objectSize is sent only when at least one dimension is given, and then holds only the
  // dimensions given.
  if (width || height) {
    json size = json::object();
    if (width) size["width"] = dimension(*width);
    if (height) size["height"] = dimension(*height);
    body["objectSize"] = std::move(size);
  }
  return request("insertInlineImage", std::move(body));
}

// The requests of one element definition, appended to `requests`, and its summary line.
vexa::Result<std::string> add_element(const json& element, json& requests) {
  const std::string type = text_member(element, "type").value_or("");
  // A missing index defaults to 1, the body's start, and goes through the same raising as a given
  // one.
  const std::int64_t index = effective_index(integer_member(element, "index").value_or(1));
  if (type == "list") {
    const std::string text = text_member(element, "text").value_or("List item");
    const std::string list_type = text_member(element, "list_type").value_or("UNORDERED");
    auto kind = google::accepted_word(words::kElementListType, list_type);
    if (!kind) return vexa::fail(kind.error());
    // The bullets cover the text and stop before the newline that the insertion adds.
    auto end = index_sum(index, utf16_units(text));
    if (!end) return vexa::fail(end.error());
    json insert = json::object();
    insert["location"] = at(index);
    // The added newline ends the list paragraph; for the text "ab" at index 5, the insertion
    // covers 5..8 and the bullets cover 5..7.
    insert["text"] = text + "\n";
    json bullets = json::object();
    bullets["range"] = json{{"startIndex", index}, {"endIndex", *end}};
    // Any accepted list type other than ORDERED gets the disc bullets.
    bullets["bulletPreset"] = *kind == "ORDERED" ? "NUMBERED_DECIMAL_ALPHA_ROMAN" : "BULLET_DISC_CIRCLE_SQUARE";
    requests.push_back(request("insertText", std::move(insert)));
    requests.push_back(request("createParagraphBullets", std::move(bullets)));
    // The summary shows list_type lower-cased as the caller gave it, not the word that
    // accepted_word returned.
    return fmt::format("Inserted {} list at index {}", vexa::text::to_lower(list_type), index);
  }
  if (type == "page_break") {
    requests.push_back(request("insertPageBreak", json{{"location", at(index)}}));
    return fmt::format("Inserted page break at index {}", index);
  }
  if (type == "table") {
    // Rows and columns default to 1 and are passed to Docs without range checks.
    const std::int64_t rows = integer_member(element, "rows").value_or(1);
    const std::int64_t columns = integer_member(element, "columns").value_or(1);
    json table = json::object();
    table["location"] = at(index);
    table["rows"] = rows;
    table["columns"] = columns;
    requests.push_back(request("insertTable", std::move(table)));
    return fmt::format("Inserted {}x{} table at index {}", rows, columns, index);
  }
  if (type == "image") {
    // A missing image_url sends an empty uri; width and height are sent only when they are JSON
    // numbers.
    requests.push_back(image_request(index, text_member(element, "image_url").value_or(""),
                                     number_member(element, "width"), number_member(element, "height")));
    return fmt::format("Inserted image at index {}", index);
  }
  // An unknown or missing type adds no request but still yields a line, so a call made only of
  // such elements answers "No elements to insert".
  return "Skipped unsupported element type: " + type;
}

}  // namespace

vexa::Result<json> insert_elements(const GoogleClient& client, const tools::InsertDocElementsParams& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  json requests = json::array();
  std::vector<std::string> lines;
  // Elements become requests in the given order within one batch, and no element's index is
  // shifted to allow for text inserted by an earlier one.
  for (const json& element : p.elements) {
    auto line = add_element(element, requests);
    // A failing element stops the call before anything is sent.
    if (!line) return vexa::fail(line.error());
    lines.push_back(std::move(*line));
  }
  if (requests.empty()) return json{{"message", "No elements to insert"}};

  auto reply = batch_update(client, p.document_id, std::move(requests));
  if (!reply) return vexa::fail(reply.error().context("Failed to insert elements"));
  auto link = web_link(client, p.document_id);
  if (!link) return vexa::fail(link.error());
  json result = json::object();
  result["document_id"] = p.document_id;
  result["link"] = *link;
  // operations holds one line per element, skipped ones included.
  result["operations"] = lines;
  result["replies"] = google::copied_member(*reply, "replies");
  return result;
}

vexa::Result<json> run_docs_insert_elements(const GoogleClient& client, tools::InsertDocElementsParams&& p) {
  return insert_elements(client, p);
}

vexa::Result<json> run_docs_insert_image(const GoogleClient& client, tools::InsertDocImageParams&& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  // The index is raised to 1 in the same way as for elements, and the raised index is the one the
  // result reports.
  const std::int64_t index = effective_index(p.index);
  auto reply = batch_update(client, p.document_id, json::array({image_request(index, p.image_url, p.width, p.height)}));
  if (!reply) return vexa::fail(reply.error().context("Failed to insert image"));
  auto link = web_link(client, p.document_id);
  if (!link) return vexa::fail(link.error());
  json result = json::object();
  result["document_id"] = p.document_id;
  result["image_url"] = p.image_url;
  result["index"] = index;
  result["link"] = *link;
  result["message"] = fmt::format("Inserted image at index {} in document {}", index, p.document_id);
  return result;
}

}  // namespace suitebridge::docs
