#pragma once
// What the Sheets tool bodies share: the address of a spreadsheet and of its batch update, and the
// `replies` of a batch update's answer.
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "google/url.hpp"

namespace suitebridge::sheets {

// /v4/spreadsheets/{id} on the Sheets API host, the id one encoded segment.
[[nodiscard]] google::Url spreadsheet_url(const google::GoogleClient& client, std::string_view spreadsheet_id);

// /v4/spreadsheets/{id}:batchUpdate.
[[nodiscard]] google::Url batch_update_url(const google::GoogleClient& client, std::string_view spreadsheet_id);

// The body of a batch update of the one request `request`: {"requests": [request]}.
[[nodiscard]] nlohmann::json one_request(nlohmann::json request);

// A copy of the answer's `replies` when the answer is an object that has it (whatever its type),
// else an empty array.
[[nodiscard]] nlohmann::json replies_of(const nlohmann::json& answer);

}  // namespace suitebridge::sheets
