// The published catalogue: every tool once, descriptors of exactly three members, schemas whose keys
// are sorted at every depth, and example schemas compared byte for byte with text written by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/catalog.hpp"
#include "tools/params_drive_sheets_slides.hpp"
#include "tools/record.hpp"
#include "tools/schema.hpp"

namespace suitebridge::tools {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Registration order, as the catalogue publishes it.
const char* const kExpectedNames =
    "drive_search drive_get_file_content drive_get_download_url drive_create_file drive_create_folder "
    "drive_import_to_doc drive_get_shareable_link drive_list_items drive_copy_file drive_update_file "
    "drive_manage_access drive_set_permissions drive_get_permissions drive_check_public_access "
    "docs_get_content docs_create docs_modify_text docs_export_to_pdf docs_search docs_find_and_replace "
    "docs_list_in_folder docs_insert_elements docs_update_paragraph_style docs_get_as_markdown "
    "docs_list_comments docs_manage_comment docs_insert_image docs_update_headers_footers "
    "docs_batch_update docs_inspect_structure docs_create_table docs_debug_table_structure gmail_search "
    "gmail_get_message gmail_batch_get_messages gmail_get_attachment gmail_get_thread "
    "gmail_batch_get_threads gmail_send gmail_create_draft gmail_manage_labels gmail_manage_filters "
    "gmail_modify_labels gmail_batch_modify_labels calendar_list calendar_get_events "
    "calendar_manage_event calendar_create calendar_query_freebusy calendar_manage_ooo "
    "calendar_manage_focus_time sheets_create sheets_read_values sheets_modify_values sheets_list "
    "sheets_get_info sheets_format_range sheets_create_tab sheets_append_rows sheets_resize_dimensions "
    "sheets_manage_comments sheets_conditional_formatting slides_create slides_get_presentation "
    "slides_batch_update slides_get_page slides_get_thumbnail slides_manage_comments forms_create "
    "forms_get forms_set_publish_settings forms_get_response forms_list_responses forms_batch_update "
    "chat_send_message chat_get_messages chat_search chat_list_spaces chat_create_reaction "
    "chat_download_attachment tasks_get tasks_list tasks_manage tasks_list_task_lists tasks_get_task_list "
    "tasks_manage_task_list contacts_search contacts_get contacts_list contacts_manage "
    "contacts_list_groups contacts_get_group contacts_batch_manage contacts_manage_group search_custom "
    "search_get_engine_info script_list_projects script_get_project script_create_project "
    "script_delete_project script_get_content script_update_content script_run_function "
    "script_manage_deployment script_list_deployments script_list_versions script_create_version "
    "script_get_version script_list_processes script_get_metrics script_generate_trigger_code"
    ;

// Adjacent literals in kExpectedNames concatenate, and each piece ends with a space so names at
// the seams stay apart; splitting on whitespace keeps the written order for element-wise
// comparison.
std::vector<std::string> expected_names() {
  std::istringstream in(kExpectedNames);
  std::vector<std::string> names;
  for (std::string n; in >> n;) names.push_back(n);
  return names;
}

// The list text parsed with its member order kept as written.
ordered_json listed() { return ordered_json::parse(tool_catalog().list_result_json()); }

// Recurses through objects and arrays and fails on the first object whose keys are not strictly
// increasing by std::string comparison. It writes the offending pair into where and stops the walk
// there. It needs ordered_json, because plain json would re-sort the keys on parse and the check
// could never fail. Scalars are always sorted.
bool keys_sorted_everywhere(const ordered_json& v, std::string& where) {
  if (v.is_object()) {
    std::string previous;
    bool first = true;
    for (const auto& [key, child] : v.items()) {
      // The first flag keeps an empty first key from being compared against the initial empty
      // previous, which would wrongly fail.
      if (!first && !(previous < key)) {
        where = previous + " before " + key;
        return false;
      }
      first = false;
      previous = key;
      if (!keys_sorted_everywhere(child, where)) return false;
    }
  } else if (v.is_array()) {
    for (const auto& child : v) {
      if (!keys_sorted_everywhere(child, where)) return false;
    }
  }
  return true;
}

// The list result must be an object whose only member is "tools".
TEST(ToolCatalog, ListsEveryToolOnceInRegistrationOrder) {
  const ordered_json list = listed();
  ASSERT_EQ(list.size(), 1u);
  const auto& tools = list.at("tools");
  std::vector<std::string> names;
  for (const auto& t : tools) names.push_back(t.at("name").get<std::string>());
  EXPECT_EQ(names, expected_names());
  // A set of 111 equal to the 111 names proves no tool is listed twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 111u);
  ASSERT_EQ(tool_catalog().entries().size(), 111u);
  // entries() must hold the same tools in the same order as the published text.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(tool_catalog().entries()[i].name, names[i]);
}

// Because ordered_json keeps member order, the key vector checks both that exactly these three
// members exist and that they appear in this order.
TEST(ToolCatalog, DescriptorsHaveExactlyNameDescriptionAndInputSchemaInOrder) {
  const ordered_json list = listed();
  for (const auto& tool : list.at("tools")) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : tool.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "inputSchema"})) << tool.at("name");
    EXPECT_FALSE(tool.at("description").get<std::string>().empty()) << tool.at("name");
  }
}

TEST(ToolCatalog, SchemaKeysAreSortedAtEveryDepth) {
  const ordered_json list = listed();
  for (const auto& tool : list.at("tools")) {
    std::string where;
    EXPECT_TRUE(keys_sorted_everywhere(tool.at("inputSchema"), where)) << tool.at("name") << ": " << where;
  }
}

// Rules every schema follows, whatever its record.
TEST(ToolCatalog, SchemasFollowTheVocabulary) {
  // SCOPED_TRACE adds the tool name to every failure below, so each expectation need not stream
  // it.
  const ordered_json list = listed();
  for (const auto& tool : list.at("tools")) {
    const auto& schema = tool.at("inputSchema");
    SCOPED_TRACE(tool.at("name").get<std::string>());
    EXPECT_EQ(schema.at("$schema"), "https://json-schema.org/draft/2020-12/schema");
    EXPECT_EQ(schema.at("type"), "object");
    EXPECT_TRUE(schema.at("title").is_string());
    // Only these five top-level keys may appear; anything else, such as "additionalProperties",
    // fails.
    for (const auto& [key, v] : schema.items()) {
      EXPECT_TRUE(key == "$schema" || key == "properties" || key == "required" || key == "title" || key == "type")
          << key;
    }
    std::set<std::string> required;
    if (schema.contains("required")) {
      EXPECT_FALSE(schema.at("required").empty());
      for (const auto& r : schema.at("required")) required.insert(r.get<std::string>());
      // The set drops duplicates, so a size mismatch means a name was listed twice.
      EXPECT_EQ(required.size(), schema.at("required").size()) << "a name listed twice";
    }
    // Records without fields have no "properties" member at all, as calendar_list shows.
    if (!schema.contains("properties")) continue;
    for (const auto& [name, property] : schema.at("properties").items()) {
      // A required field advertises no default; every other field does.
      EXPECT_EQ(required.count(name) == 1, !property.contains("default")) << name;
      // "type" may be absent, as for free JSON values such as gmail_manage_filters' criteria, but
      // when present it is a single string, never a list of types.
      if (property.contains("type")) {
        EXPECT_TRUE(property.at("type").is_string()) << name;
      }
      // "nullable" is only ever written as true and always comes with a null default.
      if (property.contains("nullable")) {
        EXPECT_EQ(property.at("nullable"), true) << name;
        EXPECT_TRUE(property.at("default").is_null()) << name;
      }
    }
    // Every required name must also be a declared property.
    for (const auto& r : required) EXPECT_TRUE(schema.at("properties").contains(r)) << r;
  }
}

// Whole descriptors as the list writes them, written by hand from the tool tables.
TEST(ToolCatalog, ExampleDescriptorsMatchByteForByte) {
  // Each golden descriptor is searched as a substring of the exact list text. Key order, escapes,
  // number formatting and the absence of spaces must therefore match byte for byte.
  const std::string& text = tool_catalog().list_result_json();
  // m is the shared "$schema" member spliced into each descriptor. The raw-string delimiter g lets
  // quotes and parentheses appear unescaped inside.
  const std::string m = R"("$schema":"https://json-schema.org/draft/2020-12/schema")";
  const std::vector<std::string> golden = {
      // A default number among the properties; "max_results" sorts before "query".
      R"g({"name":"drive_search","description":"Search Google Drive for files and folders matching a query. Uses Google Drive search syntax.","inputSchema":{)g" +
          m +
          R"g(,"properties":{"max_results":{"default":10,"description":"Maximum results to return (default 10)","format":"uint32","minimum":0,"type":"integer"},"query":{"description":"Search query (Google Drive search syntax)","type":"string"}},"required":["query"],"title":"SearchDriveParams","type":"object"}})g",
      // Records without fields.
      R"g({"name":"calendar_list","description":"List all Google Calendars the user has access to.","inputSchema":{)g" + m +
          R"g(,"title":"ListCalendarsParams","type":"object"}})g",
      R"g({"name":"search_get_engine_info","description":"Get info about the configured Custom Search engine.","inputSchema":{)g" +
          m + R"g(,"title":"GetSearchEngineInfoParams","type":"object"}})g",
      // An empty default text, a default text and an optional string.
      R"g({"name":"drive_create_file","description":"Create a new file in Google Drive with content.","inputSchema":{)g" + m +
          R"g(,"properties":{"content":{"default":"","description":"Text content for the file","type":"string"},"mime_type":{"default":"text/plain","description":"MIME type (default: text/plain)","type":"string"},"name":{"description":"File name","type":"string"},"parent_folder_id":{"default":null,"description":"Parent folder ID (optional)","nullable":true,"type":"string"}},"required":["name"],"title":"CreateDriveFileParams","type":"object"}})g",
      // Fields without description; quotes inside a description.
      R"g({"name":"slides_manage_comments","description":"List, create, resolve, or delete comments on a presentation.","inputSchema":{)g" +
          m +
          R"g(,"properties":{"action":{"description":"Action: \"list\", \"create\", \"resolve\", \"delete\"","type":"string"},"comment_id":{"default":null,"nullable":true,"type":"string"},"content":{"default":null,"nullable":true,"type":"string"},"presentation_id":{"description":"Presentation ID (used as file ID for Drive comments API)","type":"string"}},"required":["presentation_id","action"],"title":"SlidesCommentsParams","type":"object"}})g",
      // The one optional string table; i64 fields.
      R"g({"name":"docs_create_table","description":"Create a table with data in a Google Doc.","inputSchema":{)g" + m +
          R"g(,"properties":{"columns":{"description":"Number of columns","format":"int64","type":"integer"},"data":{"default":null,"description":"Table data (2D array of strings)","items":{"items":{"type":"string"},"type":"array"},"nullable":true,"type":"array"},"document_id":{"description":"Document ID","type":"string"},"index":{"description":"Insert index","format":"int64","type":"integer"},"rows":{"description":"Number of rows","format":"int64","type":"integer"}},"required":["document_id","index","rows","columns"],"title":"CreateTableWithDataParams","type":"object"}})g",
      // Lists with empty defaults, a JSON list, a boolean default, an em dash kept as raw UTF-8.
      R"g({"name":"gmail_send","description":"Send an email via Gmail.","inputSchema":{)g" + m +
          R"g(,"properties":{"attachments":{"default":[],"description":"Attachments — each with \"filename\", \"mime_type\", and \"data\" (base64-encoded content)","items":true,"type":"array"},"bcc":{"default":[],"description":"BCC addresses","items":{"type":"string"},"type":"array"},"body":{"description":"Email body (plain text or HTML)","type":"string"},"cc":{"default":[],"description":"CC addresses","items":{"type":"string"},"type":"array"},"from_email":{"default":null,"description":"Sender email address (for Send-As aliases, default \"me\")","nullable":true,"type":"string"},"html":{"default":false,"description":"Send as HTML (default false)","type":"boolean"},"in_reply_to":{"default":null,"description":"Message ID to reply to (for In-Reply-To header)","nullable":true,"type":"string"},"subject":{"description":"Email subject","type":"string"},"thread_id":{"default":null,"description":"Thread ID to reply to","nullable":true,"type":"string"},"to":{"description":"Recipient email address","type":"string"}},"required":["to","subject","body"],"title":"SendGmailParams","type":"object"}})g",
      // Optional JSON values: no "type", no "nullable".
      R"g({"name":"gmail_manage_filters","description":"List, create, or delete Gmail filters.","inputSchema":{)g" + m +
          R"g(,"properties":{"action":{"description":"Action: \"list\", \"create\", \"delete\"","type":"string"},"criteria":{"default":null,"description":"Filter criteria (for create)"},"filter_action":{"default":null,"description":"Filter actions (for create)"},"filter_id":{"default":null,"description":"Filter ID (for delete)","nullable":true,"type":"string"}},"required":["action"],"title":"GmailFiltersParams","type":"object"}})g",
      // A JSON table.
      R"g({"name":"sheets_modify_values","description":"Write values to a spreadsheet range.","inputSchema":{)g" + m +
          R"g(,"properties":{"range":{"description":"Range in A1 notation","type":"string"},"spreadsheet_id":{"description":"Spreadsheet ID","type":"string"},"values":{"description":"Values (2D array)","items":{"items":true,"type":"array"},"type":"array"}},"required":["spreadsheet_id","range","values"],"title":"ModifySheetValuesParams","type":"object"}})g",
      // Optional floating-point numbers.
      R"g({"name":"docs_insert_image","description":"Insert an image into a Google Doc at a specific position.","inputSchema":{)g" +
          m +
          R"g(,"properties":{"document_id":{"description":"Document ID","type":"string"},"height":{"default":null,"description":"Height in points (optional)","format":"double","nullable":true,"type":"number"},"image_url":{"description":"Image URL","type":"string"},"index":{"description":"Insert index in document","format":"int64","type":"integer"},"width":{"default":null,"description":"Width in points (optional)","format":"double","nullable":true,"type":"number"}},"required":["document_id","image_url","index"],"title":"InsertDocImageParams","type":"object"}})g",
      // An optional i64.
      R"g({"name":"script_manage_deployment","description":"Create, update, or delete an Apps Script deployment.","inputSchema":{)g" +
          m +
          R"g(,"properties":{"action":{"description":"Action: \"create\", \"update\", \"delete\"","type":"string"},"deployment_id":{"default":null,"description":"Deployment ID (for update/delete)","nullable":true,"type":"string"},"description":{"default":null,"description":"Description","nullable":true,"type":"string"},"script_id":{"description":"Script project ID","type":"string"},"version_number":{"default":null,"description":"Version number (for create/update)","format":"int64","nullable":true,"type":"integer"}},"required":["script_id","action"],"title":"ManageScriptDeploymentParams","type":"object"}})g",
      // A required JSON value.
      R"g({"name":"docs_update_paragraph_style","description":"Update paragraph styling (heading level, alignment, spacing) in a Google Doc.","inputSchema":{)g" +
          m +
          R"g(,"properties":{"document_id":{"description":"Document ID","type":"string"},"end_index":{"description":"End index in document","format":"int64","type":"integer"},"start_index":{"description":"Start index in document","format":"int64","type":"integer"},"style":{"description":"Style properties to update"}},"required":["document_id","start_index","end_index","style"],"title":"UpdateParagraphStyleParams","type":"object"}})g",
      // Every field defaulted: no "required" member.
      R"g({"name":"tasks_list","description":"List tasks from a Google Tasks list.","inputSchema":{)g" + m +
          R"g(,"properties":{"max_results":{"default":20,"description":"Maximum results (default 20)","format":"uint32","minimum":0,"type":"integer"},"show_completed":{"default":true,"description":"Show completed tasks","type":"boolean"},"task_list_id":{"default":"@default","description":"Task list ID (default \"@default\")","type":"string"}},"title":"ListTasksParams","type":"object"}})g",
      // A shared identifier record.
      R"g({"name":"docs_export_to_pdf","description":"Export a Google Doc to PDF and get a download URL.","inputSchema":{)g" +
          m +
          R"g(,"properties":{"document_id":{"description":"Document ID","type":"string"}},"required":["document_id"],"title":"DocIdParams","type":"object"}})g",
      R"g({"name":"script_generate_trigger_code","description":"Generate Apps Script trigger code (time-based, spreadsheet, document, form, calendar).","inputSchema":{)g" +
          m +
          R"g(,"properties":{"config":{"default":null,"description":"Trigger-specific config"},"function_name":{"description":"Function name to trigger","type":"string"},"trigger_type":{"description":"Trigger type: \"time\", \"spreadsheet\", \"document\", \"form\", \"calendar\"","type":"string"}},"required":["trigger_type","function_name"],"title":"GenerateTriggerCodeParams","type":"object"}})g",
  };
  // find returns npos if even one byte of a descriptor differs, and the streamed descriptor shows
  // which one failed.
  for (const auto& descriptor : golden) {
    EXPECT_NE(text.find(descriptor), std::string::npos) << descriptor;
  }
}

TEST(ToolCatalog, SharedRecordsPublishOneDocument) {
  // These three titles are the only records used by more than one tool, each listed in
  // registration order.
  const std::map<std::string, std::vector<std::string>> shared = {
      {"DriveFileIdParams",
       {"drive_get_download_url", "drive_import_to_doc", "drive_get_shareable_link", "drive_get_permissions",
        "drive_check_public_access"}},
      {"DocIdParams",
       {"docs_export_to_pdf", "docs_get_as_markdown", "docs_list_comments", "docs_inspect_structure",
        "docs_debug_table_structure"}},
      {"ScriptProjectIdParams", {"script_get_project", "script_delete_project", "script_get_content"}},
  };
  std::map<std::string, std::vector<std::string>> users_by_title;
  for (const auto& e : tool_catalog().entries()) users_by_title[e.input_schema->at("title")].push_back(e.name);
  // 111 tools give 101 titles: the shared titles cover 5 + 5 + 3 = 13 tools, and 111 − 13 + 3 =
  // 101.
  EXPECT_EQ(users_by_title.size(), 101u);
  for (const auto& [title, users] : users_by_title) {
    if (shared.count(title) == 0) {
      EXPECT_EQ(users.size(), 1u) << title;
      continue;
    }
    EXPECT_EQ(users, shared.at(title));
    const auto* first = tool_catalog().find(users.front());
    // Pointer equality shows that all users of a shared record point at one schema object, not at
    // equal copies.
    for (const auto& name : users) EXPECT_EQ(tool_catalog().find(name)->input_schema.get(), first->input_schema.get());
  }
  // Records with equal fields stay distinct types with their own titles.
  EXPECT_NE(*tool_catalog().find("slides_get_page")->input_schema, *tool_catalog().find("slides_get_thumbnail")->input_schema);
}

// Two calls for the same record type on this thread give the same schema pointer, and a different
// record type gives a different one.
TEST(ToolCatalog, SchemaIsBuiltOncePerThread) {
  const SchemaPtr a = cached_input_schema<SearchDriveParams>();
  const SchemaPtr b = cached_input_schema<SearchDriveParams>();
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), cached_input_schema<ListDriveItemsParams>().get());
}

// Exactly these twelve records have no "required" member; a record that gains or loses a required
// field changes this set.
TEST(ToolCatalog, RecordsWithoutRequiredFields) {
  std::set<std::string> without;
  for (const auto& e : tool_catalog().entries()) {
    if (!e.input_schema->contains("required")) without.insert(e.input_schema->at("title"));
  }
  EXPECT_EQ(without, (std::set<std::string>{"ListDriveItemsParams", "ListCalendarsParams", "GetCalendarEventsParams",
                                             "ListSpreadsheetsParams", "ListChatSpacesParams", "ListTasksParams",
                                             "ListTaskListsParams", "ListContactsParams", "ListContactGroupsParams",
                                             "GetSearchEngineInfoParams", "ListScriptProjectsParams",
                                             "ListScriptProcessesParams"}));
}

// Every entry must point to its record, whose title matches the published schema title. Both the
// route pointer and the value it points to must test true.
TEST(ToolCatalog, EntriesCarryTheirRecord) {
  for (const auto& e : tool_catalog().entries()) {
    ASSERT_NE(e.record, nullptr) << e.name;
    EXPECT_EQ(e.record->title, e.input_schema->at("title").get<std::string>()) << e.name;
    ASSERT_TRUE(e.route && *e.route) << e.name;
  }
}

// find matches the whole name exactly: case, surrounding spaces, a missing last letter and the
// empty name all give nullptr.
TEST(ToolCatalog, FindMatchesTheWholeNameExactly) {
  const ToolCatalog& catalog = tool_catalog();
  ASSERT_NE(catalog.find("drive_search"), nullptr);
  EXPECT_EQ(catalog.find("drive_search")->name, "drive_search");
  for (const char* near : {"Drive_search", "DRIVE_SEARCH", "drive_search ", " drive_search", "drive_searc", ""}) {
    EXPECT_EQ(catalog.find(near), nullptr) << '"' << near << '"';
  }
  // tool_not_found carries the JSON-RPC invalid-params code -32602 and an empty data_json.
  const vexa::mcp::RpcError e = ToolCatalog::tool_not_found();
  EXPECT_EQ(e.code, -32602);
  EXPECT_EQ(e.message, "tool not found");
  EXPECT_TRUE(e.data_json.empty());
}

// The description has 84 characters; the em dash takes 3 bytes in UTF-8 instead of 1, giving 86
// bytes.
TEST(ToolCatalog, EmDashDescriptionIsRawUtf8) {
  const auto& attachments =
      tool_catalog().find("gmail_send")->input_schema->at("properties").at("attachments").at("description");
  EXPECT_EQ(attachments.get<std::string>().size(), 86u);
  EXPECT_EQ(tool_catalog().list_result_json().find("\\u2014"), std::string::npos);
}

}  // namespace
}  // namespace suitebridge::tools
