#pragma once
// Header and footer text (docs_update_headers_footers).
#include <nlohmann/json.hpp>

#include "google/client.hpp"
#include "tools/params_docs.hpp"
#include "vexa/error.hpp"

namespace suitebridge::docs {

// For each operation in turn: fetch the document, find the header or footer of its kind and variant
// (creating a missing default one), fetch again, remove all of its text but the final newline and
// insert the new text. Answers {document_id, message, operations (one entry each)}. A missing
// first-page or even-page header or footer fails the call before anything is created for it: Docs
// creates only default ones.
[[nodiscard]] vexa::Result<nlohmann::json> update_headers_footers(const google::GoogleClient& client,
                                                                  const tools::UpdateDocHeadersFootersParams& p);

// The part of a fetched document that holds its content: the `documentTab` of its first top-level tab
// when there is one, else the document itself.
[[nodiscard]] const nlohmann::json& first_document_tab(const nlohmann::json& document);

}  // namespace suitebridge::docs
