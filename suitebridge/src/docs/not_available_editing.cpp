// Docs editing tools (batch operations, paragraph style, insertion, tables, headers and footers) whose bodies are not built yet: each answers "<tool> is not available yet". A body that gets
// built replaces its line here by a function of its own in this folder.
#include <nlohmann/json.hpp>

#include "docs/tools.hpp"

namespace suitebridge::docs {

SUITEBRIDGE_NOT_AVAILABLE(docs_insert_elements, InsertDocElementsParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_update_paragraph_style, UpdateParagraphStyleParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_insert_image, InsertDocImageParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_update_headers_footers, UpdateDocHeadersFootersParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_batch_update, BatchUpdateDocParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_create_table, CreateTableWithDataParams)

}  // namespace suitebridge::docs
