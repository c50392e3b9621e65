#pragma once
// What every Docs tool body shares: where a document and its batch update live, how a whole document
// is fetched, how edits are sent, and the document's web link.
//
//   auto doc = docs::fetch_document(client, p.document_id);          // tabs included
//   if (!doc) return vexa::fail(doc.error().context("Failed to get document content"));
//   auto replies = docs::batch_update(client, p.document_id, requests);
//
// A failing Google call is wrapped with the tool's own "Failed to ..." text as context; the route
// answers -32603 with that text alone, so the Google error text is not shown to the client.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::docs {

// /v1/documents/{id} on the Docs API host, the id one encoded segment.
[[nodiscard]] google::Url document_url(const google::GoogleClient& client, std::string_view document_id);

// /v1/documents/{id}:batchUpdate.
[[nodiscard]] google::Url batch_update_url(const google::GoogleClient& client, std::string_view document_id);

// The whole document: GET with `includeTabsContent` = "true" when `with_tabs` (the readers), else
// without any query.
[[nodiscard]] vexa::Result<nlohmann::json> fetch_document(const google::GoogleClient& client,
                                                          std::string_view document_id, bool with_tabs = true);

// POSTs {"requests": requests} to the batch update path; the answer (its `replies` hold the replies).
[[nodiscard]] vexa::Result<nlohmann::json> batch_update(const google::GoogleClient& client,
                                                        std::string_view document_id, nlohmann::json requests);

// The document's web link: the Docs web host, /document/d/{id}/edit (the id one encoded segment).
// Fails only for an id that cannot be a segment (empty, "." or "..").
[[nodiscard]] vexa::Result<std::string> web_link(const google::GoogleClient& client, std::string_view document_id);

}  // namespace suitebridge::docs
