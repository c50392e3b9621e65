// Writing mail: sending a message and storing a draft.
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gmail/common.hpp"
#include "gmail/mime.hpp"
#include "gmail/tools.hpp"
#include "google/reply.hpp"
#include "vexa/base64.hpp"
#include "vexa/json_text.hpp"

namespace suitebridge::gmail {

namespace {

using nlohmann::json;

// Gmail refuses JSON requests of more than 5 MiB. A message of up to this many bytes (4 MiB as `raw`,
// with room for the rest of the JSON) goes as JSON; a larger one as a multipart upload, which takes
// messages of up to 35 MB.
constexpr std::size_t kLargestJsonMessage = std::size_t{3} * 1024 * 1024;

enum class Delivery { Send, Draft };

// The members that go with the message: its thread (a draft wraps them in "message").
json message_metadata(Delivery delivery, json members) {
  if (delivery == Delivery::Send) return members;
  return json{{"message", std::move(members)}};
}

// "upload_" and the clock reading, counted up while the message text holds it.
std::string upload_boundary(const GoogleClient& client, std::string_view message) {
  auto reading = std::chrono::duration_cast<std::chrono::nanoseconds>(client.now().time_since_epoch()).count();
  for (auto n = reading < 0 ? 0 : reading;; ++n) {
    std::string boundary = "upload_" + std::to_string(n);
    if (message.find(boundary) == std::string_view::npos) return boundary;
  }
}

// Hands the message to Gmail once: as JSON with its `raw` text, or, when that would be too large for a
// JSON request, as a multipart upload of the metadata and the message itself. Never sent twice.
vexa::Result<json> deliver(const GoogleClient& client, Delivery delivery, const std::optional<std::string>& thread_id,
                           const std::string& message) {
  json members = json::object();
  if (thread_id) members["threadId"] = *thread_id;
  if (message.size() <= kLargestJsonMessage) {
    members["raw"] = vexa::base64::encode(message, vexa::base64::Alphabet::Url, vexa::base64::Padding::None);
    const auto url = delivery == Delivery::Send ? client.url(Host::GmailApi, kMessages).path("/send")
                                                : client.url(Host::GmailApi, kDrafts);
    return client.post(url, message_metadata(delivery, std::move(members)));
  }
  const auto url = delivery == Delivery::Send
                       ? client.url(Host::GmailApi, "/upload/gmail/v1/users/me/messages/send")
                       : client.url(Host::GmailApi, "/upload/gmail/v1/users/me/drafts");
  const std::string boundary = upload_boundary(client, message);
  std::string body = fmt::format("--{}\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{}\r\n", boundary,
                                 vexa::json::dump(message_metadata(delivery, std::move(members))));
  body += fmt::format("--{}\r\nContent-Type: message/rfc822\r\n\r\n", boundary);
  body += message;
  body += fmt::format("\r\n--{}--", boundary);
  return client.send_text("POST", google::Url(url).query("uploadType", "multipart"),
                          "multipart/related; boundary=" + boundary, std::move(body));
}

}  // namespace

vexa::Result<json> run_gmail_send(const GoogleClient& client, tools::SendGmailParams&& p) {
  const std::string subject = p.in_reply_to ? reply_subject(p.subject) : p.subject;
  std::optional<std::string_view> from;
  if (p.from_email) from = *p.from_email;
  const MailContent mail{.from = from,
                         .to = p.to,
                         .subject = subject,
                         .body = p.body,
                         .html = p.html,
                         .cc = p.cc,
                         .bcc = p.bcc,
                         .in_reply_to = p.in_reply_to,
                         .references = p.in_reply_to,
                         .attachments = p.attachments};
  auto message = build_message(mail, [&client] { return client.now(); });
  if (!message) return vexa::fail(message.error());
  auto reply = deliver(client, Delivery::Send, p.thread_id, *message);
  if (!reply) return vexa::fail(reply.error().context("Failed to send Gmail message"));
  const std::string id = google::text_member(*reply, "id").value_or("unknown");
  const std::string thread = google::text_member(*reply, "threadId").value_or("unknown");
  return json{{"messageId", id},
              {"status", "sent"},
              {"summary", fmt::format("Message sent successfully. ID: {}, Thread: {}", id, thread)},
              {"threadId", thread}};
}

vexa::Result<json> run_gmail_create_draft(const GoogleClient& client, tools::DraftGmailParams&& p) {
  std::optional<std::string> thread_id;
  if (p.thread_id && !p.thread_id->empty()) thread_id = p.thread_id;
  std::optional<std::string_view> reply_to;
  if (p.in_reply_to && !p.in_reply_to->empty()) reply_to = *p.in_reply_to;
  const std::string subject = reply_to ? reply_subject(p.subject) : p.subject;
  const MailContent mail{.to = p.to,
                         .subject = subject,
                         .body = p.body,
                         .html = p.html,
                         .cc = p.cc,
                         .bcc = p.bcc,
                         .in_reply_to = reply_to,
                         .references = reply_to};
  auto message = build_message(mail, [&client] { return client.now(); });
  if (!message) return vexa::fail(message.error());
  auto reply = deliver(client, Delivery::Draft, thread_id, *message);
  if (!reply) return vexa::fail(reply.error().context("Failed to create Gmail draft"));
  const std::string id = google::text_member(*reply, "id").value_or("unknown");
  return json{{"draftId", id}, {"status", "draft_created"}, {"summary", "Draft created successfully. Draft ID: " + id}};
}

}  // namespace suitebridge::gmail
