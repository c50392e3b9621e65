/*
 * Declares the parameter records of the Gmail and Chat tools, each as an X-macro list that
 * SUITEBRIDGE_RECORD expands into struct members, a constexpr FieldSpec table returned by spec(),
 * and visit_fields calls in list order. A defaults_to(value) entry becomes a member initializer,
 * so a default-built SendGmailParams already has html false and empty cc, bcc and attachments.
 * Names such as message_id and max_results repeat across records because fields_are_consistent
 * checks uniqueness within one record only. GmailLabelsParams and GmailFiltersParams require only
 * action and mark every per-action field optional, so the lists do not say which action needs
 * which field.
 */
#pragma once
// Parameter records of the Gmail and Chat tools, in the order of their first use.
// Each list names: field, type word, presence, description (see tools/record.hpp).
#include "tools/record.hpp"

namespace suitebridge::tools {

// Gmail

#define SEARCH_GMAIL_PARAMS(X) \
  X(query, String, required, R"(Gmail search query)") \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
// Expands to struct SearchGmailParams with members std::string query{} and std::uint32_t
// max_results = 10, plus a spec() table of two FieldSpec entries and a trailing empty FieldSpec
// that the RecordSpec span leaves out (table size 3, span size 2). The static_asserts stop the
// build if a list grows past kMaxFields (16; SendGmailParams, the largest here, has 10) or if an
// Opt... word and optional presence are not paired, e.g. OptString with defaults_to or String with
// optional. Adding a field takes one X(...) line; its member, table entry and visit order all
// follow from it.
SUITEBRIDGE_RECORD(SearchGmailParams, SEARCH_GMAIL_PARAMS)

#define GMAIL_MESSAGE_ID_PARAMS(X) \
  X(message_id, String, required, R"(Message ID)")
SUITEBRIDGE_RECORD(GmailMessageIdParams, GMAIL_MESSAGE_ID_PARAMS)

#define BATCH_GET_GMAIL_PARAMS(X) \
  X(message_ids, StringList, required, R"(List of message IDs)")
SUITEBRIDGE_RECORD(BatchGetGmailParams, BATCH_GET_GMAIL_PARAMS)

#define GET_GMAIL_ATTACHMENT_PARAMS(X) \
  X(message_id, String, required, R"(Message ID)") \
  X(attachment_id, String, required, R"(Attachment ID)")
SUITEBRIDGE_RECORD(GetGmailAttachmentParams, GET_GMAIL_ATTACHMENT_PARAMS)

#define GMAIL_THREAD_ID_PARAMS(X) \
  X(thread_id, String, required, R"(Thread ID)")
SUITEBRIDGE_RECORD(GmailThreadIdParams, GMAIL_THREAD_ID_PARAMS)

#define BATCH_GET_GMAIL_THREADS_PARAMS(X) \
  X(thread_ids, StringList, required, R"(List of thread IDs)")
SUITEBRIDGE_RECORD(BatchGetGmailThreadsParams, BATCH_GET_GMAIL_THREADS_PARAMS)

#define SEND_GMAIL_PARAMS(X) \
  X(to, String, required, R"(Recipient email address)") \
  X(subject, String, required, R"(Email subject)") \
  X(body, String, required, R"(Email body (plain text or HTML))") \
  X(html, Bool, defaults_to(false), R"(Send as HTML (default false))") \
  X(cc, StringList, defaults_to({}), R"(CC addresses)") \
  X(bcc, StringList, defaults_to({}), R"(BCC addresses)") \
  X(thread_id, OptString, optional, R"(Thread ID to reply to)") \
  X(in_reply_to, OptString, optional, R"(Message ID to reply to (for In-Reply-To header))") \
  X(from_email, OptString, optional, R"(Sender email address (for Send-As aliases, default "me"))") \
  X(attachments, JsonList, defaults_to({}), R"(Attachments — each with "filename", "mime_type", and "data" (base64-encoded content))")
SUITEBRIDGE_RECORD(SendGmailParams, SEND_GMAIL_PARAMS)

#define DRAFT_GMAIL_PARAMS(X) \
  X(to, String, required, R"(Recipient email address)") \
  X(subject, String, required, R"(Email subject)") \
  X(body, String, required, R"(Email body)") \
  X(html, Bool, defaults_to(false), R"(Send as HTML (default false))") \
  X(cc, StringList, defaults_to({}), R"(CC addresses)") \
  X(bcc, StringList, defaults_to({}), R"(BCC addresses)") \
  X(thread_id, OptString, optional, R"(Thread ID (for reply drafts))") \
  X(in_reply_to, OptString, optional, R"(Message ID to reply to (for In-Reply-To header))")
SUITEBRIDGE_RECORD(DraftGmailParams, DRAFT_GMAIL_PARAMS)

#define GMAIL_LABELS_PARAMS(X) \
  X(action, String, required, R"(Action: "list", "create", "update", "delete", "get")") \
  X(name, OptString, optional, R"(Label name (for create/update))") \
  X(label_id, OptString, optional, R"(Label ID (for update/delete/get))") \
  X(label_list_visibility, OptString, optional, R"(Label list visibility: "labelShow", "labelShowIfUnread", "labelHide" (for create/update))") \
  X(message_list_visibility, OptString, optional, R"(Message list visibility: "show" or "hide" (for create/update))")
SUITEBRIDGE_RECORD(GmailLabelsParams, GMAIL_LABELS_PARAMS)

#define GMAIL_FILTERS_PARAMS(X) \
  X(action, String, required, R"(Action: "list", "create", "delete")") \
  X(criteria, OptJson, optional, R"(Filter criteria (for create))") \
  X(filter_action, OptJson, optional, R"(Filter actions (for create))") \
  X(filter_id, OptString, optional, R"(Filter ID (for delete))")
SUITEBRIDGE_RECORD(GmailFiltersParams, GMAIL_FILTERS_PARAMS)

#define MODIFY_GMAIL_LABELS_PARAMS(X) \
  X(message_id, String, required, R"(Message ID)") \
  X(add_label_ids, StringList, defaults_to({}), R"(Label IDs to add)") \
  X(remove_label_ids, StringList, defaults_to({}), R"(Label IDs to remove)")
SUITEBRIDGE_RECORD(ModifyGmailLabelsParams, MODIFY_GMAIL_LABELS_PARAMS)

#define BATCH_MODIFY_GMAIL_LABELS_PARAMS(X) \
  X(message_ids, StringList, required, R"(Message IDs)") \
  X(add_label_ids, StringList, defaults_to({}), R"(Label IDs to add)") \
  X(remove_label_ids, StringList, defaults_to({}), R"(Label IDs to remove)")
SUITEBRIDGE_RECORD(BatchModifyGmailLabelsParams, BATCH_MODIFY_GMAIL_LABELS_PARAMS)

// Chat

#define SEND_CHAT_MESSAGE_PARAMS(X) \
  X(space, String, required, R"(Space name (e.g. "spaces/AAAA"))") \
  X(text, String, required, R"(Message text)") \
  X(thread_key, OptString, optional, R"(Thread key for threading (optional))")
SUITEBRIDGE_RECORD(SendChatMessageParams, SEND_CHAT_MESSAGE_PARAMS)

#define GET_CHAT_MESSAGES_PARAMS(X) \
  X(space, String, required, R"(Space name)") \
  X(max_results, U32, defaults_to(25), R"(Maximum results (default 25))")
SUITEBRIDGE_RECORD(GetChatMessagesParams, GET_CHAT_MESSAGES_PARAMS)

#define SEARCH_CHAT_PARAMS(X) \
  X(query, String, required, R"(Search query)") \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
SUITEBRIDGE_RECORD(SearchChatParams, SEARCH_CHAT_PARAMS)

#define LIST_CHAT_SPACES_PARAMS(X) \
  X(max_results, U32, defaults_to(20), R"(Maximum results (default 20))")
SUITEBRIDGE_RECORD(ListChatSpacesParams, LIST_CHAT_SPACES_PARAMS)

#define CREATE_CHAT_REACTION_PARAMS(X) \
  X(message, String, required, R"(Message resource name)") \
  X(emoji, String, required, R"(Emoji unicode or shortcode)")
SUITEBRIDGE_RECORD(CreateChatReactionParams, CREATE_CHAT_REACTION_PARAMS)

#define DOWNLOAD_CHAT_ATTACHMENT_PARAMS(X) \
  X(attachment_name, String, required, R"(Attachment resource name)")
SUITEBRIDGE_RECORD(DownloadChatAttachmentParams, DOWNLOAD_CHAT_ATTACHMENT_PARAMS)

}  // namespace suitebridge::tools
