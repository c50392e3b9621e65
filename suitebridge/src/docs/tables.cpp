// docs_create_table: inserts an empty table, then, when the call carries data, reads the document
// again, finds the new table and fills its cells in one batch, the first data row in bold.
#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "google/reply.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using StringTable = std::vector<std::vector<std::string>>;

json request(const char* kind, json body) {
  json r = json::object();
  r[kind] = std::move(body);
  return r;
}

// The table inserted at `index`: the first table element of the body that starts at or after it. An
// older table before the index is never the one, so when none qualifies nothing is filled.
const json* new_table(const json& content, std::int64_t index) {
  for (const json& element : content) {
    const json* table = google::member(element, "table");
    if (table == nullptr) continue;
    if (integer_member(element, "startIndex").value_or(0) >= index) return table;
  }
  return nullptr;
}

// Where a cell's text goes: the start of its first paragraph's first element, else just inside the
// cell.
vexa::Result<std::int64_t> cell_text_index(const json& cell) {
  if (const json* content = array_member(cell, "content")) {
    for (const json& element : *content) {
      const json* paragraph = object_member(element, "paragraph");
      const json* elements = paragraph != nullptr ? array_member(*paragraph, "elements") : nullptr;
      if (elements == nullptr || elements->empty()) continue;
      if (auto start = integer_member(elements->front(), "startIndex")) return *start;
      break;
    }
  }
  if (auto start = integer_member(cell, "startIndex")) return index_sum(*start, 1);
  return 1;
}

// The fill batch, last row first and, within a row, last cell first: every index was read from the
// document before the batch, and each insertion then lies before every position that an earlier
// request of the batch changed, so each index is still exact when its request is applied. The bold
// style of a first-row cell follows its own insertion directly, before anything moves its text.
vexa::Result<json> fill_requests(const json& rows, const StringTable& data) {
  json requests = json::array();
  for (std::size_t r = std::min(data.size(), rows.size()); r-- > 0;) {
    const json* cells = array_member(rows[r], "tableCells");
    if (cells == nullptr) continue;
    const auto& texts = data[r];
    for (std::size_t c = std::min(texts.size(), cells->size()); c-- > 0;) {
      const std::string& text = texts[c];
      if (text.empty()) continue;
      auto at = cell_text_index((*cells)[c]);
      if (!at) return vexa::fail(at.error());
      json insert = json::object();
      insert["location"] = json{{"index", *at}};
      insert["text"] = text;
      requests.push_back(request("insertText", std::move(insert)));
      if (r != 0) continue;
      auto end = index_sum(*at, utf16_units(text));
      if (!end) return vexa::fail(end.error());
      json bold = json::object();
      bold["range"] = json{{"startIndex", *at}, {"endIndex", *end}};
      bold["textStyle"] = json{{"bold", true}};
      bold["fields"] = "bold";
      requests.push_back(request("updateTextStyle", std::move(bold)));
    }
  }
  return requests;
}

// Fills the table inserted at `index` with `data`; true when cells were written.
vexa::Result<bool> fill_table(const GoogleClient& client, const std::string& document_id, std::int64_t index,
                              const StringTable& data) {
  auto document = fetch_document(client, document_id, false);
  if (!document) return vexa::fail(document.error().context("Failed to re-fetch document after table creation"));
  const json* body = object_member(*document, "body");
  const json* content = body != nullptr ? array_member(*body, "content") : nullptr;
  if (content == nullptr) return vexa::fail("No body content found");
  const json* table = new_table(*content, index);
  const json* rows = table != nullptr ? array_member(*table, "tableRows") : nullptr;
  if (rows == nullptr) return false;
  auto requests = fill_requests(*rows, data);
  if (!requests) return vexa::fail(requests.error());
  if (requests->empty()) return false;
  auto reply = batch_update(client, document_id, std::move(*requests));
  if (!reply) return vexa::fail(reply.error().context("Failed to populate table with data"));
  return true;
}

}  // namespace

vexa::Result<json> run_docs_create_table(const GoogleClient& client, tools::CreateTableWithDataParams&& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  const std::int64_t index = std::max<std::int64_t>(p.index, 1);
  json insert = json::object();
  insert["location"] = json{{"index", index}};
  insert["rows"] = p.rows;
  insert["columns"] = p.columns;
  auto inserted = batch_update(client, p.document_id, json::array({request("insertTable", std::move(insert))}));
  if (!inserted) return vexa::fail(inserted.error().context("Failed to insert table"));

  bool populated = false;
  if (p.data && !p.data->empty()) {
    auto filled = fill_table(client, p.document_id, index, *p.data);
    if (!filled) return vexa::fail(filled.error());
    populated = *filled;
  }

  auto link = web_link(client, p.document_id);
  if (!link) return vexa::fail(link.error());
  json table = json::object();
  table["index"] = index;
  table["rows"] = p.rows;
  table["columns"] = p.columns;
  table["populated"] = populated;
  json result = json::object();
  result["document_id"] = p.document_id;
  result["link"] = *link;
  result["message"] = fmt::format("Created {}x{} table at index {} in document {}{}", p.rows, p.columns, index,
                                  p.document_id, populated ? " (populated with data)" : "");
  result["table"] = std::move(table);
  return result;
}

}  // namespace suitebridge::docs
