#pragma once
// Insertion of lists, tables, images and page breaks at given indices of a document, in one batch
// update (docs_insert_elements).
#include <nlohmann/json.hpp>

#include "google/client.hpp"
#include "tools/params_docs.hpp"
#include "vexa/error.hpp"

namespace suitebridge::docs {

// Turns each element definition into its requests and a summary line, sends them all in one batch, and
// answers {document_id, link, operations (the lines), replies}; {"message": "No elements to insert"}
// with nothing sent when no element gives a request. Fails with "Failed to insert elements" when the
// batch fails; before sending anything, for a document id that cannot be one path segment and when an
// index plus a list text's length does not fit in 64 bits.
[[nodiscard]] vexa::Result<nlohmann::json> insert_elements(const google::GoogleClient& client,
                                                           const tools::InsertDocElementsParams& p);

}  // namespace suitebridge::docs
