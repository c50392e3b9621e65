// Route adapters of the Gmail and Chat tools.
#include "tools/bodies.hpp"
#include "tools/route_start.hpp"
#include "tools/routes.hpp"

namespace suitebridge::tools {

// Each route binds the raw arguments pointer to the record named in its template argument. It
// passes the result, record or RpcError, to start_tool with the server and the run function.
vexa::mcp::Outcome route_gmail_search(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SearchGmailParams>(arguments), server, &run_gmail_search);
}

// Single-message and single-thread reads bind id records, GmailMessageIdParams and
// GmailThreadIdParams. Their batch counterparts bind separate batch records.
vexa::mcp::Outcome route_gmail_get_message(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GmailMessageIdParams>(arguments), server, &run_gmail_get_message);
}

vexa::mcp::Outcome route_gmail_batch_get_messages(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<BatchGetGmailParams>(arguments), server, &run_gmail_batch_get_messages);
}

vexa::mcp::Outcome route_gmail_get_attachment(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetGmailAttachmentParams>(arguments), server, &run_gmail_get_attachment);
}

vexa::mcp::Outcome route_gmail_get_thread(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GmailThreadIdParams>(arguments), server, &run_gmail_get_thread);
}

vexa::mcp::Outcome route_gmail_batch_get_threads(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<BatchGetGmailThreadsParams>(arguments), server, &run_gmail_batch_get_threads);
}

// Sending and drafting bind different records, SendGmailParams and DraftGmailParams, so a field
// added to one is not accepted by the other.
vexa::mcp::Outcome route_gmail_send(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SendGmailParams>(arguments), server, &run_gmail_send);
}

vexa::mcp::Outcome route_gmail_create_draft(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<DraftGmailParams>(arguments), server, &run_gmail_create_draft);
}

// Label management and label modification are different tools: the first binds GmailLabelsParams,
// the second ModifyGmailLabelsParams, with a batch form further down.
vexa::mcp::Outcome route_gmail_manage_labels(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GmailLabelsParams>(arguments), server, &run_gmail_manage_labels);
}

vexa::mcp::Outcome route_gmail_manage_filters(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GmailFiltersParams>(arguments), server, &run_gmail_manage_filters);
}

vexa::mcp::Outcome route_gmail_modify_labels(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ModifyGmailLabelsParams>(arguments), server, &run_gmail_modify_labels);
}

// The batch label change binds its own record, BatchModifyGmailLabelsParams, separate from the
// single-message form above.
vexa::mcp::Outcome route_gmail_batch_modify_labels(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<BatchModifyGmailLabelsParams>(arguments), server, &run_gmail_batch_modify_labels);
}

// The Chat routes start here, and none of them shares a record with the Gmail routes.
vexa::mcp::Outcome route_chat_send_message(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SendChatMessageParams>(arguments), server, &run_chat_send_message);
}

vexa::mcp::Outcome route_chat_get_messages(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetChatMessagesParams>(arguments), server, &run_chat_get_messages);
}

// Chat search binds SearchChatParams, separate from the Gmail search record at the top of this
// file.
vexa::mcp::Outcome route_chat_search(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SearchChatParams>(arguments), server, &run_chat_search);
}

vexa::mcp::Outcome route_chat_list_spaces(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListChatSpacesParams>(arguments), server, &run_chat_list_spaces);
}

vexa::mcp::Outcome route_chat_create_reaction(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateChatReactionParams>(arguments), server, &run_chat_create_reaction);
}

// Chat attachment download binds DownloadChatAttachmentParams, a record separate from
// GetGmailAttachmentParams.
vexa::mcp::Outcome route_chat_download_attachment(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<DownloadChatAttachmentParams>(arguments), server, &run_chat_download_attachment);
}

}  // namespace suitebridge::tools
