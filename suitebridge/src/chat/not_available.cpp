// Chat tools whose bodies are not built yet: each answers "<tool> is not available yet". A body that gets
// built replaces its line here by a function of its own in this folder.
#include <nlohmann/json.hpp>

#include "chat/tools.hpp"

namespace suitebridge::chat {

SUITEBRIDGE_NOT_AVAILABLE(chat_send_message, SendChatMessageParams)
SUITEBRIDGE_NOT_AVAILABLE(chat_get_messages, GetChatMessagesParams)
SUITEBRIDGE_NOT_AVAILABLE(chat_search, SearchChatParams)
SUITEBRIDGE_NOT_AVAILABLE(chat_list_spaces, ListChatSpacesParams)
SUITEBRIDGE_NOT_AVAILABLE(chat_create_reaction, CreateChatReactionParams)
SUITEBRIDGE_NOT_AVAILABLE(chat_download_attachment, DownloadChatAttachmentParams)

}  // namespace suitebridge::chat
