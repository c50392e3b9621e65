// Gmail tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "gmail/tools.hpp"

namespace suitebridge::gmail {

SUITEBRIDGE_NOT_AVAILABLE(gmail_search, SearchGmailParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_get_message, GmailMessageIdParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_batch_get_messages, BatchGetGmailParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_get_attachment, GetGmailAttachmentParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_get_thread, GmailThreadIdParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_batch_get_threads, BatchGetGmailThreadsParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_send, SendGmailParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_create_draft, DraftGmailParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_manage_labels, GmailLabelsParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_manage_filters, GmailFiltersParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_modify_labels, ModifyGmailLabelsParams)
SUITEBRIDGE_NOT_AVAILABLE(gmail_batch_modify_labels, BatchModifyGmailLabelsParams)

}  // namespace suitebridge::gmail
