/*
 * Declares the Sheets tool bodies. Each one takes the shared Google client and its own tool's
 * parameters by rvalue reference, so a body may move parts out of those parameters, such as values
 * or formats. Each returns a JSON result or a failure.
 */
#pragma once
// The Sheets tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp.
#include "tools/frame.hpp"
#include "tools/params_drive_sheets_slides.hpp"

namespace suitebridge::sheets {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_sheets_create(const GoogleClient&, tools::CreateSheetParams&&);
vexa::Result<nlohmann::json> run_sheets_read_values(const GoogleClient&, tools::ReadSheetValuesParams&&);
vexa::Result<nlohmann::json> run_sheets_modify_values(const GoogleClient&, tools::ModifySheetValuesParams&&);
vexa::Result<nlohmann::json> run_sheets_list(const GoogleClient&, tools::ListSpreadsheetsParams&&);
vexa::Result<nlohmann::json> run_sheets_get_info(const GoogleClient&, tools::SheetIdParams&&);
// The format is checked, its colour texts are converted and a field mask is built from it before
// anything is sent.
vexa::Result<nlohmann::json> run_sheets_format_range(const GoogleClient&, tools::FormatSheetRangeParams&&);
vexa::Result<nlohmann::json> run_sheets_create_tab(const GoogleClient&, tools::CreateSheetTabParams&&);
vexa::Result<nlohmann::json> run_sheets_append_rows(const GoogleClient&, tools::AppendSheetRowsParams&&);
// The operations are sent as the whole requests array of a single batch update.
vexa::Result<nlohmann::json> run_sheets_resize_dimensions(const GoogleClient&, tools::ResizeSheetDimensionsParams&&);
// Works through Drive's comments of the spreadsheet file, not through the Sheets API.
vexa::Result<nlohmann::json> run_sheets_manage_comments(const GoogleClient&, tools::SheetCommentsParams&&);
vexa::Result<nlohmann::json> run_sheets_conditional_formatting(const GoogleClient&, tools::ConditionalFormattingParams&&);

}  // namespace suitebridge::sheets
