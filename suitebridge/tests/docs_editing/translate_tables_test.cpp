// Batch operations on tables: each operation and the exact requests it becomes.
#include "translate_cases.hpp"

namespace suitebridge::docs::testing {
namespace {

// Each entry pairs one operation, written as JSON, with the exact request list it must become. The
// defaults show here: insert_table makes a 1 by 1 table at index 1, and any cell location left out
// is row 0, column 0 of the table starting at index 0. Numbers pass through unchecked, so rows 0,
// columns -1 and rowIndex -2 all reach the request. insert_table keeps segment_id but drops
// tab_id. A value of the wrong type, such as insert_below given as the string "false", counts as
// absent, so insertBelow stays at its default of true.
const TranslationCase kInsertionRowsColumnsAndMerging[] = {
    {R"({"type":"insert_table"})", R"([{"insertTable":{"columns":1,"location":{"index":1},"rows":1}}])"},
    {R"({"type":"insert_table","rows":3,"columns":2,"end_of_segment":true})",
     R"([{"insertTable":{"columns":2,"endOfSegmentLocation":{},"rows":3}}])"},
    {R"({"type":"insert_table","index":7,"rows":0,"columns":-1,"segment_id":"seg1","tab_id":"t1"})",
     R"([{"insertTable":{"columns":-1,"location":{"index":7,"segmentId":"seg1"},"rows":0}}])"},
    {R"({"type":"insert_table_row","table_start_index":12,"row_index":2})",
     R"([{"insertTableRow":{"insertBelow":true,"tableCellLocation":{"columnIndex":0,"rowIndex":2,"tableStartLocation":{"index":12}}}}])"},
    {R"({"type":"insert_table_row","insert_below":false,"column_index":4,"tab_id":"t"})",
     R"([{"insertTableRow":{"insertBelow":false,"tableCellLocation":{"columnIndex":0,"rowIndex":0,"tableStartLocation":{"index":0}}}}])"},
    {R"({"type":"insert_table_row","insert_below":"false"})",
     R"([{"insertTableRow":{"insertBelow":true,"tableCellLocation":{"columnIndex":0,"rowIndex":0,"tableStartLocation":{"index":0}}}}])"},
    {R"({"type":"delete_table_row","table_start_index":12,"row_index":-2,"column_index":3})",
     R"([{"deleteTableRow":{"tableCellLocation":{"columnIndex":0,"rowIndex":-2,"tableStartLocation":{"index":12}}}}])"},
    {R"({"type":"insert_table_column","column_index":1,"insert_right":false,"row_index":5})",
     R"([{"insertTableColumn":{"insertRight":false,"tableCellLocation":{"columnIndex":1,"rowIndex":0,"tableStartLocation":{"index":0}}}}])"},
    {R"({"type":"insert_table_column"})",
     R"([{"insertTableColumn":{"insertRight":true,"tableCellLocation":{"columnIndex":0,"rowIndex":0,"tableStartLocation":{"index":0}}}}])"},
    {R"({"type":"delete_table_column","table_start_index":12,"column_index":1,"row_index":5})",
     R"([{"deleteTableColumn":{"tableCellLocation":{"columnIndex":1,"rowIndex":0,"tableStartLocation":{"index":12}}}}])"},
    {R"({"type":"merge_table_cells","table_start_index":4,"row_span":2})",
     R"([{"mergeTableCells":{"tableRange":{"columnSpan":1,"rowSpan":2,"tableCellLocation":{"columnIndex":0,"rowIndex":0,)"
     R"("tableStartLocation":{"index":4}}}}}])"},
    {R"({"type":"unmerge_table_cells","table_start_index":4,"row_span":2,"row_index":1,"column_index":2,"column_span":-1})",
     R"([{"unmergeTableCells":{"tableRange":{"columnSpan":-1,"rowSpan":2,"tableCellLocation":{"columnIndex":2,"rowIndex":1,)"
     R"("tableStartLocation":{"index":4}}}}}])"},
};

// Row operations always send columnIndex 0, even when column_index is 3 or 4. Column operations
// always send rowIndex 0, even when row_index is 5. So only the index along the edited dimension
// reaches tableCellLocation.
TEST(TranslateTables, InsertionRowsColumnsAndMerging) {
  expect_translations(kInsertionRowsColumnsAndMerging);
}

// Hex colours map each channel to 0.0 or 1.0 as the cases show: "#FFFF00" yields red 1.0, green
// 1.0, blue 0.0. A border given both width and colour masks whole sides, in the order Top, Bottom,
// Left, Right, with widths in PT. Colour names such as "black" or "navy" set nothing, and a width
// written as the string "1" also sets nothing. When nothing is left to set, the result is "[]".
// The mask follows contentAlignment, paddingTop, paddingRight. A refused alignment rejects the
// whole operation, even though padding_top alone would have made a request.
const TranslationCase kCellStyles[] = {
    {R"({"type":"update_table_cell_style","table_start_index":4,"background_color":"#FFFF00"})",
     R"([{"updateTableCellStyle":{"fields":"backgroundColor","tableCellStyle":{"backgroundColor":{"color":{"rgbColor":)"
     R"({"blue":0.0,"green":1.0,"red":1.0}}}},"tableRange":{"columnSpan":1,"rowSpan":1,"tableCellLocation":{"columnIndex":0,)"
     R"("rowIndex":0,"tableStartLocation":{"index":4}}}}}])"},
    {R"({"type":"update_table_cell_style","border_width":1,"border_color":"#000000"})", 
     R"([{"updateTableCellStyle":{"fields":"borderTop,borderBottom,borderLeft,borderRight","tableCellStyle":{)"
     R"("borderBottom":{"color":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":0.0}}},"width":{"magnitude":1.0,"unit":"PT"}},)"
     R"("borderLeft":{"color":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":0.0}}},"width":{"magnitude":1.0,"unit":"PT"}},)"
     R"("borderRight":{"color":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":0.0}}},"width":{"magnitude":1.0,"unit":"PT"}},)"
     R"("borderTop":{"color":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":0.0}}},"width":{"magnitude":1.0,"unit":"PT"}}},)"
     R"("tableRange":{"columnSpan":1,"rowSpan":1,"tableCellLocation":{"columnIndex":0,"rowIndex":0,"tableStartLocation":{"index":0}}}}}])"},
    // A border given only a colour or only a width masks only that member of each side, so that the
    // other keeps its value; a colour that is not one, with no width, sets nothing.
    {R"({"type":"update_table_cell_style","border_color":"#FF0000"})",
     R"([{"updateTableCellStyle":{"fields":"borderTop.color,borderBottom.color,borderLeft.color,borderRight.color",)"
     R"("tableCellStyle":{"borderBottom":{"color":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":1.0}}}},)"
     R"("borderLeft":{"color":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":1.0}}}},)"
     R"("borderRight":{"color":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":1.0}}}},)"
     R"("borderTop":{"color":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":1.0}}}}},"tableRange":{"columnSpan":1,)"
     R"("rowSpan":1,"tableCellLocation":{"columnIndex":0,"rowIndex":0,"tableStartLocation":{"index":0}}}}}])"},
    {R"({"type":"update_table_cell_style","border_width":2,"border_color":"black"})",
     R"([{"updateTableCellStyle":{"fields":"borderTop.width,borderBottom.width,borderLeft.width,borderRight.width",)"
     R"("tableCellStyle":{"borderBottom":{"width":{"magnitude":2.0,"unit":"PT"}},"borderLeft":{"width":{"magnitude":2.0,)"
     R"("unit":"PT"}},"borderRight":{"width":{"magnitude":2.0,"unit":"PT"}},"borderTop":{"width":{"magnitude":2.0,"unit":"PT"}}},)"
     R"("tableRange":{"columnSpan":1,"rowSpan":1,"tableCellLocation":{"columnIndex":0,"rowIndex":0,"tableStartLocation":{"index":0}}}}}])"},
    {R"({"type":"update_table_cell_style","border_color":"black","background_color":"navy"})", "[]"},
    {R"({"type":"update_table_cell_style","content_alignment":"middle","padding_top":4,"padding_right":0.5,
         "row_index":1,"column_index":2,"row_span":3,"column_span":2})",
     R"([{"updateTableCellStyle":{"fields":"contentAlignment,paddingTop,paddingRight","tableCellStyle":{)"
     R"("contentAlignment":"MIDDLE","paddingRight":{"magnitude":0.5,"unit":"PT"},"paddingTop":{"magnitude":4.0,"unit":"PT"}},)"
     R"("tableRange":{"columnSpan":2,"rowSpan":3,"tableCellLocation":{"columnIndex":2,"rowIndex":1,"tableStartLocation":{"index":0}}}}}])"},
    {R"({"type":"update_table_cell_style","table_start_index":4,"border_width":"1"})", "[]"},
    // Vertical alignments: Docs' words and "center", any case; others are refused.
    {R"({"type":"update_table_cell_style","content_alignment":"Center"})",
     R"([{"updateTableCellStyle":{"fields":"contentAlignment","tableCellStyle":{"contentAlignment":"MIDDLE"},)"
     R"("tableRange":{"columnSpan":1,"rowSpan":1,"tableCellLocation":{"columnIndex":0,"rowIndex":0,"tableStartLocation":{"index":0}}}}}])"},
    {R"({"type":"update_table_cell_style","content_alignment":"top"})",
     R"([{"updateTableCellStyle":{"fields":"contentAlignment","tableCellStyle":{"contentAlignment":"TOP"},)"
     R"("tableRange":{"columnSpan":1,"rowSpan":1,"tableCellLocation":{"columnIndex":0,"rowIndex":0,"tableStartLocation":{"index":0}}}}}])"},
    {R"({"type":"update_table_cell_style","content_alignment":"left","padding_top":1})",
     R"(error: update_table_cell_style: content_alignment "left" is not accepted: use TOP, MIDDLE or BOTTOM )"
     R"((or center, centre))"},
};

// An expectation beginning "error: " is a refused operation, with its exact message. "[]" is an
// operation that yields no request.
TEST(TranslateTables, CellStyles) { expect_translations(kCellStyles); }

// column_indices keeps only its integer entries, with their order and duplicates: [2,0,2,"x",1.5]
// becomes [2,0,2]. Without it, columnIndices is an empty list. width_type takes spaces for
// underscores and any case, so "evenly distributed" and "Fixed" are accepted. Giving
// column_indices with no width or width_type sets no field, so that case yields "[]". When both
// are set, the mask is always width then widthType.
const TranslationCase kColumnProperties[] = {
    {R"({"type":"update_table_column_properties","table_start_index":2,"column_indices":[2,0,2,"x",1.5],"width":100,"width_type":"fixed_width"})",
     R"([{"updateTableColumnProperties":{"columnIndices":[2,0,2],"fields":"width,widthType","tableColumnProperties":)"
     R"({"width":{"magnitude":100.0,"unit":"PT"},"widthType":"FIXED_WIDTH"},"tableStartLocation":{"index":2}}}])"},
    {R"({"type":"update_table_column_properties","column_indices":[0]})", "[]"},
    {R"({"type":"update_table_column_properties","width_type":"evenly distributed"})",
     R"([{"updateTableColumnProperties":{"columnIndices":[],"fields":"widthType","tableColumnProperties":)"
     R"({"widthType":"EVENLY_DISTRIBUTED"},"tableStartLocation":{"index":0}}}])"},
    {R"({"type":"update_table_column_properties","width_type":"Fixed","width":90})",
     R"([{"updateTableColumnProperties":{"columnIndices":[],"fields":"width,widthType","tableColumnProperties":)"
     R"({"width":{"magnitude":90.0,"unit":"PT"},"widthType":"FIXED_WIDTH"},"tableStartLocation":{"index":0}}}])"},
    {R"({"type":"update_table_column_properties","width_type":"auto"})",
     R"(error: update_table_column_properties: width_type "auto" is not accepted: use EVENLY_DISTRIBUTED or FIXED_WIDTH )"
     R"((or fixed, even, evenly))"},
};

// Checks the width_type words accepted and refused, and how column_indices is filtered.
TEST(TranslateTables, ColumnProperties) {
  expect_translations(kColumnProperties);
}

}  // namespace

// Adds to types the operation type of every case in the three tables above. A table that is not
// listed here contributes none of its types.
void collect_table_types(std::set<std::string>& types) {
  collect_types(kInsertionRowsColumnsAndMerging, types);
  collect_types(kCellStyles, types);
  collect_types(kColumnProperties, types);
}

}  // namespace suitebridge::docs::testing
