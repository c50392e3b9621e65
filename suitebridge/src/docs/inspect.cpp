// docs_inspect_structure and docs_debug_table_structure: the elements, tables and indices of a
// document's first tab.
#include "docs/inspect.hpp"

#include <algorithm>
#include <limits>
#include <optional>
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

// This is the cap, in UTF-8 characters, on each header's or footer's text_preview.
constexpr std::size_t kHeaderPreviewCharacters = 100;

// A static empty object lets document_body return a reference even when the document has no body.
const json& empty_object() {
  static const json empty = json::object();
  return empty;
}

// A missing or non-integer index reads as 0, so every entry carries a number.
std::int64_t index_of(const json& value, std::string_view name) { return integer_member(value, name).value_or(0); }

// The start index of a paragraph's first element, when it is an integer.
std::optional<std::int64_t> first_element_start(const json& paragraph) {
  const json* elements = array_member(paragraph, "elements");
  if (elements == nullptr || elements->empty()) return std::nullopt;
  return integer_member(elements->front(), "startIndex");
}

// The paragraphs directly in a list of structural elements (a header's, a footer's or a cell's content).
template <class F>
void for_each_paragraph(const json& content, F&& f) {
  // Anything other than an array visits nothing; elements other than paragraphs, a nested table
  // for one, are skipped rather than descended into.
  if (!content.is_array()) return;
  for (const json& element : content) {
    if (const json* paragraph = google::member(element, "paragraph")) f(*paragraph);
  }
}

// Which of a cell's paragraphs decides its insertion index: the first or the last whose first element
// has a start index.
enum class Decides { First, Last };

// A table cell's "row", "column", "start_index" and "end_index", its "content" (the texts of the
// paragraphs directly in it, joined) and its "insertion_index": the start of the deciding paragraph's
// first element, one past the cell's own start when no paragraph has one.
json cell_entry(const json& cell, std::size_t row, std::size_t column, Decides decides) {
  json entry = json::object();
  entry["row"] = row;
  entry["column"] = column;
  const std::int64_t start = index_of(cell, "startIndex");
  entry["start_index"] = start;
  entry["end_index"] = index_of(cell, "endIndex");
  // A cell starting at 10 whose paragraphs have no element start gets 11; index_after keeps
  // INT64_MAX from overflowing.
  std::int64_t insertion = index_after(start);
  std::string content;
  bool decided = false;
  if (const json* elements = array_member(cell, "content")) {
    for_each_paragraph(*elements, [&](const json& paragraph) {
      content += paragraph_text(paragraph);
      // Once decided, later paragraphs still add their text but no longer move the index. With
      // Decides::Last, decided stays false, so the last paragraph with a start wins: for
      // paragraphs starting at 11 and 15, First gives 11 and Last gives 15.
      if (decided) return;
      if (auto at = first_element_start(paragraph)) {
        insertion = *at;
        decided = decides == Decides::First;
      }
    });
  }
  entry["insertion_index"] = insertion;
  entry["content"] = std::move(content);
  return entry;
}

// The table's "rows" and "columns" (the cells of its first row) into `entry`; its rows, null when it
// has none.
const json* add_table_size(const json& table, json& entry) {
  const json* rows = array_member(table, "tableRows");
  // columns counts only the first row's cells, so a table whose rows differ in length reports the
  // first row's width.
  entry["rows"] = rows != nullptr ? rows->size() : 0;
  const json* first_cells = rows != nullptr && !rows->empty() ? array_member(rows->front(), "tableCells") : nullptr;
  entry["columns"] = first_cells != nullptr ? first_cells->size() : 0;
  return rows;
}

void add_table_members(const json& table, json& entry) {
  const json* rows = add_table_size(table, entry);
  json cells = json::array();
  if (rows != nullptr) {
    // cells is a list of rows, each a list of cell entries, with rows and columns counted from 0.
    for (std::size_t r = 0; r < rows->size(); ++r) {
      json row_entries = json::array();
      if (const json* row_cells = array_member((*rows)[r], "tableCells")) {
        for (std::size_t c = 0; c < row_cells->size(); ++c) row_entries.push_back(cell_entry((*row_cells)[c], r, c, Decides::First));
      }
      cells.push_back(std::move(row_entries));
    }
  }
  entry["cells"] = std::move(cells);
}

// The entry of one top-level element, or null for an element of none of the four kinds.
json element_entry(const json& element) {
  json entry = json::object();
  entry["start_index"] = index_of(element, "startIndex");
  entry["end_index"] = index_of(element, "endIndex");
  if (const json* paragraph = google::member(element, "paragraph")) {
    entry["type"] = "paragraph";
    entry["text"] = paragraph_text(*paragraph);
    const json* style = google::member(*paragraph, "paragraphStyle");
    // A paragraph without a style reports an empty object rather than leaving the member out.
    entry["style"] = style != nullptr ? *style : json::object();
  } else if (const json* table = google::member(element, "table")) {
    entry["type"] = "table";
    add_table_members(*table, entry);
  } else if (google::member(element, "sectionBreak") != nullptr) {
    entry["type"] = "section_break";
  } else if (google::member(element, "tableOfContents") != nullptr) {
    entry["type"] = "table_of_contents";
  } else {
    // A null entry tells inspect_structure to leave the element out of every list and out of
    // total_length.
    return nullptr;
  }
  return entry;
}

// {identifier: {"element_count", "text_preview"}} of a content object's `headers` or `footers`.
json digests(const json& content, std::string_view member) {
  json out = json::object();
  const json* parts = object_member(content, member);
  if (parts == nullptr) return out;
  // The keys are the header or footer ids exactly as they appear in the document.
  for (const auto& [id, part] : parts->items()) {
    const json* elements = array_member(part, "content");
    std::string text;
    if (elements != nullptr) for_each_paragraph(*elements, [&](const json& p) { text += paragraph_text(p); });
    json digest = json::object();
    // element_count counts every structural element, paragraph or not, while the preview takes
    // text only from paragraphs.
    digest["element_count"] = elements != nullptr ? elements->size() : 0;
    digest["text_preview"] = std::string(vexa::utf8_char_prefix(text, kHeaderPreviewCharacters));
    out[id] = std::move(digest);
  }
  return out;
}

std::size_t count_of_type(const json& entries, std::string_view type) {
  std::size_t n = 0;
  // Every entry passed here carries a type, set by element_entry.
  for (const json& entry : entries) n += entry["type"] == type ? 1 : 0;
  return n;
}

// The table entry of docs_debug_table_structure for the table at `position` of the body's content.
json debugged_table(const json& element, std::size_t position) {
  json entry = json::object();
  entry["element_index"] = position;
  entry["start_index"] = index_of(element, "startIndex");
  entry["end_index"] = index_of(element, "endIndex");
  // The only caller passes elements that have a table member, so this lookup finds it.
  const json& table = element["table"];
  const json* rows = add_table_size(table, entry);
  json cells = json::array();
  // Unlike in add_table_members, the cells here form one flat list in row order, each cell
  // carrying its own row and column.
  for (std::size_t r = 0; rows != nullptr && r < rows->size(); ++r) {
    const json* row_cells = array_member((*rows)[r], "tableCells");
    for (std::size_t c = 0; row_cells != nullptr && c < row_cells->size(); ++c) {
      json cell = cell_entry((*row_cells)[c], r, c, Decides::Last);
      // Leading and trailing white space, each paragraph's newline included, is trimmed from the
      // content, and this happens only in this debug view.
      cell["content"] = std::string(vexa::text::trim_white_space(cell["content"].get_ref<const std::string&>()));
      cells.push_back(std::move(cell));
    }
  }
  entry["cells"] = std::move(cells);
  entry["table_style"] = google::copied_member(table, "tableStyle");
  return entry;
}

}  // namespace

std::int64_t index_after(std::int64_t index) {
  // The value saturates: INT64_MAX stays as it is instead of wrapping to INT64_MIN.
  return index == std::numeric_limits<std::int64_t>::max() ? index : index + 1;
}

// Returns the body of the first tab when there is one, else the document's own body, else an empty
// object; tabs after the first are never read.
const json& document_body(const json& document) {
  const json* tabs = array_member(document, "tabs");
  if (tabs != nullptr && !tabs->empty()) {
    const json* document_tab = object_member(tabs->front(), "documentTab");
    if (const json* body = document_tab != nullptr ? google::member(*document_tab, "body") : nullptr) return *body;
  }
  if (const json* body = google::member(document, "body")) return *body;
  return empty_object();
}

// Follows the same rule as first_document_tab: the first tab's documentTab when present, else the
// whole document.
const json& first_tab_content(const json& document) {
  const json* tabs = array_member(document, "tabs");
  if (tabs != nullptr && !tabs->empty()) {
    if (const json* document_tab = google::member(tabs->front(), "documentTab")) return *document_tab;
  }
  return document;
}

std::string paragraph_text(const json& paragraph) {
  std::string text;
  const json* elements = array_member(paragraph, "elements");
  if (elements == nullptr) return text;
  for (const json& element : *elements) {
    const json* run = object_member(element, "textRun");
    const json* content = run != nullptr ? google::member(*run, "content") : nullptr;
    // Only text runs add text, and other paragraph elements add nothing, so the text can be
    // shorter than the paragraph's index span.
    if (content != nullptr && content->is_string()) text += content->get_ref<const std::string&>();
  }
  return text;
}

json inspect_structure(const json& document) {
  json body = json::array();
  json tables = json::array();
  json section_breaks = json::array();
  std::int64_t total_length = 0;
  if (const json* content = array_member(document_body(document), "content")) {
    for (const json& element : *content) {
      json entry = element_entry(element);
      // Elements of unknown kinds are skipped, so body can hold fewer entries than the document's
      // content.
      if (entry.is_null()) continue;
      if (entry["type"] == "table") tables.push_back(entry);
      if (entry["type"] == "section_break") section_breaks.push_back(entry);
      // total_length is the largest end index seen, not a sum: ends of 1, 20 and 35 give 35, and
      // an empty body gives 0.
      total_length = std::max(total_length, entry["end_index"].get<std::int64_t>());
      body.push_back(std::move(entry));
    }
  }
  // Headers and footers are read from the first tab's content object, not from the body.
  const json& tab = first_tab_content(document);
  json record = json::object();
  record["title"] = text_member(document, "title").value_or("");
  record["body"] = std::move(body);
  record["tables"] = std::move(tables);
  record["section_breaks"] = std::move(section_breaks);
  record["headers"] = digests(tab, "headers");
  record["footers"] = digests(tab, "footers");
  record["total_length"] = total_length;
  return record;
}

vexa::Result<json> run_docs_inspect_structure(const GoogleClient& client, tools::DocIdParams&& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  auto document = fetch_document(client, p.document_id);
  if (!document) return vexa::fail(document.error().context("Failed to get document for structure inspection"));

  json record = inspect_structure(*document);
  const json& tab = first_tab_content(*document);
  json statistics = json::object();
  statistics["total_elements"] = record["body"].size();
  statistics["paragraphs"] = count_of_type(record["body"], "paragraph");
  statistics["tables"] = record["tables"].size();
  statistics["section_breaks"] = record["section_breaks"].size();
  // This is true when headers holds at least one id, whether or not that header has any text.
  statistics["has_headers"] = !record["headers"].empty();
  statistics["has_footers"] = !record["footers"].empty();

  json result = json::object();
  result["document_id"] = p.document_id;
  result["document_style"] = google::copied_member(tab, "documentStyle", json::object());
  result["statistics"] = std::move(statistics);
  // The members are moved only after statistics has read body, tables, headers and footers;
  // section_breaks is left out of the result and appears only as a count.
  for (const char* name : {"title", "total_length", "body", "tables", "headers", "footers"}) {
    result[name] = std::move(record[name]);
  }
  return result;
}

vexa::Result<json> run_docs_debug_table_structure(const GoogleClient& client, tools::DocIdParams&& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  auto document = fetch_document(client, p.document_id);
  if (!document) return vexa::fail(document.error().context("Failed to get document for table debug"));

  const json* content = array_member(document_body(*document), "content");
  // Unlike in inspect_structure, a body without a content array is an error here.
  if (content == nullptr) return vexa::fail("No body content found");
  json tables = json::array();
  // position counts every element of content, not only tables, so element_index is the table's
  // place among all body elements.
  for (std::size_t position = 0; position < content->size(); ++position) {
    const json& element = (*content)[position];
    if (google::member(element, "table") != nullptr) tables.push_back(debugged_table(element, position));
  }
  json result = json::object();
  result["document_id"] = p.document_id;
  result["message"] = fmt::format("Found {} tables in document {}", tables.size(), p.document_id);
  result["tables_count"] = tables.size();
  result["tables"] = std::move(tables);
  return result;
}

}  // namespace suitebridge::docs
