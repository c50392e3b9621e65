#pragma once
// Google's checks of the values a request carries, as the fake Google makes them: member names, JSON
// types, enum values and time texts of the body against the method's request schema, and the query's
// parameters against the method's. Each failed check is one violation in Google's words.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "contract_discovery.hpp"
#include "vexa/fake/http_server.hpp"

namespace vexa::fake::google_contract {

// A failed check: where (the member's path as Google writes it), and Google's words for it.
struct Violation {
  std::string field;
  std::string description;
};

// "updateTextStyle" -> "update_text_style", and back.
[[nodiscard]] std::string snake_case(std::string_view name);
[[nodiscard]] std::string camel_case(std::string_view name);
// A JSON value as an error shows it: compact, texts quoted.
[[nodiscard]] std::string shown(const json& value);

// Whether `n` characters of `text` from `at` are all ASCII digits.
[[nodiscard]] bool digits(std::string_view text, std::size_t at, std::size_t n);
// Whether `text` starts with a "YYYY-MM-DD" that is no day of the calendar: 2026-02-31, 2025-04-31,
// 2025-02-29 (no leap year), 2025-13-01. False for a text that does not start with such a date.
[[nodiscard]] bool starts_with_impossible_day(std::string_view text);
// "2024-05-01T00:00:00Z", "2024-05-01T09:30:00.000+02:00": a date, a time and an offset, each of
// them one that exists.
[[nodiscard]] bool is_rfc3339_timestamp(std::string_view text);

// Checks `body` against the message `schema` of `api`; `root` is the body's own path in errors (empty,
// or "resource" for Calendar's older front end).
void check_message(const Api& api, const json& body, const json& schema, const std::string& root,
                   std::vector<Violation>& out);

// Checks the request's query against the parameters of `method` and of its API.
void check_query(const Method& method, const RecordedRequest& request, std::vector<Violation>& out);

}  // namespace vexa::fake::google_contract
