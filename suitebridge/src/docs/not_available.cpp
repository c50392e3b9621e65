// Docs tools (reading, text edits, search, PDF and comments) whose bodies are not built yet: each
// answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "docs/tools.hpp"

namespace suitebridge::docs {

SUITEBRIDGE_NOT_AVAILABLE(docs_get_content, GetDocContentParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_create, CreateDocParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_modify_text, ModifyDocTextParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_export_to_pdf, DocIdParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_search, SearchDocsParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_find_and_replace, FindReplaceDocParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_list_in_folder, ListDocsInFolderParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_get_as_markdown, DocIdParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_list_comments, DocIdParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_manage_comment, DocCommentParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_inspect_structure, DocIdParams)
SUITEBRIDGE_NOT_AVAILABLE(docs_debug_table_structure, DocIdParams)

}  // namespace suitebridge::docs
