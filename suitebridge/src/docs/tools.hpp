/*
 * Declares the entry point of each Docs tool. Every one takes the Google client by const reference
 * and its own parameter object by rvalue reference, so the body may move out of the parameters.
 * Each returns a vexa::Result, so a failure comes back as an error value, not as a reply.
 * Parameter types come from tools/params_docs.hpp and the answer types from tools/frame.hpp.
 */
#pragma once
// The Docs tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; docs_get_as_markdown answers plain text (TextAnswer), every other one JSON.
#include "tools/frame.hpp"
#include "tools/params_docs.hpp"

namespace suitebridge::docs {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_docs_get_content(const GoogleClient&, tools::GetDocContentParams&&);
vexa::Result<nlohmann::json> run_docs_create(const GoogleClient&, tools::CreateDocParams&&);
vexa::Result<nlohmann::json> run_docs_modify_text(const GoogleClient&, tools::ModifyDocTextParams&&);
// Five tools share DocIdParams: this one, docs_get_as_markdown, docs_list_comments,
// docs_inspect_structure and docs_debug_table_structure.
vexa::Result<nlohmann::json> run_docs_export_to_pdf(const GoogleClient&, tools::DocIdParams&&);
vexa::Result<nlohmann::json> run_docs_search(const GoogleClient&, tools::SearchDocsParams&&);
vexa::Result<nlohmann::json> run_docs_find_and_replace(const GoogleClient&, tools::FindReplaceDocParams&&);
vexa::Result<nlohmann::json> run_docs_list_in_folder(const GoogleClient&, tools::ListDocsInFolderParams&&);
vexa::Result<nlohmann::json> run_docs_insert_elements(const GoogleClient&, tools::InsertDocElementsParams&&);
vexa::Result<nlohmann::json> run_docs_update_paragraph_style(const GoogleClient&, tools::UpdateParagraphStyleParams&&);
vexa::Result<tools::TextAnswer> run_docs_get_as_markdown(const GoogleClient&, tools::DocIdParams&&);
vexa::Result<nlohmann::json> run_docs_list_comments(const GoogleClient&, tools::DocIdParams&&);
vexa::Result<nlohmann::json> run_docs_manage_comment(const GoogleClient&, tools::DocCommentParams&&);
vexa::Result<nlohmann::json> run_docs_insert_image(const GoogleClient&, tools::InsertDocImageParams&&);
vexa::Result<nlohmann::json> run_docs_update_headers_footers(const GoogleClient&, tools::UpdateDocHeadersFootersParams&&);
vexa::Result<nlohmann::json> run_docs_batch_update(const GoogleClient&, tools::BatchUpdateDocParams&&);
vexa::Result<nlohmann::json> run_docs_inspect_structure(const GoogleClient&, tools::DocIdParams&&);
vexa::Result<nlohmann::json> run_docs_create_table(const GoogleClient&, tools::CreateTableWithDataParams&&);
vexa::Result<nlohmann::json> run_docs_debug_table_structure(const GoogleClient&, tools::DocIdParams&&);

}  // namespace suitebridge::docs
