// Batch operations on tables: insertion, rows and columns, merging, cell styles and column widths. A
// table is named by the index at which it starts (`table_start_index`); none of these requests carries
// a segment or tab, except the location of a new table, which carries the segment.
#include <fmt/format.h>

#include "docs/editing.hpp"
#include "docs/style.hpp"
#include "docs/translate_pieces.hpp"
#include "google/reply.hpp"

namespace suitebridge::docs::translate {
namespace {

json table_range(const json& op) {
  json r = json::object();
  r["tableCellLocation"] = table_cell_location(op, integer_member(op, "row_index").value_or(0),
                                               integer_member(op, "column_index").value_or(0));
  r["rowSpan"] = integer_member(op, "row_span").value_or(1);
  r["columnSpan"] = integer_member(op, "column_span").value_or(1);
  return r;
}

// The same border on all four sides: a width and/or a colour. A side named alone in the mask is replaced
// whole (what is not given goes back to its default), so a border given only part of its members masks
// only those members ("borderTop.color"); an unreadable colour with no width sets nothing.
void add_borders(Style& style, const json& op) {
  const auto width = number_member(op, "border_width");
  const auto colour_text = text_member(op, "border_color");
  const auto colour = colour_text ? colour_value(*colour_text) : std::nullopt;
  if (!width && !colour) return;
  json border = json::object();
  if (width) border["width"] = dimension(*width);
  if (colour) border["color"] = *colour;
  for (const char* side : {"borderTop", "borderBottom", "borderLeft", "borderRight"}) {
    style.object[side] = border;
    if (width && colour) {
      style.add_field(side);
    } else {
      style.add_field(fmt::format("{}.{}", side, width ? "width" : "color"));
    }
  }
}

}  // namespace

Translation insert_table(const json& op) {
  json body = json::object();
  body["rows"] = integer_member(op, "rows").value_or(1);
  body["columns"] = integer_member(op, "columns").value_or(1);
  add_location(body, op, Members::Segment, Members::Segment);
  return Requests{request("insertTable", std::move(body))};
}

Translation insert_table_row(const json& op) {
  json body = json::object();
  body["tableCellLocation"] = table_cell_location(op, integer_member(op, "row_index").value_or(0), 0);
  body["insertBelow"] = flag_member(op, "insert_below").value_or(true);
  return Requests{request("insertTableRow", std::move(body))};
}

Translation delete_table_row(const json& op) {
  return Requests{request("deleteTableRow", json{{"tableCellLocation", table_cell_location(
                                                                        op, integer_member(op, "row_index").value_or(0), 0)}})};
}

Translation insert_table_column(const json& op) {
  json body = json::object();
  body["tableCellLocation"] = table_cell_location(op, 0, integer_member(op, "column_index").value_or(0));
  body["insertRight"] = flag_member(op, "insert_right").value_or(true);
  return Requests{request("insertTableColumn", std::move(body))};
}

Translation delete_table_column(const json& op) {
  return Requests{request("deleteTableColumn",
                          json{{"tableCellLocation",
                                table_cell_location(op, 0, integer_member(op, "column_index").value_or(0))}})};
}

Translation merge_table_cells(const json& op) {
  return Requests{request("mergeTableCells", json{{"tableRange", table_range(op)}})};
}

Translation unmerge_table_cells(const json& op) {
  return Requests{request("unmergeTableCells", json{{"tableRange", table_range(op)}})};
}

Translation update_table_cell_style(const json& op) {
  Style style;
  add_borders(style, op);
  if (auto colour = text_member(op, "background_color")) {
    if (auto value = colour_value(*colour)) style.set("backgroundColor", std::move(*value));
  }
  if (auto set = set_word(style, op, "content_alignment", words::kContentAlignment, "contentAlignment"); !set) {
    return vexa::fail(set.error().prefixed("update_table_cell_style: "));
  }
  for (const auto& [argument, member] : {std::pair{"padding_top", "paddingTop"}, std::pair{"padding_bottom", "paddingBottom"},
                                         std::pair{"padding_left", "paddingLeft"}, std::pair{"padding_right", "paddingRight"}}) {
    if (auto padding = number_member(op, argument)) style.set(member, dimension(*padding));
  }
  if (style.empty()) return Requests{};
  json body = json::object();
  body["tableRange"] = table_range(op);
  body["fields"] = style.mask();
  body["tableCellStyle"] = std::move(style.object);
  return Requests{request("updateTableCellStyle", std::move(body))};
}

Translation update_table_column_properties(const json& op) {
  Style style;
  if (auto width = number_member(op, "width")) style.set("width", dimension(*width));
  if (auto set = set_word(style, op, "width_type", words::kWidthType, "widthType"); !set) {
    return vexa::fail(set.error().prefixed("update_table_column_properties: "));
  }
  if (style.empty()) return Requests{};
  json columns = json::array();
  if (const json* given = array_member(op, "column_indices")) {
    for (const json& element : *given) {
      if (auto index = google::as_i64(element)) columns.push_back(*index);
    }
  }
  json body = json::object();
  body["tableStartLocation"] = table_start_location(op);
  body["columnIndices"] = std::move(columns);
  body["fields"] = style.mask();
  body["tableColumnProperties"] = std::move(style.object);
  return Requests{request("updateTableColumnProperties", std::move(body))};
}

}  // namespace suitebridge::docs::translate
