#pragma once
// Inside the batch translator: the request pieces that the operation families share, and one function
// per operation type (translate_text.cpp, translate_tables.cpp, translate_document.cpp), each taking the
// operation object and giving its requests. Arguments are read leniently (docs/editing.hpp); every
// object built here is a sorted JSON object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "docs/style.hpp"
#include "docs/words.hpp"
#include "vexa/error.hpp"

namespace suitebridge::docs::translate {

using nlohmann::json;
using Requests = std::vector<json>;
using Translation = vexa::Result<Requests>;

// Which of `segmentId` (from `segment_id`) and `tabId` (from `tab_id`) an object carries, each only
// when its argument is given.
enum class Members { SegmentAndTab, Segment, Tab, None };

// {kind: body}
[[nodiscard]] json request(std::string_view kind, json body);
void add_members(json& object, const json& op, Members members);
// {"index": index} plus the members.
[[nodiscard]] json index_location(const json& op, std::int64_t index, Members members);
// The members alone ({} when none is given).
[[nodiscard]] json end_of_segment_location(const json& op, Members members);
// Where an insertion goes, into `body`: "endOfSegmentLocation" with `end_members` when the flag
// `end_of_segment` is true, else "location" at `index` (default 1) with `index_members`.
void add_location(json& body, const json& op, Members end_members, Members index_members);
// {"startIndex", "endIndex"} plus the members.
[[nodiscard]] json range(const json& op, std::int64_t start, std::int64_t end, Members members);
// {"tableStartLocation": {"index": table_start_index (0)}, "rowIndex", "columnIndex"}.
[[nodiscard]] json table_cell_location(const json& op, std::int64_t row, std::int64_t column);
// {"index": table_start_index (0)}.
[[nodiscard]] json table_start_location(const json& op);

// Text, formatting, image, page break, list and paragraph style operations.
Translation insert_text(const json& op);
Translation delete_text(const json& op);
Translation replace_text(const json& op);
Translation find_replace(const json& op);
Translation format_text(const json& op);
Translation insert_image(const json& op);
Translation insert_page_break(const json& op);
Translation create_bullet_list(const json& op);
Translation update_paragraph_style(const json& op);

// Table operations.
Translation insert_table(const json& op);
Translation insert_table_row(const json& op);
Translation delete_table_row(const json& op);
Translation insert_table_column(const json& op);
Translation delete_table_column(const json& op);
Translation merge_table_cells(const json& op);
Translation unmerge_table_cells(const json& op);
Translation update_table_cell_style(const json& op);
Translation update_table_column_properties(const json& op);

// Tab, header and footer, section, document style and named range operations.
Translation insert_doc_tab(const json& op);
Translation delete_doc_tab(const json& op);
Translation update_doc_tab(const json& op);
// create_header, create_footer and create_header_footer: one translation; `type` names the operation
// in its error.
Translation create_header_footer(const json& op, std::string_view type);
Translation insert_section_break(const json& op);
Translation update_section_style(const json& op);
Translation update_document_style(const json& op);
Translation create_named_range(const json& op);
Translation delete_named_range(const json& op);
Translation replace_named_range_content(const json& op);

}  // namespace suitebridge::docs::translate
