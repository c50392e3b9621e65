// Route adapters of the Drive, Sheets and Slides tools.
#include "tools/bodies.hpp"
#include "tools/route_start.hpp"
#include "tools/routes.hpp"

namespace suitebridge::tools {

// Shared binder of the five Drive tools that take only a file id: download URL, import to a
// document, shareable link, permission listing and public-access check. It returns the record or
// RpcError from bind_arguments as is.
std::expected<DriveFileIdParams, vexa::mcp::RpcError> extract_drive_file_id_params(const nlohmann::json* arguments) {
  return bind_arguments<DriveFileIdParams>(arguments);
}

// Each route binds the raw arguments pointer to the record named in its template argument. It
// passes the bound result, record or RpcError, to start_tool with the server and the run function,
// and nothing here checks the binding.
vexa::mcp::Outcome route_drive_search(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SearchDriveParams>(arguments), server, &run_drive_search);
}

vexa::mcp::Outcome route_drive_get_file_content(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetDriveFileContentParams>(arguments), server, &run_drive_get_file_content);
}

// A download URL needs the file id alone, unlike reading content at the route above, which binds
// GetDriveFileContentParams.
vexa::mcp::Outcome route_drive_get_download_url(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_drive_file_id_params(arguments), server, &run_drive_get_download_url);
}

// File and folder creation bind separate records, CreateDriveFileParams and
// CreateDriveFolderParams.
vexa::mcp::Outcome route_drive_create_file(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateDriveFileParams>(arguments), server, &run_drive_create_file);
}

vexa::mcp::Outcome route_drive_create_folder(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateDriveFolderParams>(arguments), server, &run_drive_create_folder);
}

// Importing into a document reads the Drive file id through the shared Drive binder, not through a
// Docs record.
vexa::mcp::Outcome route_drive_import_to_doc(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_drive_file_id_params(arguments), server, &run_drive_import_to_doc);
}

vexa::mcp::Outcome route_drive_get_shareable_link(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_drive_file_id_params(arguments), server, &run_drive_get_shareable_link);
}

vexa::mcp::Outcome route_drive_list_items(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListDriveItemsParams>(arguments), server, &run_drive_list_items);
}

vexa::mcp::Outcome route_drive_copy_file(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CopyDriveFileParams>(arguments), server, &run_drive_copy_file);
}

vexa::mcp::Outcome route_drive_update_file(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<UpdateDriveFileParams>(arguments), server, &run_drive_update_file);
}

// Access management and permission setting bind different records, ManageDriveAccessParams and
// SetDrivePermissionsParams, so each route's arguments must be changed in its own record.
vexa::mcp::Outcome route_drive_manage_access(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ManageDriveAccessParams>(arguments), server, &run_drive_manage_access);
}

vexa::mcp::Outcome route_drive_set_permissions(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SetDrivePermissionsParams>(arguments), server, &run_drive_set_permissions);
}

// Reading permissions and checking public access both bind DriveFileIdParams, unlike the two write
// routes above.
vexa::mcp::Outcome route_drive_get_permissions(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_drive_file_id_params(arguments), server, &run_drive_get_permissions);
}

vexa::mcp::Outcome route_drive_check_public_access(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_drive_file_id_params(arguments), server, &run_drive_check_public_access);
}

// The Sheets routes start here, and none of them goes through the Drive id binder.
vexa::mcp::Outcome route_sheets_create(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateSheetParams>(arguments), server, &run_sheets_create);
}

vexa::mcp::Outcome route_sheets_read_values(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ReadSheetValuesParams>(arguments), server, &run_sheets_read_values);
}

vexa::mcp::Outcome route_sheets_modify_values(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ModifySheetValuesParams>(arguments), server, &run_sheets_modify_values);
}

vexa::mcp::Outcome route_sheets_list(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListSpreadsheetsParams>(arguments), server, &run_sheets_list);
}

// SheetIdParams is bound inline with bind_arguments rather than through a named extractor like the
// id-only Drive tools.
vexa::mcp::Outcome route_sheets_get_info(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SheetIdParams>(arguments), server, &run_sheets_get_info);
}

vexa::mcp::Outcome route_sheets_format_range(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<FormatSheetRangeParams>(arguments), server, &run_sheets_format_range);
}

vexa::mcp::Outcome route_sheets_create_tab(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateSheetTabParams>(arguments), server, &run_sheets_create_tab);
}

// Appending rows and modifying values bind different records, so the two write paths accept
// separate argument sets.
vexa::mcp::Outcome route_sheets_append_rows(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<AppendSheetRowsParams>(arguments), server, &run_sheets_append_rows);
}

vexa::mcp::Outcome route_sheets_resize_dimensions(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ResizeSheetDimensionsParams>(arguments), server, &run_sheets_resize_dimensions);
}

// Sheet comments bind SheetCommentsParams, a record separate from the Slides comments record at
// the end of this file.
vexa::mcp::Outcome route_sheets_manage_comments(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SheetCommentsParams>(arguments), server, &run_sheets_manage_comments);
}

vexa::mcp::Outcome route_sheets_conditional_formatting(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ConditionalFormattingParams>(arguments), server, &run_sheets_conditional_formatting);
}

// The Slides routes start here, each with its own record; fetching a presentation binds
// PresentationIdParams inline.
vexa::mcp::Outcome route_slides_create(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreatePresentationParams>(arguments), server, &run_slides_create);
}

vexa::mcp::Outcome route_slides_get_presentation(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<PresentationIdParams>(arguments), server, &run_slides_get_presentation);
}

vexa::mcp::Outcome route_slides_batch_update(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<BatchUpdateSlidesParams>(arguments), server, &run_slides_batch_update);
}

vexa::mcp::Outcome route_slides_get_page(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetSlidePageParams>(arguments), server, &run_slides_get_page);
}

// Thumbnail and page fetching bind separate records, GetSlideThumbnailParams and
// GetSlidePageParams.
vexa::mcp::Outcome route_slides_get_thumbnail(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetSlideThumbnailParams>(arguments), server, &run_slides_get_thumbnail);
}

// Slides comments bind SlidesCommentsParams, not the Sheets comments record above, although both
// routes manage comments.
vexa::mcp::Outcome route_slides_manage_comments(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SlidesCommentsParams>(arguments), server, &run_slides_manage_comments);
}

}  // namespace suitebridge::tools
