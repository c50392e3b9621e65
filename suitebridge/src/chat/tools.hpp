#pragma once
// The Chat tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; the bodies not built yet are in not_available*.cpp of this folder.
#include "tools/frame.hpp"
#include "tools/params_gmail_chat.hpp"

namespace suitebridge::chat {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_chat_send_message(const GoogleClient&, tools::SendChatMessageParams&&);
vexa::Result<nlohmann::json> run_chat_get_messages(const GoogleClient&, tools::GetChatMessagesParams&&);
vexa::Result<nlohmann::json> run_chat_search(const GoogleClient&, tools::SearchChatParams&&);
vexa::Result<nlohmann::json> run_chat_list_spaces(const GoogleClient&, tools::ListChatSpacesParams&&);
vexa::Result<nlohmann::json> run_chat_create_reaction(const GoogleClient&, tools::CreateChatReactionParams&&);
vexa::Result<nlohmann::json> run_chat_download_attachment(const GoogleClient&, tools::DownloadChatAttachmentParams&&);

}  // namespace suitebridge::chat
