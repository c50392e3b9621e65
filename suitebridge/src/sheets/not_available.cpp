// Sheets tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "sheets/tools.hpp"

namespace suitebridge::sheets {

SUITEBRIDGE_NOT_AVAILABLE(sheets_create, CreateSheetParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_read_values, ReadSheetValuesParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_modify_values, ModifySheetValuesParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_list, ListSpreadsheetsParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_get_info, SheetIdParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_format_range, FormatSheetRangeParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_create_tab, CreateSheetTabParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_append_rows, AppendSheetRowsParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_resize_dimensions, ResizeSheetDimensionsParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_manage_comments, SheetCommentsParams)
SUITEBRIDGE_NOT_AVAILABLE(sheets_conditional_formatting, ConditionalFormattingParams)

}  // namespace suitebridge::sheets
