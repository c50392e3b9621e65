/*
 * Declares one body per catalogue tool, 111 in all. They are grouped by service, in the same order
 * and with the same parameter record as the rows of kTools in tools/catalog.cpp. Each takes the
 * server by reference and the bound record as an rvalue reference, so a body may move strings and
 * lists out of the record. Each returns a vexa::mcp::Outcome holding the call's answer or its
 * error. A change to one of these signatures must be matched where that body is defined.
 */
#pragma once
// The tool bodies: one function per tool, taking the server and the bound record. Each body takes a
// client with `server.get_client()` first (all but script_generate_trigger_code) and answers a
// failure of its own with -32603. Bodies not written yet are defined in tools/not_available.cpp.
#include "tools/params_apps_script.hpp"
#include "tools/params_calendar_contacts.hpp"
#include "tools/params_docs.hpp"
#include "tools/params_drive_sheets_slides.hpp"
#include "tools/params_forms_tasks_search.hpp"
#include "tools/params_gmail_chat.hpp"
#include "vexa/mcp/types.hpp"

namespace suitebridge {
// Forward-declared, because the declarations here only take it by reference. A file that defines a
// body needs the full class to call get_client.
class SuitebridgeServer;
}

namespace suitebridge::tools {

// Drive
vexa::mcp::Outcome run_drive_search(SuitebridgeServer& server, SearchDriveParams&& params);
vexa::mcp::Outcome run_drive_get_file_content(SuitebridgeServer& server, GetDriveFileContentParams&& params);
// DriveFileIdParams serves five Drive tools: download URL, import, shareable link, get permissions
// and public access check. A field added to it appears in the arguments of all five.
vexa::mcp::Outcome run_drive_get_download_url(SuitebridgeServer& server, DriveFileIdParams&& params);
// Creating a file and creating a folder take separate records, so their arguments can differ
// without affecting each other.
vexa::mcp::Outcome run_drive_create_file(SuitebridgeServer& server, CreateDriveFileParams&& params);
vexa::mcp::Outcome run_drive_create_folder(SuitebridgeServer& server, CreateDriveFolderParams&& params);
vexa::mcp::Outcome run_drive_import_to_doc(SuitebridgeServer& server, DriveFileIdParams&& params);
vexa::mcp::Outcome run_drive_get_shareable_link(SuitebridgeServer& server, DriveFileIdParams&& params);
vexa::mcp::Outcome run_drive_list_items(SuitebridgeServer& server, ListDriveItemsParams&& params);
vexa::mcp::Outcome run_drive_copy_file(SuitebridgeServer& server, CopyDriveFileParams&& params);
vexa::mcp::Outcome run_drive_update_file(SuitebridgeServer& server, UpdateDriveFileParams&& params);
// Sharing and setting permissions take separate records (ManageDriveAccessParams,
// SetDrivePermissionsParams), although both change who can reach a file.
vexa::mcp::Outcome run_drive_manage_access(SuitebridgeServer& server, ManageDriveAccessParams&& params);
vexa::mcp::Outcome run_drive_set_permissions(SuitebridgeServer& server, SetDrivePermissionsParams&& params);
vexa::mcp::Outcome run_drive_get_permissions(SuitebridgeServer& server, DriveFileIdParams&& params);
vexa::mcp::Outcome run_drive_check_public_access(SuitebridgeServer& server, DriveFileIdParams&& params);

// Docs
vexa::mcp::Outcome run_docs_get_content(SuitebridgeServer& server, GetDocContentParams&& params);
vexa::mcp::Outcome run_docs_create(SuitebridgeServer& server, CreateDocParams&& params);
vexa::mcp::Outcome run_docs_modify_text(SuitebridgeServer& server, ModifyDocTextParams&& params);
// DocIdParams serves five Docs tools: PDF export, Markdown, comment list, structure inspection and
// table debugging. A change to it reaches all five.
vexa::mcp::Outcome run_docs_export_to_pdf(SuitebridgeServer& server, DocIdParams&& params);
vexa::mcp::Outcome run_docs_search(SuitebridgeServer& server, SearchDocsParams&& params);
// The record is FindReplaceDocParams, so a record's name does not always follow its tool's name;
// look it up here or in kTools.
vexa::mcp::Outcome run_docs_find_and_replace(SuitebridgeServer& server, FindReplaceDocParams&& params);
vexa::mcp::Outcome run_docs_list_in_folder(SuitebridgeServer& server, ListDocsInFolderParams&& params);
vexa::mcp::Outcome run_docs_insert_elements(SuitebridgeServer& server, InsertDocElementsParams&& params);
vexa::mcp::Outcome run_docs_update_paragraph_style(SuitebridgeServer& server, UpdateParagraphStyleParams&& params);
vexa::mcp::Outcome run_docs_get_as_markdown(SuitebridgeServer& server, DocIdParams&& params);
vexa::mcp::Outcome run_docs_list_comments(SuitebridgeServer& server, DocIdParams&& params);
// One record covers every comment action the catalogue lists for this tool: create, resolve,
// reopen, delete and reply.
vexa::mcp::Outcome run_docs_manage_comment(SuitebridgeServer& server, DocCommentParams&& params);
vexa::mcp::Outcome run_docs_insert_image(SuitebridgeServer& server, InsertDocImageParams&& params);
vexa::mcp::Outcome run_docs_update_headers_footers(SuitebridgeServer& server, UpdateDocHeadersFootersParams&& params);
vexa::mcp::Outcome run_docs_batch_update(SuitebridgeServer& server, BatchUpdateDocParams&& params);
vexa::mcp::Outcome run_docs_inspect_structure(SuitebridgeServer& server, DocIdParams&& params);
// Takes CreateTableWithDataParams, another record not named after its tool.
vexa::mcp::Outcome run_docs_create_table(SuitebridgeServer& server, CreateTableWithDataParams&& params);
vexa::mcp::Outcome run_docs_debug_table_structure(SuitebridgeServer& server, DocIdParams&& params);

// Gmail
vexa::mcp::Outcome run_gmail_search(SuitebridgeServer& server, SearchGmailParams&& params);
// Single reads take one id record each (GmailMessageIdParams, GmailThreadIdParams); their batch
// forms take records of their own.
vexa::mcp::Outcome run_gmail_get_message(SuitebridgeServer& server, GmailMessageIdParams&& params);
vexa::mcp::Outcome run_gmail_batch_get_messages(SuitebridgeServer& server, BatchGetGmailParams&& params);
vexa::mcp::Outcome run_gmail_get_attachment(SuitebridgeServer& server, GetGmailAttachmentParams&& params);
vexa::mcp::Outcome run_gmail_get_thread(SuitebridgeServer& server, GmailThreadIdParams&& params);
vexa::mcp::Outcome run_gmail_batch_get_threads(SuitebridgeServer& server, BatchGetGmailThreadsParams&& params);
vexa::mcp::Outcome run_gmail_send(SuitebridgeServer& server, SendGmailParams&& params);
vexa::mcp::Outcome run_gmail_create_draft(SuitebridgeServer& server, DraftGmailParams&& params);
// manage_labels works on the labels themselves, while modify_labels and its batch form apply
// labels to messages; each has its own record.
vexa::mcp::Outcome run_gmail_manage_labels(SuitebridgeServer& server, GmailLabelsParams&& params);
vexa::mcp::Outcome run_gmail_manage_filters(SuitebridgeServer& server, GmailFiltersParams&& params);
vexa::mcp::Outcome run_gmail_modify_labels(SuitebridgeServer& server, ModifyGmailLabelsParams&& params);
vexa::mcp::Outcome run_gmail_batch_modify_labels(SuitebridgeServer& server, BatchModifyGmailLabelsParams&& params);

// Calendar
vexa::mcp::Outcome run_calendar_list(SuitebridgeServer& server, ListCalendarsParams&& params);
vexa::mcp::Outcome run_calendar_get_events(SuitebridgeServer& server, GetCalendarEventsParams&& params);
// One record carries every action of this tool (create, update, delete, RSVP), so fields used by
// only some actions live in the same record.
vexa::mcp::Outcome run_calendar_manage_event(SuitebridgeServer& server, ManageCalendarEventParams&& params);
vexa::mcp::Outcome run_calendar_create(SuitebridgeServer& server, CreateCalendarParams&& params);
vexa::mcp::Outcome run_calendar_query_freebusy(SuitebridgeServer& server, QueryFreeBusyParams&& params);
// Out-of-office and focus time take separate records, although the catalogue describes them with
// the same actions: create, delete, list.
vexa::mcp::Outcome run_calendar_manage_ooo(SuitebridgeServer& server, ManageOutOfOfficeParams&& params);
vexa::mcp::Outcome run_calendar_manage_focus_time(SuitebridgeServer& server, ManageFocusTimeParams&& params);

// Sheets
vexa::mcp::Outcome run_sheets_create(SuitebridgeServer& server, CreateSheetParams&& params);
vexa::mcp::Outcome run_sheets_read_values(SuitebridgeServer& server, ReadSheetValuesParams&& params);
vexa::mcp::Outcome run_sheets_modify_values(SuitebridgeServer& server, ModifySheetValuesParams&& params);
vexa::mcp::Outcome run_sheets_list(SuitebridgeServer& server, ListSpreadsheetsParams&& params);
// SheetIdParams is used by this tool alone.
vexa::mcp::Outcome run_sheets_get_info(SuitebridgeServer& server, SheetIdParams&& params);
vexa::mcp::Outcome run_sheets_format_range(SuitebridgeServer& server, FormatSheetRangeParams&& params);
vexa::mcp::Outcome run_sheets_create_tab(SuitebridgeServer& server, CreateSheetTabParams&& params);
vexa::mcp::Outcome run_sheets_append_rows(SuitebridgeServer& server, AppendSheetRowsParams&& params);
vexa::mcp::Outcome run_sheets_resize_dimensions(SuitebridgeServer& server, ResizeSheetDimensionsParams&& params);
// The comment tools of Sheets, Slides and Docs each have their own record (SheetCommentsParams,
// SlidesCommentsParams, DocCommentParams); a change to one does not reach the others.
vexa::mcp::Outcome run_sheets_manage_comments(SuitebridgeServer& server, SheetCommentsParams&& params);
vexa::mcp::Outcome run_sheets_conditional_formatting(SuitebridgeServer& server, ConditionalFormattingParams&& params);

// Slides
vexa::mcp::Outcome run_slides_create(SuitebridgeServer& server, CreatePresentationParams&& params);
// PresentationIdParams is used by this tool alone, and FormIdParams likewise only by forms_get.
vexa::mcp::Outcome run_slides_get_presentation(SuitebridgeServer& server, PresentationIdParams&& params);
vexa::mcp::Outcome run_slides_batch_update(SuitebridgeServer& server, BatchUpdateSlidesParams&& params);
vexa::mcp::Outcome run_slides_get_page(SuitebridgeServer& server, GetSlidePageParams&& params);
vexa::mcp::Outcome run_slides_get_thumbnail(SuitebridgeServer& server, GetSlideThumbnailParams&& params);
vexa::mcp::Outcome run_slides_manage_comments(SuitebridgeServer& server, SlidesCommentsParams&& params);

// Forms
vexa::mcp::Outcome run_forms_create(SuitebridgeServer& server, CreateFormParams&& params);
vexa::mcp::Outcome run_forms_get(SuitebridgeServer& server, FormIdParams&& params);
vexa::mcp::Outcome run_forms_set_publish_settings(SuitebridgeServer& server, SetFormPublishParams&& params);
vexa::mcp::Outcome run_forms_get_response(SuitebridgeServer& server, GetFormResponseParams&& params);
vexa::mcp::Outcome run_forms_list_responses(SuitebridgeServer& server, ListFormResponsesParams&& params);
vexa::mcp::Outcome run_forms_batch_update(SuitebridgeServer& server, BatchUpdateFormParams&& params);

// Chat
vexa::mcp::Outcome run_chat_send_message(SuitebridgeServer& server, SendChatMessageParams&& params);
vexa::mcp::Outcome run_chat_get_messages(SuitebridgeServer& server, GetChatMessagesParams&& params);
vexa::mcp::Outcome run_chat_search(SuitebridgeServer& server, SearchChatParams&& params);
vexa::mcp::Outcome run_chat_list_spaces(SuitebridgeServer& server, ListChatSpacesParams&& params);
vexa::mcp::Outcome run_chat_create_reaction(SuitebridgeServer& server, CreateChatReactionParams&& params);
vexa::mcp::Outcome run_chat_download_attachment(SuitebridgeServer& server, DownloadChatAttachmentParams&& params);

// Tasks
vexa::mcp::Outcome run_tasks_get(SuitebridgeServer& server, GetTaskParams&& params);
vexa::mcp::Outcome run_tasks_list(SuitebridgeServer& server, ListTasksParams&& params);
// The Tasks bodies declared in tasks/tools.hpp have these same names in namespace
// suitebridge::tasks but take a GoogleClient. These declarations in suitebridge::tools take the
// server instead, so the two sets are distinct functions.
vexa::mcp::Outcome run_tasks_manage(SuitebridgeServer& server, ManageTaskParams&& params);
vexa::mcp::Outcome run_tasks_list_task_lists(SuitebridgeServer& server, ListTaskListsParams&& params);
vexa::mcp::Outcome run_tasks_get_task_list(SuitebridgeServer& server, GetTaskListParams&& params);
vexa::mcp::Outcome run_tasks_manage_task_list(SuitebridgeServer& server, ManageTaskListParams&& params);

// Contacts
vexa::mcp::Outcome run_contacts_search(SuitebridgeServer& server, SearchContactsParams&& params);
// Takes ContactResourceNameParams, not a record named after the tool.
vexa::mcp::Outcome run_contacts_get(SuitebridgeServer& server, ContactResourceNameParams&& params);
vexa::mcp::Outcome run_contacts_list(SuitebridgeServer& server, ListContactsParams&& params);
vexa::mcp::Outcome run_contacts_manage(SuitebridgeServer& server, ManageContactParams&& params);
vexa::mcp::Outcome run_contacts_list_groups(SuitebridgeServer& server, ListContactGroupsParams&& params);
vexa::mcp::Outcome run_contacts_get_group(SuitebridgeServer& server, GetContactGroupParams&& params);
// Batch handling of contacts and group membership take records separate from contacts_manage.
vexa::mcp::Outcome run_contacts_batch_manage(SuitebridgeServer& server, BatchManageContactsParams&& params);
vexa::mcp::Outcome run_contacts_manage_group(SuitebridgeServer& server, ManageContactGroupParams&& params);

// Custom Search
vexa::mcp::Outcome run_search_custom(SuitebridgeServer& server, CustomSearchParams&& params);
vexa::mcp::Outcome run_search_get_engine_info(SuitebridgeServer& server, GetSearchEngineInfoParams&& params);

// Apps Script
vexa::mcp::Outcome run_script_list_projects(SuitebridgeServer& server, ListScriptProjectsParams&& params);
// ScriptProjectIdParams serves three Apps Script tools: get project, delete project and get
// content.
vexa::mcp::Outcome run_script_get_project(SuitebridgeServer& server, ScriptProjectIdParams&& params);
vexa::mcp::Outcome run_script_create_project(SuitebridgeServer& server, CreateScriptProjectParams&& params);
vexa::mcp::Outcome run_script_delete_project(SuitebridgeServer& server, ScriptProjectIdParams&& params);
vexa::mcp::Outcome run_script_get_content(SuitebridgeServer& server, ScriptProjectIdParams&& params);
vexa::mcp::Outcome run_script_update_content(SuitebridgeServer& server, UpdateScriptContentParams&& params);
vexa::mcp::Outcome run_script_run_function(SuitebridgeServer& server, RunScriptFunctionParams&& params);
vexa::mcp::Outcome run_script_manage_deployment(SuitebridgeServer& server, ManageScriptDeploymentParams&& params);
vexa::mcp::Outcome run_script_list_deployments(SuitebridgeServer& server, ListScriptDeploymentsParams&& params);
vexa::mcp::Outcome run_script_list_versions(SuitebridgeServer& server, ListScriptVersionsParams&& params);
vexa::mcp::Outcome run_script_create_version(SuitebridgeServer& server, CreateScriptVersionParams&& params);
vexa::mcp::Outcome run_script_get_version(SuitebridgeServer& server, GetScriptVersionParams&& params);
vexa::mcp::Outcome run_script_list_processes(SuitebridgeServer& server, ListScriptProcessesParams&& params);
vexa::mcp::Outcome run_script_get_metrics(SuitebridgeServer& server, GetScriptMetricsParams&& params);
// Declared like every other body, taking the server, although it is the one body the note above
// exempts from taking a client.
vexa::mcp::Outcome run_script_generate_trigger_code(SuitebridgeServer& server, GenerateTriggerCodeParams&& params);

}  // namespace suitebridge::tools
