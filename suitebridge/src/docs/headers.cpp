// docs_update_headers_footers: replaces the text of headers and footers, one operation at a time, each
// on a fresh copy of the document.
#include "docs/headers.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "docs/words.hpp"
#include "google/reply.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;

// These are the three variants an operation can name, read from its header_footer_type word.
enum class Variant { Default, FirstPage, EvenPage };

// What one operation addresses: the names of its header or footer in the document and in requests.
struct Target {
  bool header = true;
  Variant variant = Variant::Default;
  // The operation's words as read ("header" or "footer"; "DEFAULT", "FIRST_PAGE_ONLY" or "EVEN_PAGE"),
  // which its result entry reports.
  std::string kind_word = "header";
  std::string variant_word = "DEFAULT";

  // This is the documentStyle member that holds the id of this header or footer; for example, a
  // footer with Variant::EvenPage reads evenPageFooterId.
  [[nodiscard]] const char* style_member() const {
    switch (variant) {
      case Variant::FirstPage: return header ? "firstPageHeaderId" : "firstPageFooterId";
      case Variant::EvenPage: return header ? "evenPageHeaderId" : "evenPageFooterId";
      case Variant::Default: break;
    }
    return header ? "defaultHeaderId" : "defaultFooterId";
  }
  // create_request names both the request that is sent and the reply object that holds the new id,
  // which reply_member then picks (createHeader and headerId, or createFooter and footerId).
  [[nodiscard]] const char* create_request() const { return header ? "createHeader" : "createFooter"; }
  [[nodiscard]] const char* reply_member() const { return header ? "headerId" : "footerId"; }
  [[nodiscard]] const char* segments() const { return header ? "headers" : "footers"; }
  // label is used only in the error for a missing first-page or even-page header or footer.
  [[nodiscard]] std::string label() const {
    const char* kind = header ? "header" : "footer";
    switch (variant) {
      case Variant::FirstPage: return fmt::format("first-page {}", kind);
      case Variant::EvenPage: return fmt::format("even-page {}", kind);
      case Variant::Default: break;
    }
    return fmt::format("default {}", kind);
  }
};

// The header or footer an operation names; a word that names neither is refused (docs/words.hpp).
vexa::Result<Target> target_of(const json& operation) {
  // Absent words default to header and DEFAULT; the comparisons below test the word that
  // accepted_word returns.
  auto kind = google::accepted_word(words::kHeaderOrFooter, text_member(operation, "section_type").value_or("header"));
  if (!kind) return vexa::fail(kind.error());
  auto variant = google::accepted_word(words::kHeaderFooterType,
                                       text_member(operation, "header_footer_type").value_or("DEFAULT"));
  if (!variant) return vexa::fail(variant.error());
  Target target;
  target.header = *kind == "header";
  // Any other accepted variant word leaves Variant::Default.
  if (*variant == "FIRST_PAGE_ONLY") target.variant = Variant::FirstPage;
  if (*variant == "EVEN_PAGE") target.variant = Variant::EvenPage;
  target.kind_word = std::move(*kind);
  target.variant_word = std::move(*variant);
  return target;
}

std::optional<std::string> existing_id(const json& document, const Target& target) {
  // Only the first tab's documentStyle is consulted; a missing style or id member means the header
  // or footer does not exist yet.
  const json* style = object_member(first_document_tab(document), "documentStyle");
  return style != nullptr ? text_member(*style, target.style_member()) : std::nullopt;
}

// Creates the missing default header or footer; its id.
vexa::Result<std::string> create(const GoogleClient& client, const std::string& document_id, const Target& target) {
  json create = json::object();
  // Only a DEFAULT type is ever requested, because update_one calls this for the default variant
  // alone.
  create[target.create_request()] = json{{"type", "DEFAULT"}};
  auto reply = batch_update(client, document_id, json::array({std::move(create)}));
  if (!reply) return vexa::fail(reply.error().context("Failed to create header/footer"));
  // The id sits at replies[0].createHeader.headerId (createFooter.footerId for a footer).
  const json* replies = array_member(*reply, "replies");
  // A reply without replies, or whose first reply lacks the expected object, is treated like a
  // missing id.
  const json* created = replies != nullptr && !replies->empty() ? object_member(replies->front(), target.create_request())
                                                                 : nullptr;
  std::optional<std::string> id = created != nullptr ? text_member(*created, target.reply_member()) : std::nullopt;
  if (!id) return vexa::fail("Failed to get created header/footer ID");
  return *id;
}

// Removes all of the segment's text but its final newline, then writes `content` at its start.
json update_requests(const json& document, const Target& target, const std::string& id, const std::string& content) {
  json requests = json::array();
  // Each lookup gives null when its level is missing, so an id that is not found produces no
  // delete, only the insert.
  const json* segments = object_member(first_document_tab(document), target.segments());
  const json* segment = segments != nullptr ? object_member(*segments, id) : nullptr;
  const json* elements = segment != nullptr ? array_member(*segment, "content") : nullptr;
  if (elements != nullptr && !elements->empty()) {
    // The range runs from the first element's start to the last element's end; missing indices
    // read as 0 and then fail the check below.
    const std::int64_t start = integer_member(elements->front(), "startIndex").value_or(0);
    const std::int64_t end = integer_member(elements->back(), "endIndex").value_or(0);
    // end > start + 1, written so that neither side can overflow (end > start makes end - 1 safe).
    if (end > start && end - 1 > start) {
      // For start 0 and end 6, the range is 0..5, which leaves the final newline at index 5; a
      // segment holding only its newline (0..1) gets no delete.
      json range = json::object();
      range["startIndex"] = start;
      range["endIndex"] = end - 1;
      range["segmentId"] = id;
      requests.push_back(json{{"deleteContentRange", json{{"range", std::move(range)}}}});
    }
  }
  // Empty content sends no insert, so the operation only clears the segment.
  if (!content.empty()) {
    json insert = json::object();
    // The delete is listed first in the same batch, so this insertion at index 0 lands at the
    // start of the already cleared segment.
    insert["location"] = json{{"index", 0}, {"segmentId", id}};
    insert["text"] = content;
    requests.push_back(json{{"insertText", std::move(insert)}});
  }
  return requests;
}

vexa::Result<json> update_one(const GoogleClient& client, const std::string& document_id, const json& operation,
                              const Target& target) {
  // Missing content counts as empty, which clears the header or footer.
  const std::string content = text_member(operation, "content").value_or("");

  // The document is fetched afresh for each operation, so creations and edits by earlier
  // operations are seen.
  auto document = fetch_document(client, document_id);
  if (!document) return vexa::fail(document.error().context("Failed to get document for header/footer update"));
  std::optional<std::string> id = existing_id(*document, target);
  if (!id) {
    // Only default ones can be created, so other variants fail here with no request sent for this
    // operation; earlier operations stay applied.
    if (target.variant != Variant::Default) {
      return vexa::fail(fmt::format(
          "Document has no {} to update: the Docs API creates only default headers and footers (add the {} in "
          "the Docs editor first)",
          target.label(), target.label()));
    }
    auto created = create(client, document_id, target);
    if (!created) return vexa::fail(created.error());
    id = std::move(*created);
  }

  // The document is fetched again even when nothing was created, so the indices used for the
  // delete come from a document that includes any header or footer just made.
  auto current = fetch_document(client, document_id);
  if (!current) return vexa::fail(current.error().context("Failed to re-fetch document after header/footer creation"));
  json requests = update_requests(*current, target, *id, content);
  // Nothing is sent when there is neither text to remove nor text to insert.
  if (!requests.empty()) {
    auto updated = batch_update(client, document_id, std::move(requests));
    if (!updated) return vexa::fail(updated.error().context("Failed to update header/footer content"));
  }

  json entry = json::object();
  entry["section_type"] = target.kind_word;
  entry["header_footer_type"] = target.variant_word;
  entry["section_id"] = *id;
  entry["status"] = "updated";
  return entry;
}

}  // namespace

const json& first_document_tab(const json& document) {
  // Without tabs, the content members sit on the document itself, so the document is returned as
  // it is.
  const json* tabs = array_member(document, "tabs");
  if (tabs == nullptr || tabs->empty()) return document;
  const json* tab = google::member(tabs->front(), "documentTab");
  return tab != nullptr ? *tab : document;
}

vexa::Result<json> update_headers_footers(const GoogleClient& client, const tools::UpdateDocHeadersFootersParams& p) {
  // The id is checked before any words are read or any request is sent.
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  // Every operation's words are read before the first one is applied.
  std::vector<Target> targets;
  // Reading all targets first means an unknown word in any operation fails the call before the
  // first operation changes the document.
  for (const json& operation : p.operations) {
    auto target = target_of(operation);
    if (!target) return vexa::fail(target.error());
    targets.push_back(*target);
  }
  json entries = json::array();
  // Operations run in the given order, and the first failure stops the loop; the operations before
  // it remain applied but are not reported.
  for (std::size_t i = 0; i < p.operations.size(); ++i) {
    auto entry = update_one(client, p.document_id, p.operations[i], targets[i]);
    if (!entry) return vexa::fail(entry.error());
    entries.push_back(std::move(*entry));
  }
  json result = json::object();
  result["document_id"] = p.document_id;
  // The count equals the number of operations given, because any failure has already returned.
  result["message"] = fmt::format("Updated {} header/footer sections in document {}", entries.size(), p.document_id);
  result["operations"] = std::move(entries);
  return result;
}

vexa::Result<json> run_docs_update_headers_footers(const GoogleClient& client, tools::UpdateDocHeadersFootersParams&& p) {
  return update_headers_footers(client, p);
}

}  // namespace suitebridge::docs
