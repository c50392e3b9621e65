// Tool bodies that are not written yet. Each takes the client first, as every body does (so a server
// without credentials answers -32600), then answers that the tool is not available. A body that gets
// written moves out of this list into its service's folder.
#include <string_view>

#include <fmt/format.h>

#include "server.hpp"
#include "tools/bodies.hpp"

namespace suitebridge::tools {
namespace {

// Answers -32603 without looking at the server's credentials; the server parameter is unnamed and
// unused, kept so this helper has the same call shape as not_available and either can be picked
// per tool.
vexa::mcp::Outcome not_available_offline(SuitebridgeServer&, std::string_view tool) {
  // The message is the tool name then " is not available yet", e.g. "sheets_create is not
  // available yet"; the last member of the RpcError is value-initialized by {}.
  return std::unexpected(vexa::mcp::RpcError{-32603, fmt::format("{} is not available yet", tool), {}});
}

// Checks credentials first, so a server without a client answers with get_client's own error and
// never reaches the availability message.
vexa::mcp::Outcome not_available(SuitebridgeServer& server, std::string_view tool) {
  // The client is fetched only to test it: on success it is dropped at the end of the if, and on
  // failure its error is moved out and sent unchanged.
  if (auto client = server.get_client(); !client) return std::unexpected(std::move(client.error()));
  // Delegates so the message is written in one place for the checked and the unchecked path alike.
  return not_available_offline(server, tool);
}

}  // namespace

// Drive
vexa::mcp::Outcome run_drive_search(SuitebridgeServer& server, SearchDriveParams&&) {
  // Without credentials this returns get_client's error; with them it answers -32603 "drive_search
  // is not available yet". The bound SearchDriveParams record is never read.
  return not_available(server, "drive_search");
}
vexa::mcp::Outcome run_drive_get_file_content(SuitebridgeServer& server, GetDriveFileContentParams&&) {
  // Arguments are bound before any body runs, so arguments that do not bind get -32602 and never
  // arrive here; those that bind are ignored.
  return not_available(server, "drive_get_file_content");
}
vexa::mcp::Outcome run_drive_get_download_url(SuitebridgeServer& server, DriveFileIdParams&&) {
  // DriveFileIdParams is the record of five bodies here, this one, drive_import_to_doc,
  // drive_get_shareable_link, drive_get_permissions and drive_check_public_access, so their tools
  // share one input schema document.
  return not_available(server, "drive_get_download_url");
}
vexa::mcp::Outcome run_drive_create_file(SuitebridgeServer& server, CreateDriveFileParams&&) {
  // The name literal feeds only the message text; nothing in this file looks it up, so a literal
  // that differs from the catalogue name shows up only in what the caller reads.
  return not_available(server, "drive_create_file");
}
vexa::mcp::Outcome run_drive_create_folder(SuitebridgeServer& server, CreateDriveFolderParams&&) {
  // The parameter is an rvalue reference, so the caller gives up its record; this body lets it go
  // unread.
  return not_available(server, "drive_create_folder");
}
vexa::mcp::Outcome run_drive_import_to_doc(SuitebridgeServer& server, DriveFileIdParams&&) {
  // Shares DriveFileIdParams with drive_get_download_url; only the name passed here tells their
  // answers apart.
  return not_available(server, "drive_import_to_doc");
}
vexa::mcp::Outcome run_drive_get_shareable_link(SuitebridgeServer& server, DriveFileIdParams&&) {
  // Same record and same two outcomes as the other DriveFileIdParams bodies; the message differs
  // only by the tool name.
  return not_available(server, "drive_get_shareable_link");
}
vexa::mcp::Outcome run_drive_list_items(SuitebridgeServer& server, ListDriveItemsParams&&) {
  // No argument value changes the answer: every call that binds gets either the client error or
  // this tool's -32603 message.
  return not_available(server, "drive_list_items");
}
vexa::mcp::Outcome run_drive_copy_file(SuitebridgeServer& server, CopyDriveFileParams&&) {
  // No file is copied: the body makes no request of its own, and its only call on the server is
  // get_client.
  return not_available(server, "drive_copy_file");
}
vexa::mcp::Outcome run_drive_update_file(SuitebridgeServer& server, UpdateDriveFileParams&&) {
  // Like every body here the result is the Outcome itself, an RpcError built in this file, not a
  // vexa::Error passed through tool_answer.
  return not_available(server, "drive_update_file");
}
vexa::mcp::Outcome run_drive_manage_access(SuitebridgeServer& server, ManageDriveAccessParams&&) {
  // The -32603 code is the one frame.hpp gives body failures, so a caller cannot tell this answer
  // from a failed request by the code alone.
  return not_available(server, "drive_manage_access");
}
vexa::mcp::Outcome run_drive_set_permissions(SuitebridgeServer& server, SetDrivePermissionsParams&&) {
  // SetDrivePermissionsParams is used by this body alone in this file.
  return not_available(server, "drive_set_permissions");
}
vexa::mcp::Outcome run_drive_get_permissions(SuitebridgeServer& server, DriveFileIdParams&&) {
  // One more DriveFileIdParams body; its answer with credentials is -32603 "drive_get_permissions
  // is not available yet".
  return not_available(server, "drive_get_permissions");
}
vexa::mcp::Outcome run_drive_check_public_access(SuitebridgeServer& server, DriveFileIdParams&&) {
  // Last Drive entry: the same credential check, then the message naming
  // drive_check_public_access.
  return not_available(server, "drive_check_public_access");
}

// Docs
vexa::mcp::Outcome run_docs_get_content(SuitebridgeServer& server, GetDocContentParams&&) {
  // Docs bodies follow the Drive pattern: without credentials the -32600 from get_client is the
  // answer, before anything is said about availability.
  return not_available(server, "docs_get_content");
}
vexa::mcp::Outcome run_docs_create(SuitebridgeServer& server, CreateDocParams&&) {
  // No document is created; CreateDocParams is bound by the route and discarded here.
  return not_available(server, "docs_create");
}
vexa::mcp::Outcome run_docs_modify_text(SuitebridgeServer& server, ModifyDocTextParams&&) {
  return not_available(server, "docs_modify_text");
}
// DocIdParams is shared with docs_get_as_markdown, docs_list_comments, docs_inspect_structure and
// docs_debug_table_structure, so the five tools list one schema document.
vexa::mcp::Outcome run_docs_export_to_pdf(SuitebridgeServer& server, DocIdParams&&) {
  return not_available(server, "docs_export_to_pdf");
}
vexa::mcp::Outcome run_docs_search(SuitebridgeServer& server, SearchDocsParams&&) {
  return not_available(server, "docs_search");
}
// Nothing is replaced: FindReplaceDocParams is never read, whatever it carries.
vexa::mcp::Outcome run_docs_find_and_replace(SuitebridgeServer& server, FindReplaceDocParams&&) {
  return not_available(server, "docs_find_and_replace");
}
vexa::mcp::Outcome run_docs_list_in_folder(SuitebridgeServer& server, ListDocsInFolderParams&&) {
  return not_available(server, "docs_list_in_folder");
}
vexa::mcp::Outcome run_docs_insert_elements(SuitebridgeServer& server, InsertDocElementsParams&&) {
  return not_available(server, "docs_insert_elements");
}
vexa::mcp::Outcome run_docs_update_paragraph_style(SuitebridgeServer& server, UpdateParagraphStyleParams&&) {
  return not_available(server, "docs_update_paragraph_style");
}
// Returns the Outcome directly rather than a TextAnswer, so the not-available text comes back as
// an error, never as a text item.
vexa::mcp::Outcome run_docs_get_as_markdown(SuitebridgeServer& server, DocIdParams&&) {
  return not_available(server, "docs_get_as_markdown");
}
vexa::mcp::Outcome run_docs_list_comments(SuitebridgeServer& server, DocIdParams&&) {
  return not_available(server, "docs_list_comments");
}
vexa::mcp::Outcome run_docs_manage_comment(SuitebridgeServer& server, DocCommentParams&&) {
  return not_available(server, "docs_manage_comment");
}
vexa::mcp::Outcome run_docs_insert_image(SuitebridgeServer& server, InsertDocImageParams&&) {
  return not_available(server, "docs_insert_image");
}
vexa::mcp::Outcome run_docs_update_headers_footers(SuitebridgeServer& server, UpdateDocHeadersFootersParams&&) {
  return not_available(server, "docs_update_headers_footers");
}
// The record is dropped as a whole; no part of it is applied.
vexa::mcp::Outcome run_docs_batch_update(SuitebridgeServer& server, BatchUpdateDocParams&&) {
  return not_available(server, "docs_batch_update");
}
vexa::mcp::Outcome run_docs_inspect_structure(SuitebridgeServer& server, DocIdParams&&) {
  return not_available(server, "docs_inspect_structure");
}
vexa::mcp::Outcome run_docs_create_table(SuitebridgeServer& server, CreateTableWithDataParams&&) {
  return not_available(server, "docs_create_table");
}
// Last Docs entry, with the same DocIdParams record as docs_export_to_pdf.
vexa::mcp::Outcome run_docs_debug_table_structure(SuitebridgeServer& server, DocIdParams&&) {
  return not_available(server, "docs_debug_table_structure");
}

// Gmail
vexa::mcp::Outcome run_gmail_search(SuitebridgeServer& server, SearchGmailParams&&) {
  // With credentials present the answer is -32603 with "gmail_search is not available yet";
  // without them, get_client's error.
  return not_available(server, "gmail_search");
}
vexa::mcp::Outcome run_gmail_get_message(SuitebridgeServer& server, GmailMessageIdParams&&) {
  return not_available(server, "gmail_get_message");
}
// A batch call yields one answer for the whole call, since the record is never read.
vexa::mcp::Outcome run_gmail_batch_get_messages(SuitebridgeServer& server, BatchGetGmailParams&&) {
  return not_available(server, "gmail_batch_get_messages");
}
vexa::mcp::Outcome run_gmail_get_attachment(SuitebridgeServer& server, GetGmailAttachmentParams&&) {
  return not_available(server, "gmail_get_attachment");
}
vexa::mcp::Outcome run_gmail_get_thread(SuitebridgeServer& server, GmailThreadIdParams&&) {
  return not_available(server, "gmail_get_thread");
}
vexa::mcp::Outcome run_gmail_batch_get_threads(SuitebridgeServer& server, BatchGetGmailThreadsParams&&) {
  return not_available(server, "gmail_batch_get_threads");
}
vexa::mcp::Outcome run_gmail_send(SuitebridgeServer& server, SendGmailParams&&) {
  // Nothing is sent: SendGmailParams is discarded, so the call goes no further than the credential
  // check.
  return not_available(server, "gmail_send");
}
vexa::mcp::Outcome run_gmail_create_draft(SuitebridgeServer& server, DraftGmailParams&&) {
  return not_available(server, "gmail_create_draft");
}
vexa::mcp::Outcome run_gmail_manage_labels(SuitebridgeServer& server, GmailLabelsParams&&) {
  return not_available(server, "gmail_manage_labels");
}
vexa::mcp::Outcome run_gmail_manage_filters(SuitebridgeServer& server, GmailFiltersParams&&) {
  return not_available(server, "gmail_manage_filters");
}
vexa::mcp::Outcome run_gmail_modify_labels(SuitebridgeServer& server, ModifyGmailLabelsParams&&) {
  return not_available(server, "gmail_modify_labels");
}
vexa::mcp::Outcome run_gmail_batch_modify_labels(SuitebridgeServer& server, BatchModifyGmailLabelsParams&&) {
  // Last Gmail entry: the same two outcomes, naming gmail_batch_modify_labels.
  return not_available(server, "gmail_batch_modify_labels");
}

// Calendar
vexa::mcp::Outcome run_calendar_list(SuitebridgeServer& server, ListCalendarsParams&&) {
  // Calendar bodies likewise call the checked helper, so each is refused first when the server has
  // no client.
  return not_available(server, "calendar_list");
}
vexa::mcp::Outcome run_calendar_get_events(SuitebridgeServer& server, GetCalendarEventsParams&&) {
  return not_available(server, "calendar_get_events");
}
vexa::mcp::Outcome run_calendar_manage_event(SuitebridgeServer& server, ManageCalendarEventParams&&) {
  return not_available(server, "calendar_manage_event");
}
vexa::mcp::Outcome run_calendar_create(SuitebridgeServer& server, CreateCalendarParams&&) {
  return not_available(server, "calendar_create");
}
vexa::mcp::Outcome run_calendar_query_freebusy(SuitebridgeServer& server, QueryFreeBusyParams&&) {
  return not_available(server, "calendar_query_freebusy");
}
vexa::mcp::Outcome run_calendar_manage_ooo(SuitebridgeServer& server, ManageOutOfOfficeParams&&) {
  return not_available(server, "calendar_manage_ooo");
}
vexa::mcp::Outcome run_calendar_manage_focus_time(SuitebridgeServer& server, ManageFocusTimeParams&&) {
  // Last Calendar entry; ManageFocusTimeParams is bound and dropped like the rest.
  return not_available(server, "calendar_manage_focus_time");
}

// Sheets
vexa::mcp::Outcome run_sheets_create(SuitebridgeServer& server, CreateSheetParams&&) {
  // No spreadsheet is created; the answer with credentials is -32603 "sheets_create is not
  // available yet".
  return not_available(server, "sheets_create");
}
vexa::mcp::Outcome run_sheets_read_values(SuitebridgeServer& server, ReadSheetValuesParams&&) {
  return not_available(server, "sheets_read_values");
}
vexa::mcp::Outcome run_sheets_modify_values(SuitebridgeServer& server, ModifySheetValuesParams&&) {
  // ModifySheetValuesParams is never read, so no cell is written.
  return not_available(server, "sheets_modify_values");
}
vexa::mcp::Outcome run_sheets_list(SuitebridgeServer& server, ListSpreadsheetsParams&&) {
  return not_available(server, "sheets_list");
}
vexa::mcp::Outcome run_sheets_get_info(SuitebridgeServer& server, SheetIdParams&&) {
  return not_available(server, "sheets_get_info");
}
vexa::mcp::Outcome run_sheets_format_range(SuitebridgeServer& server, FormatSheetRangeParams&&) {
  return not_available(server, "sheets_format_range");
}
vexa::mcp::Outcome run_sheets_create_tab(SuitebridgeServer& server, CreateSheetTabParams&&) {
  return not_available(server, "sheets_create_tab");
}
vexa::mcp::Outcome run_sheets_append_rows(SuitebridgeServer& server, AppendSheetRowsParams&&) {
  return not_available(server, "sheets_append_rows");
}
vexa::mcp::Outcome run_sheets_resize_dimensions(SuitebridgeServer& server, ResizeSheetDimensionsParams&&) {
  return not_available(server, "sheets_resize_dimensions");
}
vexa::mcp::Outcome run_sheets_manage_comments(SuitebridgeServer& server, SheetCommentsParams&&) {
  return not_available(server, "sheets_manage_comments");
}
vexa::mcp::Outcome run_sheets_conditional_formatting(SuitebridgeServer& server, ConditionalFormattingParams&&) {
  // Last Sheets entry, naming sheets_conditional_formatting in the message.
  return not_available(server, "sheets_conditional_formatting");
}

// Slides
vexa::mcp::Outcome run_slides_create(SuitebridgeServer& server, CreatePresentationParams&&) {
  // Slides bodies check credentials first too; CreatePresentationParams goes unread.
  return not_available(server, "slides_create");
}
vexa::mcp::Outcome run_slides_get_presentation(SuitebridgeServer& server, PresentationIdParams&&) {
  return not_available(server, "slides_get_presentation");
}
vexa::mcp::Outcome run_slides_batch_update(SuitebridgeServer& server, BatchUpdateSlidesParams&&) {
  return not_available(server, "slides_batch_update");
}
vexa::mcp::Outcome run_slides_get_page(SuitebridgeServer& server, GetSlidePageParams&&) {
  return not_available(server, "slides_get_page");
}
vexa::mcp::Outcome run_slides_get_thumbnail(SuitebridgeServer& server, GetSlideThumbnailParams&&) {
  return not_available(server, "slides_get_thumbnail");
}
vexa::mcp::Outcome run_slides_manage_comments(SuitebridgeServer& server, SlidesCommentsParams&&) {
  return not_available(server, "slides_manage_comments");
}

// Forms
vexa::mcp::Outcome run_forms_create(SuitebridgeServer& server, CreateFormParams&&) {
  // Forms bodies: get_client's error without credentials, else -32603 naming the tool, here
  // forms_create.
  return not_available(server, "forms_create");
}
vexa::mcp::Outcome run_forms_get(SuitebridgeServer& server, FormIdParams&&) {
  return not_available(server, "forms_get");
}
vexa::mcp::Outcome run_forms_set_publish_settings(SuitebridgeServer& server, SetFormPublishParams&&) {
  return not_available(server, "forms_set_publish_settings");
}
vexa::mcp::Outcome run_forms_get_response(SuitebridgeServer& server, GetFormResponseParams&&) {
  return not_available(server, "forms_get_response");
}
vexa::mcp::Outcome run_forms_list_responses(SuitebridgeServer& server, ListFormResponsesParams&&) {
  return not_available(server, "forms_list_responses");
}
vexa::mcp::Outcome run_forms_batch_update(SuitebridgeServer& server, BatchUpdateFormParams&&) {
  return not_available(server, "forms_batch_update");
}

// Chat
vexa::mcp::Outcome run_chat_send_message(SuitebridgeServer& server, SendChatMessageParams&&) {
  // No chat message is posted; SendChatMessageParams is discarded after binding.
  return not_available(server, "chat_send_message");
}
vexa::mcp::Outcome run_chat_get_messages(SuitebridgeServer& server, GetChatMessagesParams&&) {
  return not_available(server, "chat_get_messages");
}
vexa::mcp::Outcome run_chat_search(SuitebridgeServer& server, SearchChatParams&&) {
  return not_available(server, "chat_search");
}
vexa::mcp::Outcome run_chat_list_spaces(SuitebridgeServer& server, ListChatSpacesParams&&) {
  return not_available(server, "chat_list_spaces");
}
vexa::mcp::Outcome run_chat_create_reaction(SuitebridgeServer& server, CreateChatReactionParams&&) {
  return not_available(server, "chat_create_reaction");
}
vexa::mcp::Outcome run_chat_download_attachment(SuitebridgeServer& server, DownloadChatAttachmentParams&&) {
  return not_available(server, "chat_download_attachment");
}

// Tasks
vexa::mcp::Outcome run_tasks_get(SuitebridgeServer& server, GetTaskParams&&) {
  // Tasks bodies repeat the pattern; GetTaskParams is bound and ignored.
  return not_available(server, "tasks_get");
}
vexa::mcp::Outcome run_tasks_list(SuitebridgeServer& server, ListTasksParams&&) {
  return not_available(server, "tasks_list");
}
vexa::mcp::Outcome run_tasks_manage(SuitebridgeServer& server, ManageTaskParams&&) {
  return not_available(server, "tasks_manage");
}
vexa::mcp::Outcome run_tasks_list_task_lists(SuitebridgeServer& server, ListTaskListsParams&&) {
  return not_available(server, "tasks_list_task_lists");
}
vexa::mcp::Outcome run_tasks_get_task_list(SuitebridgeServer& server, GetTaskListParams&&) {
  return not_available(server, "tasks_get_task_list");
}
vexa::mcp::Outcome run_tasks_manage_task_list(SuitebridgeServer& server, ManageTaskListParams&&) {
  return not_available(server, "tasks_manage_task_list");
}

// Contacts
vexa::mcp::Outcome run_contacts_search(SuitebridgeServer& server, SearchContactsParams&&) {
  return not_available(server, "contacts_search");
}
// ContactResourceNameParams is the record of this body alone in this file.
vexa::mcp::Outcome run_contacts_get(SuitebridgeServer& server, ContactResourceNameParams&&) {
  return not_available(server, "contacts_get");
}
vexa::mcp::Outcome run_contacts_list(SuitebridgeServer& server, ListContactsParams&&) {
  return not_available(server, "contacts_list");
}
vexa::mcp::Outcome run_contacts_manage(SuitebridgeServer& server, ManageContactParams&&) {
  return not_available(server, "contacts_manage");
}
vexa::mcp::Outcome run_contacts_list_groups(SuitebridgeServer& server, ListContactGroupsParams&&) {
  return not_available(server, "contacts_list_groups");
}
vexa::mcp::Outcome run_contacts_get_group(SuitebridgeServer& server, GetContactGroupParams&&) {
  return not_available(server, "contacts_get_group");
}
vexa::mcp::Outcome run_contacts_batch_manage(SuitebridgeServer& server, BatchManageContactsParams&&) {
  return not_available(server, "contacts_batch_manage");
}
vexa::mcp::Outcome run_contacts_manage_group(SuitebridgeServer& server, ManageContactGroupParams&&) {
  return not_available(server, "contacts_manage_group");
}

// Custom Search
vexa::mcp::Outcome run_search_custom(SuitebridgeServer& server, CustomSearchParams&&) {
  // Custom Search bodies also go through the checked helper, so they need credentials to reach the
  // message.
  return not_available(server, "search_custom");
}
vexa::mcp::Outcome run_search_get_engine_info(SuitebridgeServer& server, GetSearchEngineInfoParams&&) {
  return not_available(server, "search_get_engine_info");
}

// Apps Script
vexa::mcp::Outcome run_script_list_projects(SuitebridgeServer& server, ListScriptProjectsParams&&) {
  return not_available(server, "script_list_projects");
}
// ScriptProjectIdParams is shared with script_delete_project and script_get_content; the three
// list one schema document.
vexa::mcp::Outcome run_script_get_project(SuitebridgeServer& server, ScriptProjectIdParams&&) {
  return not_available(server, "script_get_project");
}
vexa::mcp::Outcome run_script_create_project(SuitebridgeServer& server, CreateScriptProjectParams&&) {
  return not_available(server, "script_create_project");
}
vexa::mcp::Outcome run_script_delete_project(SuitebridgeServer& server, ScriptProjectIdParams&&) {
  // No project is deleted: the record is ignored and only the credential check runs before the
  // -32603 answer.
  return not_available(server, "script_delete_project");
}
vexa::mcp::Outcome run_script_get_content(SuitebridgeServer& server, ScriptProjectIdParams&&) {
  return not_available(server, "script_get_content");
}
vexa::mcp::Outcome run_script_update_content(SuitebridgeServer& server, UpdateScriptContentParams&&) {
  return not_available(server, "script_update_content");
}
vexa::mcp::Outcome run_script_run_function(SuitebridgeServer& server, RunScriptFunctionParams&&) {
  // No function runs; RunScriptFunctionParams is discarded, so the answer never depends on which
  // function is named.
  return not_available(server, "script_run_function");
}
vexa::mcp::Outcome run_script_manage_deployment(SuitebridgeServer& server, ManageScriptDeploymentParams&&) {
  return not_available(server, "script_manage_deployment");
}
vexa::mcp::Outcome run_script_list_deployments(SuitebridgeServer& server, ListScriptDeploymentsParams&&) {
  return not_available(server, "script_list_deployments");
}
vexa::mcp::Outcome run_script_list_versions(SuitebridgeServer& server, ListScriptVersionsParams&&) {
  return not_available(server, "script_list_versions");
}
vexa::mcp::Outcome run_script_create_version(SuitebridgeServer& server, CreateScriptVersionParams&&) {
  return not_available(server, "script_create_version");
}
vexa::mcp::Outcome run_script_get_version(SuitebridgeServer& server, GetScriptVersionParams&&) {
  return not_available(server, "script_get_version");
}
vexa::mcp::Outcome run_script_list_processes(SuitebridgeServer& server, ListScriptProcessesParams&&) {
  return not_available(server, "script_list_processes");
}
vexa::mcp::Outcome run_script_get_metrics(SuitebridgeServer& server, GetScriptMetricsParams&&) {
  return not_available(server, "script_get_metrics");
}
vexa::mcp::Outcome run_script_generate_trigger_code(SuitebridgeServer& server, GenerateTriggerCodeParams&&) {
  // The one body that calls not_available_offline: it skips get_client, so a server with no
  // credentials still answers -32603 "script_generate_trigger_code is not available yet" instead
  // of the client error, matching frame.hpp's form of a body that takes no client.
  return not_available_offline(server, "script_generate_trigger_code");
}

}  // namespace suitebridge::tools
