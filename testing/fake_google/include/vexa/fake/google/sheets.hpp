#pragma once
// Spreadsheets for the fake Google: the values collection of a range, batch updates and spreadsheet
// metadata, answered as the Sheets API answers them.
//
//   vexa::fake::sheets::serve_values(google, "s1", "Sheet1!A1:B2", R"({"range":"Sheet1!A1:B2","values":[["a"]]})");
//   vexa::fake::sheets::serve_update(google, "s1", "Sheet1!A1:B2");   // PUT: counts taken from the rows sent
//   vexa::fake::sheets::serve_batch_update(google, "s1");             // one empty reply per request
//
// Routes are set on the exact paths that Sheets clients send: the spreadsheet id one percent-encoded
// segment, the range with every byte but ASCII letters and digits percent-encoded.
#include <optional>
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::sheets {

// "/v4/spreadsheets/" + the id as one percent-encoded segment.
[[nodiscard]] std::string spreadsheet_path(std::string_view spreadsheet_id);
// spreadsheet_path + "/values/" + the range, every byte but letters and digits as %XX.
[[nodiscard]] std::string values_path(std::string_view spreadsheet_id, std::string_view range);

// GET of the range answers `reply` (JSON text).
void serve_values(FakeHttpServer& google, std::string_view spreadsheet_id, std::string_view range, std::string reply);

// PUT of the range answers {"spreadsheetId", "updatedRange" (the body's "range"), "updatedRows",
// "updatedColumns", "updatedCells", "updatedData"} with the counts of the body's rows (cells: every
// value sent; columns: the longest row).
void serve_update(FakeHttpServer& google, std::string_view spreadsheet_id, std::string_view range);

// POST of range + ":clear" answers {"clearedRange": cleared_range, "spreadsheetId"}.
void serve_clear(FakeHttpServer& google, std::string_view spreadsheet_id, std::string_view range,
                 std::string cleared_range);

// POST of range + ":append" answers {"spreadsheetId", "tableRange", "updates": {"spreadsheetId",
// "updatedRange": updated_range, "updatedRows", "updatedColumns", "updatedCells"}} with the counts of the
// body's rows; without "updates" when `with_updates` is false.
void serve_append(FakeHttpServer& google, std::string_view spreadsheet_id, std::string_view range,
                  std::string updated_range, bool with_updates = true);

// POST of ":batchUpdate" answers {"replies", "spreadsheetId"}: `replies` (JSON text) when given, else one
// empty object per request of the body. The bodies are in the request log.
void serve_batch_update(FakeHttpServer& google, std::string_view spreadsheet_id,
                        std::optional<std::string> replies = std::nullopt);

// GET of the spreadsheet (whatever `fields` it asks for) answers `metadata` (JSON text).
void serve_spreadsheet(FakeHttpServer& google, std::string_view spreadsheet_id, std::string metadata);

// A spreadsheet "Budget" (locale en_US) with the sheets Data (id 0, 1000x26, two conditional format
// rules) and Summary (id 1234567, 100x10, none), as a get with fields answers it.
extern const char* const kBudget;

}  // namespace vexa::fake::sheets
