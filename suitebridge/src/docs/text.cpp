// docs_get_content and the plain-text walkers it uses.
#include "docs/text.hpp"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::docs {

namespace {

using nlohmann::json;

// Counted in characters as vexa::utf8_char_count counts them, not in bytes.
constexpr std::size_t kPreviewCharacters = 500;
// Longer text is cut to this many characters, and a notice is appended.
constexpr std::size_t kContentCharacters = 50'000;

// Blank means nothing is left after trimming white space, so an empty string is blank too.
bool is_blank(std::string_view text) { return vexa::text::trim_white_space(text).empty(); }

// The `content` strings of a paragraph's text runs, appended to `out`.
void append_runs(const json& paragraph, std::string& out) {
  const json* elements = array_member(paragraph, "elements");
  if (elements == nullptr) return;
  // Elements without a textRun, or whose content is not a string, add nothing.
  for (const json& element : *elements) {
    const json* run = object_member(element, "textRun");
    const json* content = run != nullptr ? google::member(*run, "content") : nullptr;
    if (content != nullptr && content->is_string()) out += content->get_ref<const std::string&>();
  }
}

// Keeps `piece` when it is not blank.
void keep(std::string& out, const std::string& piece) {
  // A piece of only white space, such as a paragraph holding just "\n", is dropped. Any other
  // piece is kept whole, surrounding newlines included.
  if (!is_blank(piece)) out += piece;
}

}  // namespace

std::string elements_to_text(const json& elements, std::size_t depth) {
  std::string out;
  // The body is read at depth 0, and each table level adds one. Cell content reached at depth 6
  // therefore yields empty text.
  if (depth > kMaxTextDepth || !elements.is_array()) return out;
  std::string piece;
  for (const json& element : elements) {
    // An element with a paragraph member is read only as a paragraph, never also as a table. One
    // whose paragraph lacks an elements array is skipped.
    if (const json* paragraph = google::member(element, "paragraph")) {
      if (array_member(*paragraph, "elements") == nullptr) continue;
      piece.clear();
      append_runs(*paragraph, piece);
      keep(out, piece);
      continue;
    }
    const json* table = object_member(element, "table");
    const json* rows = table != nullptr ? array_member(*table, "tableRows") : nullptr;
    if (rows == nullptr) continue;
    for (const json& row : *rows) {
      const json* cells = array_member(row, "tableCells");
      if (cells == nullptr) continue;
      for (const json& cell : *cells) {
        const json* content = array_member(cell, "content");
        // The text of each cell is kept whole, or dropped when blank, with rows and cells taken in
        // array order.
        if (content != nullptr) keep(out, elements_to_text(*content, depth + 1));
      }
    }
  }
  return out;
}

void tabs_to_text(const json& tab, std::vector<std::string>& parts, std::size_t depth) {
  if (!tab.is_object()) return;
  // Only a tab with a documentTab adds a header and text; its child tabs are walked either way.
  if (const json* document_tab = google::member(tab, "documentTab")) {
    const json* properties = object_member(tab, "tabProperties");
    const std::string title = properties != nullptr ? text_member(*properties, "title").value_or("Untitled Tab")
                                                    : "Untitled Tab";
    const std::string id = properties != nullptr ? text_member(*properties, "tabId").value_or("Unknown ID")
                                                 : "Unknown ID";
    const json* body = object_member(*document_tab, "body");
    const json* content = body != nullptr ? array_member(*body, "content") : nullptr;
    std::string text = content != nullptr ? elements_to_text(*content, 0) : std::string();
    // A tab whose text is blank adds no header at all.
    if (!is_blank(text)) {
      // For example, at depth 2 the title is preceded by eight spaces inside the header.
      parts.push_back(fmt::format("\n--- TAB: {}{} (ID: {}) ---\n", std::string(4 * depth, ' '), title, id) + text);
    }
  }
  if (const json* children = array_member(tab, "childTabs")) {
    for (const json& child : *children) tabs_to_text(child, parts, depth + 1);
  }
}

std::string document_text(const json& document) {
  const json* body = object_member(document, "body");
  const json* content = body != nullptr ? array_member(*body, "content") : nullptr;
  // The body text comes first, and every tab part is appended after it in depth-first order.
  std::string text = content != nullptr ? elements_to_text(*content, 0) : std::string();
  if (const json* tabs = array_member(document, "tabs")) {
    std::vector<std::string> parts;
    for (const json& tab : *tabs) tabs_to_text(tab, parts, 0);
    for (const std::string& part : parts) text += part;
  }
  return text;
}

vexa::Result<json> run_docs_get_content(const GoogleClient& client, tools::GetDocContentParams&& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  auto document = fetch_document(client, p.document_id);
  if (!document) return vexa::fail(document.error().context("Failed to get document content"));

  const std::string text = document_text(*document);
  const std::string title = text_member(*document, "title").value_or("");
  // The reply's own id, unless it could not name the document in its link.
  std::string document_id = text_member(*document, "documentId").value_or(p.document_id);
  auto link = web_link(client, document_id);
  // When the reply's id cannot be linked, the requested id is used for both the link and the
  // result; only a second failure fails the call.
  if (!link) {
    document_id = p.document_id;
    link = web_link(client, document_id);
    if (!link) return vexa::fail(link.error());
  }

  // The length counts the whole text before truncation and is reported in the summary.
  const std::size_t length = vexa::utf8_char_count(text);
  std::string preview(vexa::utf8_char_prefix(text, kPreviewCharacters));
  // For example, a 600-character text previews its first 500 characters plus "\n...", while a
  // 500-character text shows whole with no marker.
  if (length > kPreviewCharacters) preview += "\n...";
  std::string content;
  // Text of exactly 50,000 characters passes untruncated.
  if (length <= kContentCharacters) {
    content = text;
  } else {
    content = std::string(vexa::utf8_char_prefix(text, kContentCharacters)) +
              "\n\n[Content truncated at 50,000 characters. Use docs_get_as_markdown for the full document.]";
  }

  json result = json::object();
  result["content"] = std::move(content);
  result["document_id"] = document_id;
  result["link"] = *link;
  result["summary"] = fmt::format("Document: '{}'\nID: {}\nLink: {}\nLength: {} characters\n\n{}", title, document_id,
                                  *link, length, preview);
  result["title"] = title;
  return result;
}

}  // namespace suitebridge::docs
