/*
 * Builds the Docs API and Docs web addresses of a document, with its id added as one path segment,
 * and wraps the two calls the docs tools make on it: fetching the document and sending a batch
 * update.
 */
#include "docs/common.hpp"

#include <utility>

namespace suitebridge::docs {

using google::Host;

google::Url document_url(const google::GoogleClient& client, std::string_view document_id) {
  return client.url(Host::DocsApi, "/v1/documents").segment(document_id);
}

google::Url batch_update_url(const google::GoogleClient& client, std::string_view document_id) {
  return client.url(Host::DocsApi, "/v1/documents").segment(document_id).path(":batchUpdate");
}

vexa::Result<nlohmann::json> fetch_document(const google::GoogleClient& client, std::string_view document_id,
                                            bool with_tabs) {
  // includeTabsContent asks for the content of every tab; without it the plain document request is
  // sent.
  if (with_tabs) return client.get_with_params(document_url(client, document_id), {{"includeTabsContent", "true"}});
  return client.get(document_url(client, document_id));
}

vexa::Result<nlohmann::json> batch_update(const google::GoogleClient& client, std::string_view document_id,
                                          nlohmann::json requests) {
  nlohmann::json body = nlohmann::json::object();
  // The requests are moved whole into the body's "requests" member, as batchUpdate takes them.
  body["requests"] = std::move(requests);
  return client.post(batch_update_url(client, document_id), body);
}

vexa::Result<std::string> web_link(const google::GoogleClient& client, std::string_view document_id) {
  auto url = client.url(Host::DocsWeb, "/document/d");
  url.segment(document_id).path("/edit");
  // An id that cannot form the address fails here, before the text of the address is given.
  if (const vexa::Error* error = url.error()) return vexa::fail(*error);
  return url.text();
}

}  // namespace suitebridge::docs
