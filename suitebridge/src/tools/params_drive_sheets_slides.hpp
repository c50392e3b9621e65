/*
 * Declares the parameter records for the Drive, Sheets and Slides tools, each built by passing an
 * X-macro list of field, type word, presence and description to SUITEBRIDGE_RECORD. Spreadsheets
 * are addressed by a String spreadsheet_id and the tabs inside them by an I64 sheet_id, so
 * FormatSheetRangeParams, ResizeSheetDimensionsParams and ConditionalFormattingParams take both.
 * Two-dimensional cell values come as JsonTable, while operation and request lists come as
 * JsonList. GetSlidePageParams and GetSlideThumbnailParams hold identical fields in separate
 * lists. In SlidesCommentsParams, content and comment_id pass nullptr where every other entry
 * passes a raw-string description.
 */
#pragma once
// Parameter records of the Drive, Sheets and Slides tools, in the order of their first use.
// Each list names: field, type word, presence, description (see tools/record.hpp).
#include "tools/record.hpp"

namespace suitebridge::tools {

// Drive

#define SEARCH_DRIVE_PARAMS(X) \
  X(query, String, required, R"(Search query (Google Drive search syntax))") \
  X(max_results, U32, defaults_to(10), R"(Maximum results to return (default 10))")
// SearchDriveParams requires query and defaults max_results to 10, whereas ListDriveItemsParams
// defaults it to 20; each description repeats its number by hand. GetDriveFileContentParams and
// DriveFileIdParams differ only in their description text. CreateDriveFileParams defaults content
// to an empty string and mime_type to "text/plain". ListDriveItemsParams marks folder_id optional
// rather than using defaults_to, so the root named in its description is not filled in by this
// list. ManageDriveAccessParams requires email for every action and falls back to role "reader",
// while SetDrivePermissionsParams leaves email_or_domain optional for all permission types.
SUITEBRIDGE_RECORD(SearchDriveParams, SEARCH_DRIVE_PARAMS)

#define GET_DRIVE_FILE_CONTENT_PARAMS(X) \
  X(file_id, String, required, R"(File ID from Google Drive)")
SUITEBRIDGE_RECORD(GetDriveFileContentParams, GET_DRIVE_FILE_CONTENT_PARAMS)

// Shared by drive_get_download_url, drive_import_to_doc, drive_get_shareable_link, drive_get_permissions, drive_check_public_access.
#define DRIVE_FILE_ID_PARAMS(X) \
  X(file_id, String, required, R"(File or folder ID)")
SUITEBRIDGE_RECORD(DriveFileIdParams, DRIVE_FILE_ID_PARAMS)

#define CREATE_DRIVE_FILE_PARAMS(X) \
  X(name, String, required, R"(File name)") \
  X(content, String, defaults_to(""), R"(Text content for the file)") \
  X(mime_type, String, defaults_to("text/plain"), R"(MIME type (default: text/plain))") \
  X(parent_folder_id, OptString, optional, R"(Parent folder ID (optional))")
SUITEBRIDGE_RECORD(CreateDriveFileParams, CREATE_DRIVE_FILE_PARAMS)

#define CREATE_DRIVE_FOLDER_PARAMS(X) \
  X(name, String, required, R"(Folder name)") \
  X(parent_folder_id, OptString, optional, R"(Parent folder ID (optional))")
SUITEBRIDGE_RECORD(CreateDriveFolderParams, CREATE_DRIVE_FOLDER_PARAMS)

#define LIST_DRIVE_ITEMS_PARAMS(X) \
  X(folder_id, OptString, optional, R"(Folder ID to list (default: root))") \
  X(max_results, U32, defaults_to(20), R"(Maximum results (default 20))")
SUITEBRIDGE_RECORD(ListDriveItemsParams, LIST_DRIVE_ITEMS_PARAMS)

#define COPY_DRIVE_FILE_PARAMS(X) \
  X(file_id, String, required, R"(Source file ID)") \
  X(new_name, String, required, R"(New name for the copy)") \
  X(parent_folder_id, OptString, optional, R"(Destination folder ID (optional))")
SUITEBRIDGE_RECORD(CopyDriveFileParams, COPY_DRIVE_FILE_PARAMS)

#define UPDATE_DRIVE_FILE_PARAMS(X) \
  X(file_id, String, required, R"(File ID)") \
  X(name, OptString, optional, R"(New name (optional))") \
  X(content, OptString, optional, R"(New content (optional, for text files))")
SUITEBRIDGE_RECORD(UpdateDriveFileParams, UPDATE_DRIVE_FILE_PARAMS)

#define MANAGE_DRIVE_ACCESS_PARAMS(X) \
  X(file_id, String, required, R"(File or folder ID)") \
  X(action, String, required, R"(Action: "share", "unshare", "transfer_ownership")") \
  X(email, String, required, R"(Email address of the user)") \
  X(role, String, defaults_to("reader"), R"(Role: "reader", "writer", "commenter", "owner")")
SUITEBRIDGE_RECORD(ManageDriveAccessParams, MANAGE_DRIVE_ACCESS_PARAMS)

#define SET_DRIVE_PERMISSIONS_PARAMS(X) \
  X(file_id, String, required, R"(File or folder ID)") \
  X(permission_type, String, required, R"(Permission type: "user", "group", "domain", "anyone")") \
  X(role, String, required, R"(Role: "reader", "writer", "commenter")") \
  X(email_or_domain, OptString, optional, R"(Email or domain (required for user/group/domain types))")
SUITEBRIDGE_RECORD(SetDrivePermissionsParams, SET_DRIVE_PERMISSIONS_PARAMS)

// Sheets

#define CREATE_SHEET_PARAMS(X) \
  X(title, String, required, R"(Spreadsheet title)")
SUITEBRIDGE_RECORD(CreateSheetParams, CREATE_SHEET_PARAMS)

#define READ_SHEET_VALUES_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)") \
  X(range, String, required, R"(Range in A1 notation (e.g. "Sheet1!A1:D10"))")
SUITEBRIDGE_RECORD(ReadSheetValuesParams, READ_SHEET_VALUES_PARAMS)

#define MODIFY_SHEET_VALUES_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)") \
  X(range, String, required, R"(Range in A1 notation)") \
  X(values, JsonTable, required, R"(Values (2D array))")
SUITEBRIDGE_RECORD(ModifySheetValuesParams, MODIFY_SHEET_VALUES_PARAMS)

#define LIST_SPREADSHEETS_PARAMS(X) \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
SUITEBRIDGE_RECORD(ListSpreadsheetsParams, LIST_SPREADSHEETS_PARAMS)

#define SHEET_ID_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)")
SUITEBRIDGE_RECORD(SheetIdParams, SHEET_ID_PARAMS)

#define FORMAT_SHEET_RANGE_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)") \
  X(sheet_id, I64, required, R"(Sheet ID (numeric))") \
  X(start_row, I64, required, R"(Start row)") \
  X(end_row, I64, required, R"(End row)") \
  X(start_col, I64, required, R"(Start column)") \
  X(end_col, I64, required, R"(End column)") \
  X(format, Json, required, R"(Format properties)")
SUITEBRIDGE_RECORD(FormatSheetRangeParams, FORMAT_SHEET_RANGE_PARAMS)

#define CREATE_SHEET_TAB_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)") \
  X(title, String, required, R"(New sheet/tab name)")
SUITEBRIDGE_RECORD(CreateSheetTabParams, CREATE_SHEET_TAB_PARAMS)

#define APPEND_SHEET_ROWS_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)") \
  X(range, String, required, R"(Range (sheet name, e.g. "Sheet1"))") \
  X(values, JsonTable, required, R"(Rows to append (2D array))")
SUITEBRIDGE_RECORD(AppendSheetRowsParams, APPEND_SHEET_ROWS_PARAMS)

#define RESIZE_SHEET_DIMENSIONS_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)") \
  X(sheet_id, I64, required, R"(Sheet ID)") \
  X(operations, JsonList, required, R"(Operations (freeze, hide, insert, delete, resize))")
SUITEBRIDGE_RECORD(ResizeSheetDimensionsParams, RESIZE_SHEET_DIMENSIONS_PARAMS)

#define SHEET_COMMENTS_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)") \
  X(action, String, required, R"(Action: "list", "create", "resolve", "delete")") \
  X(content, OptString, optional, R"(Comment content)") \
  X(comment_id, OptString, optional, R"(Comment ID)") \
  X(anchor, OptString, optional, R"(Anchor cell (A1 notation))")
SUITEBRIDGE_RECORD(SheetCommentsParams, SHEET_COMMENTS_PARAMS)

#define CONDITIONAL_FORMATTING_PARAMS(X) \
  X(spreadsheet_id, String, required, R"(Spreadsheet ID)") \
  X(sheet_id, I64, required, R"(Sheet ID)") \
  X(action, String, required, R"(Action: "add", "update", "delete", "list")") \
  X(rule, OptJson, optional, R"(Rule definition)") \
  X(rule_index, OptI64, optional, R"(Rule index (for update/delete))")
SUITEBRIDGE_RECORD(ConditionalFormattingParams, CONDITIONAL_FORMATTING_PARAMS)

// Slides

#define CREATE_PRESENTATION_PARAMS(X) \
  X(title, String, required, R"(Presentation title)")
SUITEBRIDGE_RECORD(CreatePresentationParams, CREATE_PRESENTATION_PARAMS)

#define PRESENTATION_ID_PARAMS(X) \
  X(presentation_id, String, required, R"(Presentation ID)")
SUITEBRIDGE_RECORD(PresentationIdParams, PRESENTATION_ID_PARAMS)

#define BATCH_UPDATE_SLIDES_PARAMS(X) \
  X(presentation_id, String, required, R"(Presentation ID)") \
  X(requests, JsonList, required, R"(Batch update requests)")
SUITEBRIDGE_RECORD(BatchUpdateSlidesParams, BATCH_UPDATE_SLIDES_PARAMS)

#define GET_SLIDE_PAGE_PARAMS(X) \
  X(presentation_id, String, required, R"(Presentation ID)") \
  X(page_id, String, required, R"(Page/slide object ID)")
SUITEBRIDGE_RECORD(GetSlidePageParams, GET_SLIDE_PAGE_PARAMS)

#define GET_SLIDE_THUMBNAIL_PARAMS(X) \
  X(presentation_id, String, required, R"(Presentation ID)") \
  X(page_id, String, required, R"(Page/slide object ID)")
SUITEBRIDGE_RECORD(GetSlideThumbnailParams, GET_SLIDE_THUMBNAIL_PARAMS)

#define SLIDES_COMMENTS_PARAMS(X) \
  X(presentation_id, String, required, R"(Presentation ID (used as file ID for Drive comments API))") \
  X(action, String, required, R"(Action: "list", "create", "resolve", "delete")") \
  X(content, OptString, optional, nullptr) \
  X(comment_id, OptString, optional, nullptr)
SUITEBRIDGE_RECORD(SlidesCommentsParams, SLIDES_COMMENTS_PARAMS)

}  // namespace suitebridge::tools
