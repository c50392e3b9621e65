// Route adapters of the Docs tools.
#include "tools/bodies.hpp"
#include "tools/route_start.hpp"
#include "tools/routes.hpp"

namespace suitebridge::tools {

// Shared binder of the five Docs tools that need nothing but a document id. It forwards the result
// of bind_arguments, record or RpcError, unchanged, so these tools accept exactly what DocIdParams
// accepts.
std::expected<DocIdParams, vexa::mcp::RpcError> extract_doc_id_params(const nlohmann::json* arguments) {
  return bind_arguments<DocIdParams>(arguments);
}

// Every route here has one shape: bind the raw arguments pointer to one parameter record, then
// give start_tool the bound result, the server and the matching run function. No route looks at
// the result, so a binding error reaches start_tool as the error half of the std::expected.
vexa::mcp::Outcome route_docs_get_content(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetDocContentParams>(arguments), server, &run_docs_get_content);
}

vexa::mcp::Outcome route_docs_create(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateDocParams>(arguments), server, &run_docs_create);
}

vexa::mcp::Outcome route_docs_modify_text(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ModifyDocTextParams>(arguments), server, &run_docs_modify_text);
}

// Export, Markdown, comment listing, structure inspection and table debugging all go through
// extract_doc_id_params, so a change to DocIdParams changes the arguments of all five tools
// together.
vexa::mcp::Outcome route_docs_export_to_pdf(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_doc_id_params(arguments), server, &run_docs_export_to_pdf);
}

vexa::mcp::Outcome route_docs_search(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SearchDocsParams>(arguments), server, &run_docs_search);
}

vexa::mcp::Outcome route_docs_find_and_replace(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<FindReplaceDocParams>(arguments), server, &run_docs_find_and_replace);
}

vexa::mcp::Outcome route_docs_list_in_folder(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListDocsInFolderParams>(arguments), server, &run_docs_list_in_folder);
}

vexa::mcp::Outcome route_docs_insert_elements(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<InsertDocElementsParams>(arguments), server, &run_docs_insert_elements);
}

vexa::mcp::Outcome route_docs_update_paragraph_style(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<UpdateParagraphStyleParams>(arguments), server, &run_docs_update_paragraph_style);
}

vexa::mcp::Outcome route_docs_get_as_markdown(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_doc_id_params(arguments), server, &run_docs_get_as_markdown);
}

vexa::mcp::Outcome route_docs_list_comments(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_doc_id_params(arguments), server, &run_docs_list_comments);
}

// Managing one comment binds DocCommentParams, while listing comments at the route above needs
// only the document id.
vexa::mcp::Outcome route_docs_manage_comment(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<DocCommentParams>(arguments), server, &run_docs_manage_comment);
}

vexa::mcp::Outcome route_docs_insert_image(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<InsertDocImageParams>(arguments), server, &run_docs_insert_image);
}

vexa::mcp::Outcome route_docs_update_headers_footers(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<UpdateDocHeadersFootersParams>(arguments), server, &run_docs_update_headers_footers);
}

// The batch route binds its own record, BatchUpdateDocParams, rather than any of the per-feature
// records above, so its accepted arguments are set by that record alone.
vexa::mcp::Outcome route_docs_batch_update(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<BatchUpdateDocParams>(arguments), server, &run_docs_batch_update);
}

vexa::mcp::Outcome route_docs_inspect_structure(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_doc_id_params(arguments), server, &run_docs_inspect_structure);
}

// Creating a table with data binds CreateTableWithDataParams, while the debugging route below
// needs only the id binder.
vexa::mcp::Outcome route_docs_create_table(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateTableWithDataParams>(arguments), server, &run_docs_create_table);
}

// Table debugging, like structure inspection, takes the document id alone.
vexa::mcp::Outcome route_docs_debug_table_structure(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_doc_id_params(arguments), server, &run_docs_debug_table_structure);
}

}  // namespace suitebridge::tools
