// The batch translator's table of operation types, and the request pieces its families share.
#include "docs/translate.hpp"

#include <fmt/format.h>

#include "docs/editing.hpp"
#include "docs/translate_pieces.hpp"
#include "google/reply.hpp"

namespace suitebridge::docs {

namespace translate {

// The request kind becomes the single key of the result, for example request("insertText",
// {"text": "Hi"}) gives {"insertText": {"text": "Hi"}}.
json request(std::string_view kind, json body) {
  json r = json::object();
  r[std::string(kind)] = std::move(body);
  return r;
}

// Segment passes the first test but not the second, so it gives segmentId only. Tab skips the
// first test and gives tabId only. SegmentAndTab gives both. A member is written only when its
// argument is present as text.
void add_members(json& object, const json& op, Members members) {
  if (members == Members::None) return;
  if (members != Members::Tab) {
    if (auto segment = text_member(op, "segment_id")) object["segmentId"] = *segment;
  }
  if (members == Members::SegmentAndTab || members == Members::Tab) {
    if (auto tab = text_member(op, "tab_id")) object["tabId"] = *tab;
  }
}

json index_location(const json& op, std::int64_t index, Members members) {
  json location = json::object();
  location["index"] = index;
  add_members(location, op, members);
  return location;
}

json end_of_segment_location(const json& op, Members members) {
  json location = json::object();
  add_members(location, op, members);
  return location;
}

// A missing end_of_segment counts as false. For example {"index": 5, "segment_id": "s"} with
// index_members Segment gives body["location"] = {"index": 5, "segmentId": "s"}, and end_members
// is then not used.
void add_location(json& body, const json& op, Members end_members, Members index_members) {
  if (flag_member(op, "end_of_segment").value_or(false)) {
    body["endOfSegmentLocation"] = end_of_segment_location(op, end_members);
  } else {
    body["location"] = index_location(op, integer_member(op, "index").value_or(1), index_members);
  }
}

// Start and end are written exactly as the caller passes them. Only delete_text and format_text
// check them first (non-negative). The other callers pass defaults of 0.
json range(const json& op, std::int64_t start, std::int64_t end, Members members) {
  json r = json::object();
  r["startIndex"] = start;
  r["endIndex"] = end;
  add_members(r, op, members);
  return r;
}

// Carries no segment or tab member. A missing table_start_index becomes index 0.
json table_start_location(const json& op) {
  json location = json::object();
  location["index"] = integer_member(op, "table_start_index").value_or(0);
  return location;
}

// Like table_start_location, this carries no segment or tab. Row and column come from the caller,
// which applies its own defaults.
json table_cell_location(const json& op, std::int64_t row, std::int64_t column) {
  json location = json::object();
  location["tableStartLocation"] = table_start_location(op);
  location["rowIndex"] = row;
  location["columnIndex"] = column;
  return location;
}

}  // namespace translate

namespace {

using translate::json;
using translate::Translation;

// Pairs an operation name with a plain function pointer. The three header and footer entries use
// captureless lambdas, which convert to that pointer, so that each passes its own name into
// create_header_footer for its error messages.
struct OperationType {
  std::string_view name;
  Translation (*translate)(const json& op);
};

// Every operation type the batch tool accepts, matched exactly (whole text, letter case included).
constexpr OperationType kOperationTypes[] = {
    {"insert_text", translate::insert_text},
    {"delete_text", translate::delete_text},
    {"format_text", translate::format_text},
    {"replace_text", translate::replace_text},
    {"find_replace", translate::find_replace},
    {"insert_image", translate::insert_image},
    {"insert_page_break", translate::insert_page_break},
    {"create_bullet_list", translate::create_bullet_list},
    {"update_paragraph_style", translate::update_paragraph_style},
    {"insert_table", translate::insert_table},
    {"insert_table_row", translate::insert_table_row},
    {"delete_table_row", translate::delete_table_row},
    {"insert_table_column", translate::insert_table_column},
    {"delete_table_column", translate::delete_table_column},
    {"merge_table_cells", translate::merge_table_cells},
    {"unmerge_table_cells", translate::unmerge_table_cells},
    {"update_table_cell_style", translate::update_table_cell_style},
    {"update_table_column_properties", translate::update_table_column_properties},
    {"insert_doc_tab", translate::insert_doc_tab},
    {"delete_doc_tab", translate::delete_doc_tab},
    {"update_doc_tab", translate::update_doc_tab},
    {"create_header", [](const json& op) { return translate::create_header_footer(op, "create_header"); }},
    {"create_footer", [](const json& op) { return translate::create_header_footer(op, "create_footer"); }},
    {"create_header_footer",
     [](const json& op) { return translate::create_header_footer(op, "create_header_footer"); }},
    {"insert_section_break", translate::insert_section_break},
    {"update_section_style", translate::update_section_style},
    {"update_document_style", translate::update_document_style},
    {"create_named_range", translate::create_named_range},
    {"delete_named_range", translate::delete_named_range},
    {"replace_named_range_content", translate::replace_named_range_content},
};

}  // namespace

// A linear scan of the table; the first exact match wins. A missing or non-text type becomes the
// empty string, which matches no entry, so the error quotes ''.
vexa::Result<std::vector<nlohmann::json>> map_batch_operation(const nlohmann::json& operation) {
  const std::string type = google::text_member(operation, "type").value_or("");
  for (const OperationType& known : kOperationTypes) {
    if (known.name == type) return known.translate(operation);
  }
  return vexa::fail(fmt::format("Unknown batch operation type: '{}'", type));
}

// Same order as kOperationTypes; each entry's name is copied as a view of the constant table.
std::vector<std::string_view> batch_operation_types() {
  std::vector<std::string_view> names;
  for (const OperationType& known : kOperationTypes) names.push_back(known.name);
  return names;
}

}  // namespace suitebridge::docs
