/*
 * Declares one route function per tool, grouped by service, all of one shape: the server by
 * reference and a pointer to the call's arguments JSON in, a vexa::mcp::Outcome out. The Apps
 * Script, Calendar and Contacts routes pass either bind_arguments<Record>(arguments) or a shared
 * extract_ reader, plus a run_ body, to start_tool, which returns the binding error unchanged or
 * moves the record into the body together with the server. The extract_ readers let several routes
 * reuse one record type and one binding call. Only the forward JSON header is included, so no
 * argument is inspected here.
 */
#pragma once
// The route adapters of the tools: each binds a call's `arguments` to its tool's parameter record
// and starts the tool body with it; arguments that do not bind are answered with -32602 and no body runs.
#include <expected>

#include <nlohmann/json_fwd.hpp>

#include "vexa/mcp/types.hpp"

namespace suitebridge {
// Declared only; every route takes it by reference and start_tool passes it on to the body as it
// is, so no server member is used at this layer.
class SuitebridgeServer;
}

namespace suitebridge::tools {

// Forward-declared so the readers below can name the records in their return types; any file that
// calls or defines a reader needs the full record definition, because std::expected holds the
// record by value.
struct DriveFileIdParams;
struct DocIdParams;
// Bound by extract_script_project_id_params, which three Apps Script routes share: get_project,
// delete_project and get_content.
struct ScriptProjectIdParams;

// Readers of the records that several tools share.
std::expected<DriveFileIdParams, vexa::mcp::RpcError> extract_drive_file_id_params(const nlohmann::json* arguments);
std::expected<DocIdParams, vexa::mcp::RpcError> extract_doc_id_params(const nlohmann::json* arguments);
// Defined as a plain bind_arguments<ScriptProjectIdParams> call; route_script_get_project,
// route_script_delete_project and route_script_get_content all go through it, so a change to that
// record changes the accepted arguments of all three tools at once.
std::expected<ScriptProjectIdParams, vexa::mcp::RpcError> extract_script_project_id_params(
    const nlohmann::json* arguments);

// Drive
vexa::mcp::Outcome route_drive_search(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_get_file_content(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_get_download_url(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_create_file(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_create_folder(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_import_to_doc(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_get_shareable_link(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_list_items(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_copy_file(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_update_file(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_manage_access(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_set_permissions(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_get_permissions(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_drive_check_public_access(SuitebridgeServer& server, const nlohmann::json* arguments);
// Docs
vexa::mcp::Outcome route_docs_get_content(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_create(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_modify_text(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_export_to_pdf(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_search(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_find_and_replace(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_list_in_folder(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_insert_elements(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_update_paragraph_style(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_get_as_markdown(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_list_comments(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_manage_comment(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_insert_image(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_update_headers_footers(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_batch_update(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_inspect_structure(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_create_table(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_docs_debug_table_structure(SuitebridgeServer& server, const nlohmann::json* arguments);
// Gmail
vexa::mcp::Outcome route_gmail_search(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_get_message(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_batch_get_messages(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_get_attachment(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_get_thread(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_batch_get_threads(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_send(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_create_draft(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_manage_labels(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_manage_filters(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_modify_labels(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_gmail_batch_modify_labels(SuitebridgeServer& server, const nlohmann::json* arguments);
// Calendar
vexa::mcp::Outcome route_calendar_list(SuitebridgeServer& server, const nlohmann::json* arguments);
// The Calendar routes each bind a record of their own: list ListCalendarsParams, get_events
// GetCalendarEventsParams, manage_event ManageCalendarEventParams, create CreateCalendarParams,
// query_freebusy QueryFreeBusyParams, manage_ooo ManageOutOfOfficeParams, manage_focus_time
// ManageFocusTimeParams; none goes through an extract_ reader.
vexa::mcp::Outcome route_calendar_get_events(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_calendar_manage_event(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_calendar_create(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_calendar_query_freebusy(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_calendar_manage_ooo(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_calendar_manage_focus_time(SuitebridgeServer& server, const nlohmann::json* arguments);
// Sheets
vexa::mcp::Outcome route_sheets_create(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_read_values(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_modify_values(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_list(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_get_info(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_format_range(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_create_tab(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_append_rows(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_resize_dimensions(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_manage_comments(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_sheets_conditional_formatting(SuitebridgeServer& server, const nlohmann::json* arguments);
// Slides
vexa::mcp::Outcome route_slides_create(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_slides_get_presentation(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_slides_batch_update(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_slides_get_page(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_slides_get_thumbnail(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_slides_manage_comments(SuitebridgeServer& server, const nlohmann::json* arguments);
// Forms
vexa::mcp::Outcome route_forms_create(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_forms_get(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_forms_set_publish_settings(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_forms_get_response(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_forms_list_responses(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_forms_batch_update(SuitebridgeServer& server, const nlohmann::json* arguments);
// Chat
vexa::mcp::Outcome route_chat_send_message(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_chat_get_messages(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_chat_search(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_chat_list_spaces(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_chat_create_reaction(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_chat_download_attachment(SuitebridgeServer& server, const nlohmann::json* arguments);
// Tasks
vexa::mcp::Outcome route_tasks_get(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_tasks_list(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_tasks_manage(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_tasks_list_task_lists(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_tasks_get_task_list(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_tasks_manage_task_list(SuitebridgeServer& server, const nlohmann::json* arguments);
// Contacts
vexa::mcp::Outcome route_contacts_search(SuitebridgeServer& server, const nlohmann::json* arguments);
// Binds ContactResourceNameParams with bind_arguments directly rather than through an extract_
// reader; the other Contacts routes likewise each bind a record of their own before starting their
// run_contacts_ body.
vexa::mcp::Outcome route_contacts_get(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_contacts_list(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_contacts_manage(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_contacts_list_groups(SuitebridgeServer& server, const nlohmann::json* arguments);
// Reading a group binds GetContactGroupParams, while managing one binds the separate
// ManageContactGroupParams, so the two calls accept different argument sets.
vexa::mcp::Outcome route_contacts_get_group(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_contacts_batch_manage(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_contacts_manage_group(SuitebridgeServer& server, const nlohmann::json* arguments);
// Custom Search
vexa::mcp::Outcome route_search_custom(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_search_get_engine_info(SuitebridgeServer& server, const nlohmann::json* arguments);
// Apps Script
vexa::mcp::Outcome route_script_list_projects(SuitebridgeServer& server, const nlohmann::json* arguments);
// Shares the ScriptProjectIdParams reader with delete_project and get_content; the other Apps
// Script routes bind their own records, e.g. run_function binds RunScriptFunctionParams and starts
// run_script_run_function.
vexa::mcp::Outcome route_script_get_project(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_create_project(SuitebridgeServer& server, const nlohmann::json* arguments);
// Binds through the same reader as get_project, so a delete call accepts exactly the arguments a
// get_project call does.
vexa::mcp::Outcome route_script_delete_project(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_get_content(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_update_content(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_run_function(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_manage_deployment(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_list_deployments(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_list_versions(SuitebridgeServer& server, const nlohmann::json* arguments);
// Creating and getting a version bind different records, CreateScriptVersionParams and
// GetScriptVersionParams, so their fields can change independently.
vexa::mcp::Outcome route_script_create_version(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_get_version(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_list_processes(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_get_metrics(SuitebridgeServer& server, const nlohmann::json* arguments);
vexa::mcp::Outcome route_script_generate_trigger_code(SuitebridgeServer& server, const nlohmann::json* arguments);

}  // namespace suitebridge::tools
