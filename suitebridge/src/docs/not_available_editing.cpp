// Docs editing tools (batch operations, paragraph style, insertion, tables, headers and footers) whose
// bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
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
