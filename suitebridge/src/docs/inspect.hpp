#pragma once
// How a document is built: its top-level elements with their indices, the cells of its tables with the
// index where typed text lands, and a digest of its headers and footers. Only the first tab is read
// (or the legacy top-level body of a document without tabs).
//
//   const nlohmann::json record = docs::inspect_structure(document);
//   record["body"], record["tables"], record["total_length"], ...
//
// Indices are read as JSON integers within signed 64 bits; anything else reads as 0. Nothing here
// fails: members that are absent or of another JSON type count as absent.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace suitebridge::docs {

// The body to read: the first tab's `documentTab.body`, else the document's own `body`, else an empty
// object. The reference points into `document` (or to a shared empty object).
[[nodiscard]] const nlohmann::json& document_body(const nlohmann::json& document);

// The first tab's `documentTab`, else the document itself.
[[nodiscard]] const nlohmann::json& first_tab_content(const nlohmann::json& document);

// The `content` strings of a paragraph's text runs, concatenated.
[[nodiscard]] std::string paragraph_text(const nlohmann::json& paragraph);

// The inspection record: `title`, `body` (one entry per paragraph, table, section break and table of
// contents), `tables`, `section_breaks`, `headers`, `footers` and `total_length`.
[[nodiscard]] nlohmann::json inspect_structure(const nlohmann::json& document);

// One more than a cell's start index, where typed text lands in an empty cell; an index that has no
// successor in 64 bits stays as it is.
[[nodiscard]] std::int64_t index_after(std::int64_t index);

}  // namespace suitebridge::docs
