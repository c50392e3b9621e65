#pragma once
// docs_modify_text: simple text operations (insert, replace, delete) sent as one batch update.
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::docs {

// Builds the requests of `operations` (each {action, text, index, end_of_segment, segment_id,
// start_index, end_index}) and sends them together: the answer {document_id, link, operations (one
// summary line each), replies}, or {"message": "No operations to execute"} with nothing sent when no
// operation yields a request. An unknown action fails before anything is sent.
[[nodiscard]] vexa::Result<nlohmann::json> modify_text(const google::GoogleClient& client,
                                                       std::string_view document_id,
                                                       const std::vector<nlohmann::json>& operations);

}  // namespace suitebridge::docs
