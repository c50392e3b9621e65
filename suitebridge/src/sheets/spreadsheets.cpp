// Spreadsheets and their tabs: listing (through Drive), creating, describing, adding a tab, and row and
// column operations sent as one batch update.
#include <string>

#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "sheets/common.hpp"
#include "sheets/tools.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::sheets {

namespace {

using nlohmann::json;

// Restricts the Drive search to Google Sheets files, so no other file in the drive is listed.
constexpr const char* kSpreadsheetQuery = "mimeType='application/vnd.google-apps.spreadsheet'";
// nextPageToken is asked for so that the caller can tell when more files exist beyond this page.
constexpr const char* kListFields = "files(id,name,modifiedTime,webViewLink),nextPageToken";
// The conditionalFormats are fetched only to be counted in `sheet_record`, not returned.
constexpr const char* kInfoFields =
    "spreadsheetId,properties(title,locale),sheets(properties(title,sheetId,gridProperties(rowCount,columnCount)),"
    "conditionalFormats)";

// "Spreadsheets:" and two lines per listed file: "<n>. <name> -- Modified: <date>" and "   ID: <id>".
std::string spreadsheet_listing(const json& reply) {
  // The heading is always there, so a reply with no files gives just "Spreadsheets:".
  std::string out = "Spreadsheets:";
  const json* files = google::member(reply, "files");
  if (files == nullptr || !files->is_array()) return out;
  // Numbering starts at 1 because of the pre-increment below.
  std::size_t n = 0;
  for (const json& file : *files) {
    const auto modified = google::text_member(file, "modifiedTime");
    // The date shown is the first ten characters of modifiedTime, counted as UTF-8 characters, not
    // bytes. A missing name shows as "Untitled" and a missing id as an empty string.
    out += "\n" + std::to_string(++n) + ". " + google::text_member(file, "name").value_or("Untitled") +
           " -- Modified: " + (modified ? std::string(vexa::utf8_char_prefix(*modified, 10)) : std::string()) +
           "\n   ID: " + google::text_member(file, "id").value_or("");
  }
  return out;
}

// A count of a reply as the summaries show it: 0 unless a signed 64-bit integer.
std::string count_text(const json& value) { return std::to_string(google::as_i64(value).value_or(0)); }

// One sheet of `sheets_get_info`'s answer.
json sheet_record(const json& sheet) {
  // properties and grid default to empty objects, so a sheet without them still yields a record
  // rather than a failure.
  const json properties = google::copied_member(sheet, "properties", json::object());
  const json grid = google::copied_member(properties, "gridProperties", json::object());
  const json* formats = google::member(sheet, "conditionalFormats");
  json record;
  record["columnCount"] = google::copied_member(grid, "columnCount");
  // The count is 0 when conditionalFormats is absent or not an array.
  record["conditionalFormatCount"] = formats != nullptr && formats->is_array() ? formats->size() : 0;
  record["rowCount"] = google::copied_member(grid, "rowCount");
  record["sheetId"] = google::copied_member(properties, "sheetId");
  record["title"] = google::copied_member(properties, "title");
  return record;
}

}  // namespace

vexa::Result<json> run_sheets_list(const GoogleClient& client, tools::ListSpreadsheetsParams&& p) {
  // Lists the newest-modified spreadsheets first, up to max_results, including those in shared
  // drives.
  auto reply = client.get_with_params(client.url(google::Host::DriveApi, "/drive/v3/files"),
                                      {{"q", kSpreadsheetQuery},
                                       {"pageSize", std::to_string(p.max_results)},
                                       {"fields", kListFields},
                                       {"orderBy", "modifiedTime desc"},
                                       {"supportsAllDrives", "true"},
                                       {"includeItemsFromAllDrives", "true"}});
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["files"] = google::copied_member(*reply, "files");
  // The token is copied only when present, so its absence marks the last page.
  if (const json* token = google::member(*reply, "nextPageToken")) result["nextPageToken"] = *token;
  result["summary"] = spreadsheet_listing(*reply);
  return result;
}

vexa::Result<json> run_sheets_create(const GoogleClient& client, tools::CreateSheetParams&& p) {
  json body;
  body["properties"]["title"] = p.title;
  // Only the title is set; every other property is left to Sheets.
  auto reply = client.post(client.url(google::Host::SheetsApi, "/v4/spreadsheets"), body);
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["spreadsheetId"] = google::copied_member(*reply, "spreadsheetId");
  result["spreadsheetUrl"] = google::copied_member(*reply, "spreadsheetUrl");
  result["title"] = google::copied_member(google::copied_member(*reply, "properties"), "title");
  // The summary uses the requested title, while the result's title comes from the answer.
  result["summary"] = "Created spreadsheet '" + p.title + "'\nID: " +
                      google::text_member(*reply, "spreadsheetId").value_or("") +
                      "\nURL: " + google::text_member(*reply, "spreadsheetUrl").value_or("");
  return result;
}

vexa::Result<json> run_sheets_get_info(const GoogleClient& client, tools::SheetIdParams&& p) {
  // The field mask keeps cell data out of the answer; only titles, sizes and rules come back.
  auto reply = client.get_with_params(spreadsheet_url(client, p.spreadsheet_id), {{"fields", kInfoFields}});
  if (!reply) return vexa::fail(reply.error());
  const json properties = google::copied_member(*reply, "properties", json::object());
  json sheets = json::array();
  if (const json* listed = google::member(*reply, "sheets"); listed != nullptr && listed->is_array()) {
    for (const json& sheet : *listed) sheets.push_back(sheet_record(sheet));
  }
  std::string shown;
  // The result reads, for example, "Data (1000x26), Notes (100x5)". A count that is not an integer
  // shows as 0, and a missing title as "?".
  for (const json& sheet : sheets) {
    if (!shown.empty()) shown += ", ";
    shown += google::text_member(sheet, "title").value_or("?") + " (" + count_text(sheet["rowCount"]) + "x" +
              count_text(sheet["columnCount"]) + ")";
  }
  json result;
  result["locale"] = google::copied_member(properties, "locale");
  result["spreadsheetId"] = google::copied_member(*reply, "spreadsheetId");
  result["title"] = google::copied_member(properties, "title");
  result["summary"] = "Spreadsheet: " + google::text_member(properties, "title").value_or("Untitled") +
                      "\nSheets: " + shown;
  // The sheets move into the result last, because the summary above reads from them.
  result["sheets"] = std::move(sheets);
  return result;
}

vexa::Result<json> run_sheets_create_tab(const GoogleClient& client, tools::CreateSheetTabParams&& p) {
  json request;
  request["addSheet"]["properties"]["title"] = p.title;
  auto reply = client.post(batch_update_url(client, p.spreadsheet_id), one_request(std::move(request)));
  if (!reply) return vexa::fail(reply.error());

  // The new sheet's properties: those of the first reply's addSheet, when the answer has them.
  json added = json::object();
  // Only one request was sent, so the first reply is its addSheet reply.
  if (const json* replies = google::member(*reply, "replies"); replies != nullptr && replies->is_array() &&
                                                               !replies->empty()) {
    const json* add_sheet = google::member(replies->front(), "addSheet");
    if (const json* properties = add_sheet != nullptr ? google::member(*add_sheet, "properties") : nullptr) {
      added = *properties;
    }
  }
  const auto sheet_id = google::as_i64(google::copied_member(added, "sheetId"));
  json result;
  result["sheetId"] = google::copied_member(added, "sheetId");
  result["spreadsheetId"] = p.spreadsheet_id;
  result["title"] = google::copied_member(added, "title");
  // Falls back to the requested title, and to "?" when the answer gives no integer sheet id.
  result["summary"] = "Created tab '" + google::text_member(added, "title").value_or(p.title) + "' in spreadsheet " +
                      p.spreadsheet_id + "\nSheet ID: " + (sheet_id ? std::to_string(*sheet_id) : "?");
  return result;
}

vexa::Result<json> run_sheets_resize_dimensions(const GoogleClient& client, tools::ResizeSheetDimensionsParams&& p) {
  // The operations are Sheets API requests that name their own sheet; they go out unchanged.
  json body;
  // Every operation goes out in one batch update, so several row and column changes are applied
  // together.
  body["requests"] = json(std::move(p.operations));
  auto reply = client.post(batch_update_url(client, p.spreadsheet_id), body);
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["replies"] = replies_of(*reply);
  result["spreadsheetId"] = p.spreadsheet_id;
  return result;
}

}  // namespace suitebridge::sheets
