/*
 * Registers fake Sheets API values and spreadsheet endpoints and builds their replies from what
 * the client sends. The update, append and batch-update handlers parse the body, refuse a
 * non-object with a Google-style 400, and echo back the range and the counts from count_rows;
 * clear, values and spreadsheet reads return replies fixed at registration. kBudget is a sample
 * spreadsheet resource for tests to serve.
 */
#include "vexa/fake/google/sheets.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "vexa/fake/google/errors.hpp"
#include "vexa/http.hpp"

namespace vexa::fake::sheets {

namespace {

using nlohmann::json;

struct Counts {
  std::size_t rows = 0, columns = 0, cells = 0;
};

// rows counts every entry of values, columns is the widest row and cells the sum of widths; a row
// that isn't an array has width 0. E.g. [[1,2],[3],"x"] gives 3 rows, 2 columns, 3 cells; a
// missing or non-array values gives all zeros.
Counts count_rows(const json& body) {
  Counts counts;
  const auto values = body.find("values");
  if (values == body.end() || !values->is_array()) return counts;
  counts.rows = values->size();
  for (const json& row : *values) {
    const std::size_t width = row.is_array() ? row.size() : 0;
    counts.columns = std::max(counts.columns, width);
    counts.cells += width;
  }
  return counts;
}

// The request's JSON body, or null when it is none.
json body_of(const RecordedRequest& request) { return json::parse(request.body, nullptr, false); }

}  // namespace

std::string spreadsheet_path(std::string_view spreadsheet_id) {
  return "/v4/spreadsheets/" + vexa::http::encode_path_segment(spreadsheet_id).value();
}

std::string values_path(std::string_view spreadsheet_id, std::string_view range) {
  // The range goes through percent_encode, unlike ids, which are encoded as path segments.
  return spreadsheet_path(spreadsheet_id) + "/values/" + vexa::http::percent_encode(range);
}

void serve_values(FakeHttpServer& google, std::string_view spreadsheet_id, std::string_view range, std::string reply) {
  google.on("GET", values_path(spreadsheet_id, range), Reply::json(200, std::move(reply)));
}

void serve_update(FakeHttpServer& google, std::string_view spreadsheet_id, std::string_view range) {
  google.on("PUT", values_path(spreadsheet_id, range), [id = std::string(spreadsheet_id)](const RecordedRequest& r) {
    const json body = body_of(r);
    // The reply echoes the body's range and values with counts taken from them; a missing range
    // gives "" and missing values an empty array.
    if (!body.is_object()) return google_error(400, "Invalid JSON payload received.");
    const Counts counts = count_rows(body);
    const json answer = {{"spreadsheetId", id},
                         {"updatedRange", body.value("range", "")},
                         {"updatedRows", counts.rows},
                         {"updatedColumns", counts.columns},
                         {"updatedCells", counts.cells},
                         {"updatedData", {{"range", body.value("range", "")}, {"majorDimension", "ROWS"},
                                          {"values", body.value("values", json::array())}}}};
    return Reply::json(200, answer.dump());
  });
}

void serve_clear(FakeHttpServer& google, std::string_view spreadsheet_id, std::string_view range,
                 std::string cleared_range) {
  const json answer = {{"clearedRange", cleared_range}, {"spreadsheetId", spreadsheet_id}};
  // Clearing is a ":clear" suffix on the values path, and the reply is built once at registration.
  google.on("POST", values_path(spreadsheet_id, range) + ":clear", Reply::json(200, answer.dump()));
}

void serve_append(FakeHttpServer& google, std::string_view spreadsheet_id, std::string_view range,
                  std::string updated_range, bool with_updates) {
  google.on("POST", values_path(spreadsheet_id, range) + ":append",
            [id = std::string(spreadsheet_id), updated_range, with_updates](const RecordedRequest& r) {
              const json body = body_of(r);
              if (!body.is_object()) return google_error(400, "Invalid JSON payload received.");
              // tableRange echoes the body's range; updates is added only when with_updates is
              // set, and its updatedRange is the one given at registration, not taken from the
              // body.
              json answer = {{"spreadsheetId", id}, {"tableRange", body.value("range", "")}};
              if (with_updates) {
                const Counts counts = count_rows(body);
                answer["updates"] = {{"spreadsheetId", id},
                                     {"updatedRange", updated_range},
                                     {"updatedRows", counts.rows},
                                     {"updatedColumns", counts.columns},
                                     {"updatedCells", counts.cells}};
              }
              return Reply::json(200, answer.dump());
            });
}

void serve_batch_update(FakeHttpServer& google, std::string_view spreadsheet_id, std::optional<std::string> replies) {
  google.on("POST", spreadsheet_path(spreadsheet_id) + ":batchUpdate",
            [id = std::string(spreadsheet_id), replies](const RecordedRequest& r) {
              const json body = body_of(r);
              const auto requests = body.is_object() ? body.find("requests") : body.end();
              if (!body.is_object() || requests == body.end() || !requests->is_array()) {
                return google_error(400, "Invalid JSON payload received. Unknown name \"requests\".");
              }
              json answer = {{"spreadsheetId", id}};
              // Supplied replies text is parsed at each request and sent as given; otherwise one
              // empty object per request, so replies line up with requests one to one.
              if (replies) {
                answer["replies"] = json::parse(*replies);
              } else {
                answer["replies"] = json::array();
                for (std::size_t i = 0; i < requests->size(); ++i) answer["replies"].push_back(json::object());
              }
              return Reply::json(200, answer.dump());
            });
}

void serve_spreadsheet(FakeHttpServer& google, std::string_view spreadsheet_id, std::string metadata) {
  google.on("GET", spreadsheet_path(spreadsheet_id), Reply::json(200, std::move(metadata)));
}

// Two sheets, the first with one boolean and one gradient conditional format.
const char* const kBudget = R"({
  "spreadsheetId": "s1",
  "properties": {"title": "Budget", "locale": "en_US"},
  "sheets": [
    {"properties": {"sheetId": 0, "title": "Data", "gridProperties": {"rowCount": 1000, "columnCount": 26}},
     "conditionalFormats": [
       {"ranges": [{"sheetId": 0, "startRowIndex": 1, "endRowIndex": 100}],
        "booleanRule": {"condition": {"type": "NUMBER_GREATER", "values": [{"userEnteredValue": "100"}]},
                        "format": {"backgroundColor": {"red": 1.0}}}},
       {"ranges": [{"sheetId": 0}],
        "gradientRule": {"minpoint": {"color": {"green": 1}, "type": "MIN"},
                         "maxpoint": {"color": {"red": 1}, "type": "MAX"}}}]},
    {"properties": {"sheetId": 1234567, "title": "Summary", "gridProperties": {"rowCount": 100, "columnCount": 10}}}
  ]
})";

}  // namespace vexa::fake::sheets
