#pragma once
// The Gmail tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp: reading.cpp (search, messages, threads, attachments), compose.cpp (send, draft)
// and labels.cpp (labels, label changes, filters).
#include "tools/frame.hpp"
#include "tools/params_gmail_chat.hpp"

namespace suitebridge::gmail {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_gmail_search(const GoogleClient&, tools::SearchGmailParams&&);
vexa::Result<nlohmann::json> run_gmail_get_message(const GoogleClient&, tools::GmailMessageIdParams&&);
vexa::Result<nlohmann::json> run_gmail_batch_get_messages(const GoogleClient&, tools::BatchGetGmailParams&&);
vexa::Result<nlohmann::json> run_gmail_get_attachment(const GoogleClient&, tools::GetGmailAttachmentParams&&);
vexa::Result<nlohmann::json> run_gmail_get_thread(const GoogleClient&, tools::GmailThreadIdParams&&);
vexa::Result<nlohmann::json> run_gmail_batch_get_threads(const GoogleClient&, tools::BatchGetGmailThreadsParams&&);
vexa::Result<nlohmann::json> run_gmail_send(const GoogleClient&, tools::SendGmailParams&&);
vexa::Result<nlohmann::json> run_gmail_create_draft(const GoogleClient&, tools::DraftGmailParams&&);
vexa::Result<nlohmann::json> run_gmail_manage_labels(const GoogleClient&, tools::GmailLabelsParams&&);
vexa::Result<nlohmann::json> run_gmail_manage_filters(const GoogleClient&, tools::GmailFiltersParams&&);
vexa::Result<nlohmann::json> run_gmail_modify_labels(const GoogleClient&, tools::ModifyGmailLabelsParams&&);
vexa::Result<nlohmann::json> run_gmail_batch_modify_labels(const GoogleClient&, tools::BatchModifyGmailLabelsParams&&);

}  // namespace suitebridge::gmail
