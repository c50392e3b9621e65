// Chat tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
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
