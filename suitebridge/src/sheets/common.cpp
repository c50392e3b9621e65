/*
 * Builds the Sheets API addresses and the one-request batch update bodies that the Sheets tool
 * bodies share, and takes the replies out of a batch update's answer.
 */
#include "sheets/common.hpp"

#include <nlohmann/json.hpp>

#include "google/reply.hpp"

namespace suitebridge::sheets {

google::Url spreadsheet_url(const google::GoogleClient& client, std::string_view spreadsheet_id) {
  auto url = client.url(google::Host::SheetsApi, "/v4/spreadsheets");
  url.segment(spreadsheet_id);
  return url;
}

google::Url batch_update_url(const google::GoogleClient& client, std::string_view spreadsheet_id) {
  auto url = spreadsheet_url(client, spreadsheet_id);
  // The method name is joined to the id segment with no slash between them.
  url.path(":batchUpdate");
  return url;
}

nlohmann::json one_request(nlohmann::json request) {
  nlohmann::json body;
  body["requests"] = nlohmann::json::array({std::move(request)});
  return body;
}

nlohmann::json replies_of(const nlohmann::json& answer) {
  return google::copied_member(answer, "replies", nlohmann::json::array());
}

}  // namespace suitebridge::sheets
