/*
 * Declares the parameter records for the Docs tools as X-macro lists handed to SUITEBRIDGE_RECORD.
 * Positions inside a document are I64 fields (index, start_index, end_index), while batch-style
 * tools take their work as a JsonList of operations whose inner shape these lists do not spell
 * out. CreateTableWithDataParams keeps rows and columns as separate required numbers beside an
 * optional OptStringTable, and nothing here links them, so rows 3 and columns 2 may arrive with
 * two rows of data or none. DocCommentParams is the only record in these headers whose action
 * field is an optional OptString rather than a required String.
 */
#pragma once
// Parameter records of the Docs tools, in the order of their first use.
// Each list names: field, type word, presence, description (see tools/record.hpp).
#include "tools/record.hpp"

namespace suitebridge::tools {

// Docs

#define GET_DOC_CONTENT_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)")
// GetDocContentParams and DocIdParams hold the same single document_id entry but come from
// separate lists, so editing one leaves the other as it is. A change to DOC_ID_PARAMS reaches each
// tool that takes DocIdParams at once. UpdateParagraphStyleParams requires both start_index and
// end_index, with no order between them enforced here, and takes style as a single Json object
// rather than a list. InsertDocImageParams keeps width and height as OptF64, so either may be
// absent while index stays required.
SUITEBRIDGE_RECORD(GetDocContentParams, GET_DOC_CONTENT_PARAMS)

#define CREATE_DOC_PARAMS(X) \
  X(title, String, required, R"(Document title)") \
  X(content, OptString, optional, R"(Initial content (optional))")
SUITEBRIDGE_RECORD(CreateDocParams, CREATE_DOC_PARAMS)

#define MODIFY_DOC_TEXT_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(operations, JsonList, required, R"(Operations: list of {action, text, index, start_index, end_index})")
SUITEBRIDGE_RECORD(ModifyDocTextParams, MODIFY_DOC_TEXT_PARAMS)

// Shared by docs_export_to_pdf, docs_get_as_markdown, docs_list_comments, docs_inspect_structure, docs_debug_table_structure.
#define DOC_ID_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)")
SUITEBRIDGE_RECORD(DocIdParams, DOC_ID_PARAMS)

#define SEARCH_DOCS_PARAMS(X) \
  X(query, String, required, R"(Search query)") \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
SUITEBRIDGE_RECORD(SearchDocsParams, SEARCH_DOCS_PARAMS)

#define FIND_REPLACE_DOC_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(find_text, String, required, R"(Text to find)") \
  X(replace_text, String, required, R"(Replacement text)") \
  X(match_case, Bool, defaults_to(false), R"(Case sensitive (default false))")
SUITEBRIDGE_RECORD(FindReplaceDocParams, FIND_REPLACE_DOC_PARAMS)

#define LIST_DOCS_IN_FOLDER_PARAMS(X) \
  X(folder_id, String, required, R"(Folder ID)") \
  X(max_results, U32, defaults_to(20), R"(Maximum results (default 20))")
SUITEBRIDGE_RECORD(ListDocsInFolderParams, LIST_DOCS_IN_FOLDER_PARAMS)

#define INSERT_DOC_ELEMENTS_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(elements, JsonList, required, R"(Elements to insert (list of element definitions))")
SUITEBRIDGE_RECORD(InsertDocElementsParams, INSERT_DOC_ELEMENTS_PARAMS)

#define UPDATE_PARAGRAPH_STYLE_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(start_index, I64, required, R"(Start index in document)") \
  X(end_index, I64, required, R"(End index in document)") \
  X(style, Json, required, R"(Style properties to update)")
SUITEBRIDGE_RECORD(UpdateParagraphStyleParams, UPDATE_PARAGRAPH_STYLE_PARAMS)

#define DOC_COMMENT_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(content, OptString, optional, R"(Comment content (for create))") \
  X(comment_id, OptString, optional, R"(Comment ID (for get/update/delete))") \
  X(action, OptString, optional, R"(Action: "create", "resolve", "reopen", "delete", "reply")")
SUITEBRIDGE_RECORD(DocCommentParams, DOC_COMMENT_PARAMS)

#define INSERT_DOC_IMAGE_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(image_url, String, required, R"(Image URL)") \
  X(index, I64, required, R"(Insert index in document)") \
  X(width, OptF64, optional, R"(Width in points (optional))") \
  X(height, OptF64, optional, R"(Height in points (optional))")
SUITEBRIDGE_RECORD(InsertDocImageParams, INSERT_DOC_IMAGE_PARAMS)

#define UPDATE_DOC_HEADERS_FOOTERS_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(operations, JsonList, required, R"(Operations on headers/footers)")
SUITEBRIDGE_RECORD(UpdateDocHeadersFootersParams, UPDATE_DOC_HEADERS_FOOTERS_PARAMS)

#define BATCH_UPDATE_DOC_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(operations, JsonList, required, R"(List of batch update operations)")
SUITEBRIDGE_RECORD(BatchUpdateDocParams, BATCH_UPDATE_DOC_PARAMS)

#define CREATE_TABLE_WITH_DATA_PARAMS(X) \
  X(document_id, String, required, R"(Document ID)") \
  X(index, I64, required, R"(Insert index)") \
  X(rows, I64, required, R"(Number of rows)") \
  X(columns, I64, required, R"(Number of columns)") \
  X(data, OptStringTable, optional, R"(Table data (2D array of strings))")
SUITEBRIDGE_RECORD(CreateTableWithDataParams, CREATE_TABLE_WITH_DATA_PARAMS)

}  // namespace suitebridge::tools
