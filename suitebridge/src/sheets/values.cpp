// Reading, writing, clearing and appending the cell values of one range.
#include "sheets/values.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "sheets/common.hpp"
#include "sheets/tools.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::sheets {

namespace {

using nlohmann::json;

// The minimum width of a table column, in bytes.
constexpr std::size_t kMinimumWidth = 3;

// Google's words for a range that cannot be read, in the message of a 400 answer.
constexpr std::string_view kUnparsableRange = "Unable to parse range";
// These texts are matched as substrings of the message, and only when the status is 400.
constexpr std::string_view kBeyondTheGrid = "exceeds grid limits";

// /v4/spreadsheets/{id}/values/{range}, the range encoded by `encode_range`.
google::Url values_url(const GoogleClient& client, std::string_view spreadsheet_id, std::string_view range) {
  auto url = spreadsheet_url(client, spreadsheet_id);
  // A range such as 'My Sheet'!A1:B2 holds spaces and quotes, which `encode_range`
  // percent-encodes. `encoded_segment` takes the result as already encoded.
  url.path("/values").encoded_segment(encode_range(range));
  return url;
}

// The body of a write: the rows, as rows, for the range.
json rows_body(std::string_view range, std::vector<std::vector<json>>&& values) {
  json body;
  // ROWS makes each inner vector one row of the range.
  body["majorDimension"] = "ROWS";
  body["range"] = range;
  body["values"] = json(std::move(values));
  return body;
}

// Whether a failed read means that there is nothing to read at the range: the spreadsheet is not
// there (404), or Sheets refused the range itself (400 saying so). Decided on the status, so that a
// quota or server error whose text happens to hold "400" or "not found" still fails.
bool is_unreadable_range(const vexa::Error& error) {
  // A missing spreadsheet counts as nothing to read, like an unreadable range.
  if (error.http_status == 404) return true;
  return error.http_status == 400 && (error.message.find(kUnparsableRange) != std::string::npos ||
                                      error.message.find(kBeyondTheGrid) != std::string::npos);
}

std::string cell_text(const json& cell) {
  // A null cell becomes empty and a string is kept without quotes. Any other value is dumped as
  // JSON text, so 3.5 becomes "3.5" and true becomes "true".
  if (cell.is_null()) return {};
  if (cell.is_string()) return cell.get<std::string>();
  return vexa::json::dump(cell);
}

// "|" + for each column " <cell filled to the width> " joined by "|" + "|".
std::string table_line(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
  std::string line = "|";
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const std::string empty;
    // A row shorter than the widest one is filled with empty cells, so every line has all the
    // columns.
    const std::string& text = c < cells.size() ? cells[c] : empty;
    line += ' ';
    line += text;
    // Each width is at least the byte size of its cells, and a character count never exceeds the
    // byte count, so the subtraction cannot wrap.
    line.append(widths[c] - vexa::utf8_char_count(text), ' ');
    line += " |";
  }
  return line;
}

std::string separator_line(const std::vector<std::size_t>& widths) {
  std::string line = "|";
  for (std::size_t width : widths) {
    // Two extra dashes cover the spaces on either side of each cell.
    line.append(width + 2, '-');
    line += '|';
  }
  return line;
}

}  // namespace

std::string encode_range(std::string_view range) { return vexa::http::percent_encode(range); }

std::string format_values_table(const json& values, std::string_view range) {
  const std::string header = "Range: " + std::string(range) + "\n";
  const std::string empty = header + "\n(empty)";
  // A values member that is not an array shows as "(empty)".
  if (!values.is_array()) return empty;

  std::vector<std::vector<std::string>> rows;
  rows.reserve(values.size());
  std::size_t columns = 0;
  for (const json& row : values) {
    std::vector<std::string> cells;
    // A row that is not an array counts as a row with no cells.
    if (row.is_array()) {
      for (const json& cell : row) cells.push_back(cell_text(cell));
    }
    columns = std::max(columns, cells.size());
    rows.push_back(std::move(cells));
  }
  // If every row has no cells, the table shows as "(empty)".
  if (columns == 0) return empty;

  std::vector<std::size_t> widths(columns, kMinimumWidth);
  for (const auto& cells : rows) {
    for (std::size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], cells[c].size());
  }
  std::string out = header;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += '\n';
    out += table_line(rows[r], widths);
    // The first row is treated as a header. For example, [["Name","Age"],["Ann",31]] gives "| Name
    // | Age |", then "|------|-----|", then "| Ann  | 31  |".
    if (r == 0) out += '\n' + separator_line(widths);
  }
  return out;
}

vexa::Result<json> run_sheets_read_values(const GoogleClient& client, tools::ReadSheetValuesParams&& p) {
  auto reply = client.get(values_url(client, p.spreadsheet_id, p.range));
  json result;
  if (!reply) {
    // Other failures, such as auth, quota or server errors, are passed on. A missing spreadsheet
    // or an unreadable range gives an empty result instead.
    if (!is_unreadable_range(reply.error())) return vexa::fail(reply.error());
    result["majorDimension"] = "ROWS";
    result["range"] = p.range;
    // Worded apart from `format_values_table`'s "(empty)", so that a range that could not be read
    // is told apart from one that has no values.
    result["summary"] = "Range: " + p.range + "\n\n(empty or not found)";
    result["values"] = json::array();
    return result;
  }
  result["majorDimension"] = google::copied_member(*reply, "majorDimension");
  result["range"] = google::copied_member(*reply, "range");
  // The answer may leave values out for an empty range, so it defaults to an empty array and the
  // summary then shows "(empty)".
  result["values"] = google::copied_member(*reply, "values", json::array());
  // Uses the range text from the answer when there is one, else the requested range.
  result["summary"] = format_values_table(result["values"], google::text_member(*reply, "range").value_or(p.range));
  return result;
}

vexa::Result<json> run_sheets_modify_values(const GoogleClient& client, tools::ModifySheetValuesParams&& p) {
  json result;
  // No values means clear the range; this branch is the only way the tool clears cells.
  if (p.values.empty()) {
    auto url = values_url(client, p.spreadsheet_id, p.range);
    url.path(":clear");
    // Clearing is sent with an empty JSON object as its body.
    auto reply = client.post(url, json::object());
    if (!reply) return vexa::fail(reply.error());
    result["action"] = "clear";
    result["clearedRange"] = google::copied_member(*reply, "clearedRange", p.range);
    result["summary"] = "Cleared range " + google::text_member(*reply, "clearedRange").value_or(p.range);
    return result;
  }
  auto url = values_url(client, p.spreadsheet_id, p.range);
  // USER_ENTERED makes Sheets read each value as if it were typed in, so "=SUM(A1:A2)" becomes a
  // formula.
  url.query("valueInputOption", "USER_ENTERED").query("includeValuesInResponse", "true");
  auto reply = client.put(url, rows_body(p.range, std::move(p.values)));
  if (!reply) return vexa::fail(reply.error());
  for (const char* name : {"updatedCells", "updatedColumns", "updatedRange", "updatedRows"}) {
    result[name] = google::copied_member(*reply, name);
  }
  // A count that is missing or not an integer shows as 0 in the summary.
  auto count = [&](const char* name) { return std::to_string(google::as_i64(result[name]).value_or(0)); };
  result["summary"] = "Updated " + google::text_member(*reply, "updatedRange").value_or(p.range) + " -- " +
                      count("updatedRows") + " rows, " + count("updatedColumns") + " columns, " +
                      count("updatedCells") + " cells";
  return result;
}

vexa::Result<json> run_sheets_append_rows(const GoogleClient& client, tools::AppendSheetRowsParams&& p) {
  auto url = values_url(client, p.spreadsheet_id, p.range);
  // INSERT_ROWS adds new rows for the data rather than writing over the cells after the table.
  url.path(":append").query("valueInputOption", "USER_ENTERED").query("insertDataOption", "INSERT_ROWS");
  auto reply = client.post(url, rows_body(p.range, std::move(p.values)));
  if (!reply) return vexa::fail(reply.error());
  // The append's counts sit under "updates"; when that member is absent, every copied field falls
  // back to copied_member's default.
  const json updates = google::copied_member(*reply, "updates", json::object());
  json result;
  for (const char* name : {"spreadsheetId", "updatedCells", "updatedColumns", "updatedRange", "updatedRows"}) {
    result[name] = google::copied_member(updates, name);
  }
  auto count = [&](const char* name) { return std::to_string(google::as_i64(result[name]).value_or(0)); };
  // Reads, for example, "Appended 2 rows (6 cells) to Sheet1!A5:C6".
  result["summary"] = "Appended " + count("updatedRows") + " rows (" + count("updatedCells") + " cells) to " +
                      google::text_member(updates, "updatedRange").value_or(p.range);
  return result;
}

}  // namespace suitebridge::sheets
