/*
 * Builds the process-wide tool catalogue from one constexpr table. Each row pairs a tool name and
 * description with its parameter record, a schema function and a route instantiated for that
 * record and body. The table's size and its names are checked at compile time. tool_catalog turns
 * the table into entries, a name index and the finished tools/list result, once, on first use.
 * find resolves a name through the index, and tool_not_found is the answer for a name that has no
 * entry.
 */
#include "tools/catalog.hpp"

#include <type_traits>

#include <nlohmann/json.hpp>

#include "apps_script/tools.hpp"
#include "calendar/tools.hpp"
#include "chat/tools.hpp"
#include "contacts/tools.hpp"
#include "docs/tools.hpp"
#include "drive/tools.hpp"
#include "forms/tools.hpp"
#include "gmail/tools.hpp"
#include "search/tools.hpp"
#include "server.hpp"
#include "sheets/tools.hpp"
#include "slides/tools.hpp"
#include "tasks/tools.hpp"
#include "tools/binding.hpp"
#include "tools/schema.hpp"
#include "vexa/json_text.hpp"

namespace suitebridge::tools {
namespace {

// The bodies are found by their names, run_<tool>, in their services' namespaces.
using namespace apps_script;
using namespace calendar;
using namespace chat;
using namespace contacts;
using namespace docs;
using namespace drive;
using namespace forms;
using namespace gmail;
using namespace search;
using namespace sheets;
using namespace slides;
using namespace tasks;

// The one route of every tool (tools/frame.hpp): binds the arguments to Record, takes the client when
// the body needs one, runs the body and makes the call's answer of its outcome. Arguments that do not
// bind are answered -32602 before anything else; a missing client -32600 before anything is sent.
template <class Record, auto Body>
vexa::mcp::Outcome route(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // Binding comes first, so an arguments error is answered even when no client could be had, and a
  // body never sees a partly bound record.
  auto bound = bind_arguments<Record>(arguments);
  // Already the -32602 RpcError made by bind_arguments, returned unchanged.
  if (!bound) return std::unexpected(std::move(bound.error()));
  // Chosen at compile time from the body's signature. A body callable with the record alone gets
  // no client and runs even when get_client would fail; any other body is called as Body(client,
  // record).
  if constexpr (std::is_invocable_v<decltype(Body), Record&&>) {
    // tool_answer turns the body's result into the call's Outcome.
    return tool_answer(Body(std::move(*bound)));
  } else {
    // Asked for on every call, after binding. Its error is returned as it is, and the body is not
    // run.
    auto client = server.get_client();
    if (!client) return std::unexpected(std::move(client.error()));
    return tool_answer(Body(*client, std::move(*bound)));
  }
}

using RouteFn = vexa::mcp::Outcome (*)(SuitebridgeServer&, const nlohmann::json*);

// One row of the table. Every member is a view or a function pointer, which is what lets kTools be
// constexpr.
struct ToolDef {
  // Both views point into string literals, so they stay valid for the whole program.
  std::string_view name;
  std::string_view description;
  // A function rather than a reference. tool_catalog calls it to give each entry its pointer to
  // the record's spec.
  const RecordSpec& (*record)();
  // Called once per tool while the catalogue is built. Tools sharing a record, such as
  // DriveFileIdParams, share the same cached_input_schema<Record> function.
  SchemaPtr (*schema)();
  // route<Record, &run_tool> for this row, so the record that binds and the body that runs are
  // fixed at compile time.
  RouteFn route;
};

// #tool makes the name string and run_##tool forms the body's name from the same token, so a row's
// name and its body cannot drift apart. A row whose body does not exist fails to compile.
#define SUITEBRIDGE_TOOL(tool, Record, description) \
  ToolDef { #tool, description, &Record::spec, &cached_input_schema<Record>, &route<Record, &run_##tool> }

// Every tool, in registration order: name, parameter record, description.
constexpr ToolDef kTools[] = {
    // Drive
    SUITEBRIDGE_TOOL(drive_search, SearchDriveParams, R"(Search Google Drive for files and folders matching a query. Uses Google Drive search syntax.)"),
    SUITEBRIDGE_TOOL(drive_get_file_content, GetDriveFileContentParams, R"(Get the text content of a Google Drive file by its ID.)"),
    SUITEBRIDGE_TOOL(drive_get_download_url, DriveFileIdParams, R"(Get a download URL for a Google Drive file.)"),
    SUITEBRIDGE_TOOL(drive_create_file, CreateDriveFileParams, R"(Create a new file in Google Drive with content.)"),
    SUITEBRIDGE_TOOL(drive_create_folder, CreateDriveFolderParams, R"(Create a new folder in Google Drive.)"),
    SUITEBRIDGE_TOOL(drive_import_to_doc, DriveFileIdParams, R"(Import a file into Google Docs/Sheets/Slides format.)"),
    SUITEBRIDGE_TOOL(drive_get_shareable_link, DriveFileIdParams, R"(Get a shareable link for a Google Drive file.)"),
    SUITEBRIDGE_TOOL(drive_list_items, ListDriveItemsParams, R"(List files and folders in a Google Drive folder.)"),
    SUITEBRIDGE_TOOL(drive_copy_file, CopyDriveFileParams, R"(Copy a file in Google Drive.)"),
    SUITEBRIDGE_TOOL(drive_update_file, UpdateDriveFileParams, R"(Update a file's name or content in Google Drive.)"),
    SUITEBRIDGE_TOOL(drive_manage_access, ManageDriveAccessParams, R"(Share, unshare, or transfer ownership of a Drive file.)"),
    SUITEBRIDGE_TOOL(drive_set_permissions, SetDrivePermissionsParams, R"(Set permissions on a Drive file or folder.)"),
    SUITEBRIDGE_TOOL(drive_get_permissions, DriveFileIdParams, R"(Get permissions for a Drive file.)"),
    SUITEBRIDGE_TOOL(drive_check_public_access, DriveFileIdParams, R"(Check if a Drive file is publicly accessible.)"),
    // Docs
    SUITEBRIDGE_TOOL(docs_get_content, GetDocContentParams, R"(Get the content of a Google Doc as structured text.)"),
    SUITEBRIDGE_TOOL(docs_create, CreateDocParams, R"(Create a new Google Doc with optional initial content.)"),
    SUITEBRIDGE_TOOL(docs_modify_text, ModifyDocTextParams, R"(Insert, replace, or delete text in a Google Doc.)"),
    SUITEBRIDGE_TOOL(docs_export_to_pdf, DocIdParams, R"(Export a Google Doc to PDF and get a download URL.)"),
    SUITEBRIDGE_TOOL(docs_search, SearchDocsParams, R"(Search for Google Docs by name or content.)"),
    SUITEBRIDGE_TOOL(docs_find_and_replace, FindReplaceDocParams, R"(Find and replace text in a Google Doc.)"),
    SUITEBRIDGE_TOOL(docs_list_in_folder, ListDocsInFolderParams, R"(List Google Docs in a Drive folder.)"),
    SUITEBRIDGE_TOOL(docs_insert_elements, InsertDocElementsParams, R"(Insert structured elements (tables, images, page breaks) into a Google Doc.)"),
    SUITEBRIDGE_TOOL(docs_update_paragraph_style, UpdateParagraphStyleParams, R"(Update paragraph styling (heading level, alignment, spacing) in a Google Doc.)"),
    SUITEBRIDGE_TOOL(docs_get_as_markdown, DocIdParams, R"(Get a Google Doc's content converted to Markdown format.)"),
    SUITEBRIDGE_TOOL(docs_list_comments, DocIdParams, R"(List comments on a Google Doc.)"),
    SUITEBRIDGE_TOOL(docs_manage_comment, DocCommentParams, R"(Create, resolve, reopen, delete, or reply to a comment on a Google Doc.)"),
    SUITEBRIDGE_TOOL(docs_insert_image, InsertDocImageParams, R"(Insert an image into a Google Doc at a specific position.)"),
    SUITEBRIDGE_TOOL(docs_update_headers_footers, UpdateDocHeadersFootersParams, R"(Update headers and footers in a Google Doc.)"),
    SUITEBRIDGE_TOOL(docs_batch_update, BatchUpdateDocParams, R"(Execute batch update operations on a Google Doc (formatting, structure changes, etc.).)"),
    SUITEBRIDGE_TOOL(docs_inspect_structure, DocIdParams, R"(Inspect the internal structure of a Google Doc (element tree, indices, styles).)"),
    SUITEBRIDGE_TOOL(docs_create_table, CreateTableWithDataParams, R"(Create a table with data in a Google Doc.)"),
    SUITEBRIDGE_TOOL(docs_debug_table_structure, DocIdParams, R"(Debug the table structure in a Google Doc (cell positions, indices).)"),
    // Gmail
    SUITEBRIDGE_TOOL(gmail_search, SearchGmailParams, R"(Search Gmail messages using Gmail search syntax.)"),
    SUITEBRIDGE_TOOL(gmail_get_message, GmailMessageIdParams, R"(Get a Gmail message by ID with full content.)"),
    SUITEBRIDGE_TOOL(gmail_batch_get_messages, BatchGetGmailParams, R"(Get multiple Gmail messages by their IDs.)"),
    SUITEBRIDGE_TOOL(gmail_get_attachment, GetGmailAttachmentParams, R"(Get an attachment from a Gmail message.)"),
    SUITEBRIDGE_TOOL(gmail_get_thread, GmailThreadIdParams, R"(Get a full Gmail thread/conversation.)"),
    SUITEBRIDGE_TOOL(gmail_batch_get_threads, BatchGetGmailThreadsParams, R"(Get multiple Gmail threads by their IDs.)"),
    SUITEBRIDGE_TOOL(gmail_send, SendGmailParams, R"(Send an email via Gmail.)"),
    SUITEBRIDGE_TOOL(gmail_create_draft, DraftGmailParams, R"(Create a Gmail draft.)"),
    SUITEBRIDGE_TOOL(gmail_manage_labels, GmailLabelsParams, R"(List, create, delete, or get Gmail labels.)"),
    SUITEBRIDGE_TOOL(gmail_manage_filters, GmailFiltersParams, R"(List, create, or delete Gmail filters.)"),
    SUITEBRIDGE_TOOL(gmail_modify_labels, ModifyGmailLabelsParams, R"(Add or remove labels from a Gmail message.)"),
    SUITEBRIDGE_TOOL(gmail_batch_modify_labels, BatchModifyGmailLabelsParams, R"(Add or remove labels from multiple Gmail messages.)"),
    // Calendar
    SUITEBRIDGE_TOOL(calendar_list, ListCalendarsParams, R"(List all Google Calendars the user has access to.)"),
    SUITEBRIDGE_TOOL(calendar_get_events, GetCalendarEventsParams, R"(Get events from a Google Calendar with optional filtering.)"),
    SUITEBRIDGE_TOOL(calendar_manage_event, ManageCalendarEventParams, R"(Create, update, delete, or RSVP to a calendar event.)"),
    SUITEBRIDGE_TOOL(calendar_create, CreateCalendarParams, R"(Create a new Google Calendar.)"),
    SUITEBRIDGE_TOOL(calendar_query_freebusy, QueryFreeBusyParams, R"(Query free/busy status across calendars.)"),
    SUITEBRIDGE_TOOL(calendar_manage_ooo, ManageOutOfOfficeParams, R"(Create, delete, or list out-of-office events.)"),
    SUITEBRIDGE_TOOL(calendar_manage_focus_time, ManageFocusTimeParams, R"(Create, delete, or list focus time events.)"),
    // Sheets
    SUITEBRIDGE_TOOL(sheets_create, CreateSheetParams, R"(Create a new Google Spreadsheet.)"),
    SUITEBRIDGE_TOOL(sheets_read_values, ReadSheetValuesParams, R"(Read values from a spreadsheet range (A1 notation).)"),
    SUITEBRIDGE_TOOL(sheets_modify_values, ModifySheetValuesParams, R"(Write values to a spreadsheet range.)"),
    SUITEBRIDGE_TOOL(sheets_list, ListSpreadsheetsParams, R"(List Google Spreadsheets.)"),
    SUITEBRIDGE_TOOL(sheets_get_info, SheetIdParams, R"(Get spreadsheet metadata and sheet list.)"),
    SUITEBRIDGE_TOOL(sheets_format_range, FormatSheetRangeParams, R"(Format cells in a spreadsheet (colors, fonts, alignment).)"),
    SUITEBRIDGE_TOOL(sheets_create_tab, CreateSheetTabParams, R"(Create a new sheet/tab in a spreadsheet.)"),
    SUITEBRIDGE_TOOL(sheets_append_rows, AppendSheetRowsParams, R"(Append rows to a spreadsheet.)"),
    SUITEBRIDGE_TOOL(sheets_resize_dimensions, ResizeSheetDimensionsParams, R"(Resize, freeze, hide, insert, or delete rows/columns.)"),
    SUITEBRIDGE_TOOL(sheets_manage_comments, SheetCommentsParams, R"(List, create, resolve, or delete comments on a spreadsheet.)"),
    SUITEBRIDGE_TOOL(sheets_conditional_formatting, ConditionalFormattingParams, R"(Add, update, delete, or list conditional formatting rules.)"),
    // Slides
    SUITEBRIDGE_TOOL(slides_create, CreatePresentationParams, R"(Create a new Google Slides presentation.)"),
    SUITEBRIDGE_TOOL(slides_get_presentation, PresentationIdParams, R"(Get a presentation's metadata, slides, and content.)"),
    SUITEBRIDGE_TOOL(slides_batch_update, BatchUpdateSlidesParams, R"(Execute batch update requests on a presentation.)"),
    SUITEBRIDGE_TOOL(slides_get_page, GetSlidePageParams, R"(Get a specific slide/page from a presentation.)"),
    SUITEBRIDGE_TOOL(slides_get_thumbnail, GetSlideThumbnailParams, R"(Get a thumbnail image URL for a slide.)"),
    SUITEBRIDGE_TOOL(slides_manage_comments, SlidesCommentsParams, R"(List, create, resolve, or delete comments on a presentation.)"),
    // Forms
    SUITEBRIDGE_TOOL(forms_create, CreateFormParams, R"(Create a new Google Form.)"),
    SUITEBRIDGE_TOOL(forms_get, FormIdParams, R"(Get a Google Form's structure and questions.)"),
    SUITEBRIDGE_TOOL(forms_set_publish_settings, SetFormPublishParams, R"(Set whether a form accepts responses.)"),
    SUITEBRIDGE_TOOL(forms_get_response, GetFormResponseParams, R"(Get a specific response to a Google Form.)"),
    SUITEBRIDGE_TOOL(forms_list_responses, ListFormResponsesParams, R"(List responses to a Google Form.)"),
    SUITEBRIDGE_TOOL(forms_batch_update, BatchUpdateFormParams, R"(Execute batch update requests on a Google Form.)"),
    // Chat
    SUITEBRIDGE_TOOL(chat_send_message, SendChatMessageParams, R"(Send a message to a Google Chat space.)"),
    SUITEBRIDGE_TOOL(chat_get_messages, GetChatMessagesParams, R"(Get messages from a Google Chat space.)"),
    SUITEBRIDGE_TOOL(chat_search, SearchChatParams, R"(Search Google Chat messages.)"),
    SUITEBRIDGE_TOOL(chat_list_spaces, ListChatSpacesParams, R"(List Google Chat spaces the user belongs to.)"),
    SUITEBRIDGE_TOOL(chat_create_reaction, CreateChatReactionParams, R"(Add a reaction/emoji to a Chat message.)"),
    SUITEBRIDGE_TOOL(chat_download_attachment, DownloadChatAttachmentParams, R"(Download an attachment from a Chat message.)"),
    // Tasks
    SUITEBRIDGE_TOOL(tasks_get, GetTaskParams, R"(Get a specific Google Task.)"),
    SUITEBRIDGE_TOOL(tasks_list, ListTasksParams, R"(List tasks from a Google Tasks list.)"),
    SUITEBRIDGE_TOOL(tasks_manage, ManageTaskParams, R"(Create, update, delete, or complete a Google Task.)"),
    SUITEBRIDGE_TOOL(tasks_list_task_lists, ListTaskListsParams, R"(List all Google Tasks lists.)"),
    SUITEBRIDGE_TOOL(tasks_get_task_list, GetTaskListParams, R"(Get a specific Google Tasks list.)"),
    SUITEBRIDGE_TOOL(tasks_manage_task_list, ManageTaskListParams, R"(Create, update, or delete a Google Tasks list.)"),
    // Contacts
    SUITEBRIDGE_TOOL(contacts_search, SearchContactsParams, R"(Search Google Contacts.)"),
    SUITEBRIDGE_TOOL(contacts_get, ContactResourceNameParams, R"(Get a specific Google Contact.)"),
    SUITEBRIDGE_TOOL(contacts_list, ListContactsParams, R"(List Google Contacts.)"),
    SUITEBRIDGE_TOOL(contacts_manage, ManageContactParams, R"(Create, update, or delete a Google Contact.)"),
    SUITEBRIDGE_TOOL(contacts_list_groups, ListContactGroupsParams, R"(List contact groups.)"),
    SUITEBRIDGE_TOOL(contacts_get_group, GetContactGroupParams, R"(Get a specific contact group.)"),
    SUITEBRIDGE_TOOL(contacts_batch_manage, BatchManageContactsParams, R"(Batch create, update, or delete contacts.)"),
    SUITEBRIDGE_TOOL(contacts_manage_group, ManageContactGroupParams, R"(Create, update, delete a contact group, or manage its members.)"),
    // Custom Search
    SUITEBRIDGE_TOOL(search_custom, CustomSearchParams, R"(Search the web using Google Custom Search.)"),
    SUITEBRIDGE_TOOL(search_get_engine_info, GetSearchEngineInfoParams, R"(Get info about the configured Custom Search engine.)"),
    // Apps Script
    SUITEBRIDGE_TOOL(script_list_projects, ListScriptProjectsParams, R"(List Google Apps Script projects.)"),
    SUITEBRIDGE_TOOL(script_get_project, ScriptProjectIdParams, R"(Get an Apps Script project's metadata.)"),
    SUITEBRIDGE_TOOL(script_create_project, CreateScriptProjectParams, R"(Create a new Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_delete_project, ScriptProjectIdParams, R"(Delete an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_get_content, ScriptProjectIdParams, R"(Get the source code of an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_update_content, UpdateScriptContentParams, R"(Update the source files of an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_run_function, RunScriptFunctionParams, R"(Run a function in an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_manage_deployment, ManageScriptDeploymentParams, R"(Create, update, or delete an Apps Script deployment.)"),
    SUITEBRIDGE_TOOL(script_list_deployments, ListScriptDeploymentsParams, R"(List deployments of an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_list_versions, ListScriptVersionsParams, R"(List versions of an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_create_version, CreateScriptVersionParams, R"(Create a new version of an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_get_version, GetScriptVersionParams, R"(Get a specific version of an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_list_processes, ListScriptProcessesParams, R"(List recent Apps Script execution processes.)"),
    SUITEBRIDGE_TOOL(script_get_metrics, GetScriptMetricsParams, R"(Get execution metrics for an Apps Script project.)"),
    SUITEBRIDGE_TOOL(script_generate_trigger_code, GenerateTriggerCodeParams, R"(Generate Apps Script trigger code (time-based, spreadsheet, document, form, calendar).)"),};

#undef SUITEBRIDGE_TOOL

// The rules as checked here: 1 to 128 characters, drawn from letters, digits, '_', '-' and '.',
// and not starting or ending with '-' or '.'. "drive_search" and "a.b" pass; ".x", "x-" and "a b"
// do not.
constexpr bool is_valid_tool_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  if (name.front() == '-' || name.front() == '.' || name.back() == '-' || name.back() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Compares each name with every earlier one, which is quadratic in the table size, but it only
// runs at compile time.
constexpr bool tool_names_are_valid_and_unique() {
  for (std::size_t i = 0; i < std::size(kTools); ++i) {
    if (!is_valid_tool_name(kTools[i].name)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kTools[i].name == kTools[j].name) return false;
    }
  }
  return true;
}

// Adding or removing a row means changing this number, so a row dropped or duplicated by mistake
// fails the build.
static_assert(std::size(kTools) == 111);
// A bad or repeated name stops the build instead of reaching tools/list.
static_assert(tool_names_are_valid_and_unique(), "tool names must be unique and follow the MCP naming rules");

// One descriptor as `tools/list` writes it: "name", "description", "inputSchema", in that order.
void append_descriptor(std::string& out, const ToolEntry& entry) {
  // Written by hand so the members come out in exactly this order; name and description are
  // written as quoted JSON strings and the schema is dumped from its stored JSON.
  out += R"({"name":)";
  vexa::json::append_quoted(out, entry.name);
  out += R"(,"description":)";
  vexa::json::append_quoted(out, entry.description);
  out += R"(,"inputSchema":)";
  out += vexa::json::dump(*entry.input_schema);
  out += '}';
}

}  // namespace

// Looks the name up in the index built by tool_catalog. It returns a pointer into entries_, or
// nullptr for an unknown name, so every caller must check for nullptr. The pointer stays usable
// because the catalogue is a static that is never changed after it is built.
const ToolEntry* ToolCatalog::find(std::string_view name) const {
  const auto hit = index_.find(name);
  return hit == index_.end() ? nullptr : &entries_[hit->second];
}

// Uses the same -32602 code as a binding failure, with a fixed message and no data.
vexa::mcp::RpcError ToolCatalog::tool_not_found() { return vexa::mcp::RpcError{-32602, "tool not found", {}}; }

const ToolCatalog& tool_catalog() {
  // A function-local static: the lambda runs once, on the first call, and C++ makes that first
  // initialization thread-safe. Every later call returns the same object.
  static const ToolCatalog catalog = [] {
    ToolCatalog c;
    // Reserved to the table's size, so pushing all the rows does not reallocate.
    c.entries_.reserve(std::size(kTools));
    for (const ToolDef& def : kTools) {
      // Names and descriptions are copied into owned strings. The schema function runs here, once
      // per tool, and the record pointer comes from Record::spec().
      c.entries_.push_back(ToolEntry{std::string(def.name), std::string(def.description),
                                     std::make_shared<const RouteAdapter>(def.route), def.schema(), &def.record()});
    }
    // Maps each name to its position in entries_; it is built only after every entry is in place.
    for (std::size_t i = 0; i < c.entries_.size(); ++i) c.index_.emplace(c.entries_[i].name, i);
    // The whole tools/list result is assembled here: descriptors in table order, separated by
    // commas, as in {"tools":[{...},{...}]}.
    std::string list = R"({"tools":[)";
    for (std::size_t i = 0; i < c.entries_.size(); ++i) {
      if (i > 0) list += ',';
      append_descriptor(list, c.entries_[i]);
    }
    list += "]}";
    // Kept on the catalogue as finished text, so it is built only once with the catalogue.
    c.list_result_json_ = std::move(list);
    return c;
  }();
  // Always the same object, initialised on the first call.
  return catalog;
}

}  // namespace suitebridge::tools
