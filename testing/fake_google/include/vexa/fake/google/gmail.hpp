#pragma once
// Gmail for the fake Google: message resources as the API gives them in format "full", replies per id
// (a 404 for one id of a batch), and the sent side read back: the `raw` of a recorded send or draft
// decoded into header lines and MIME parts.
//
//   using namespace vexa::fake::gmail;
//   json payload = multipart("multipart/alternative", {text_part("text/plain", "Hi"), text_part("text/html", "<b>Hi</b>")});
//   serve_message(google, "m1", message("m1", "t1", {{"Subject", "Hello"}, {"From", "ann@example.com"}}, payload));
//   fail_message(google, "m2");                                           // 404 Requested entity was not found.
//   ... call gmail_send ...
//   SentMessage sent = sent_message(google.requests_to("POST", kSendPath).at(0));
//   EXPECT_EQ(sent.header("Subject"), "Re: Plan");
//   EXPECT_EQ(sent.parts.at(1).header("Content-Type"), "application/pdf; name=\"a.pdf\"");
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::gmail {

inline constexpr const char* kSendPath = "/gmail/v1/users/me/messages/send";
inline constexpr const char* kDraftsPath = "/gmail/v1/users/me/drafts";
inline constexpr const char* kUploadSendPath = "/upload/gmail/v1/users/me/messages/send";
inline constexpr const char* kUploadDraftsPath = "/upload/gmail/v1/users/me/drafts";
inline constexpr const char* kNotFound = R"({"error":{"code":404,"message":"Requested entity was not found."}})";

// ---- message resources ----

// Body data as Gmail writes it: base64url, with the "=" padding of the last group or without.
[[nodiscard]] std::string body_data(std::string_view content, bool padded = false);

// A leaf part: {"mimeType", "body": {"data", "size"}} (no data member for empty content).
[[nodiscard]] nlohmann::json text_part(std::string_view mime_type, std::string_view content, bool padded = false);
// A container part: {"mimeType", "body": {"size": 0}, "parts"}.
[[nodiscard]] nlohmann::json multipart(std::string_view mime_type, std::vector<nlohmann::json> parts);
// An attachment part: {"filename", "mimeType", "body": {"attachmentId", "size"}}.
[[nodiscard]] nlohmann::json attachment_part(std::string_view filename, std::string_view mime_type,
                                             std::string_view attachment_id, long long size);
// A message: {"id", "threadId", "snippet", "labelIds": ["INBOX"], "payload"} with the headers put on
// the payload, in order.
[[nodiscard]] nlohmann::json message(std::string_view id, std::string_view thread_id,
                                     const std::vector<std::pair<std::string, std::string>>& headers,
                                     nlohmann::json payload, std::string_view snippet = "");

// The paths of one message and one thread, the id one percent-encoded segment.
[[nodiscard]] std::string message_path(std::string_view id);
[[nodiscard]] std::string thread_path(std::string_view id);

// Answers every GET of the message's (thread's) path with the resource, whatever the format asked for.
void serve_message(FakeHttpServer& google, std::string_view id, const nlohmann::json& resource);
void serve_thread(FakeHttpServer& google, std::string_view id, const nlohmann::json& resource);
// Answers them with Gmail's 404 instead.
void fail_message(FakeHttpServer& google, std::string_view id);
void fail_thread(FakeHttpServer& google, std::string_view id);

// ---- what was sent ----

// One MIME entity: header lines as written (a folded line stays apart from the line it continues) and
// its body; the parts of a multipart body, split at its boundary.
struct MimeEntity {
  std::vector<std::string> header_lines;
  std::string body;
  std::vector<MimeEntity> parts;

  // The value of the first header of that name (ASCII case ignored), folded lines joined; empty when none.
  [[nodiscard]] std::string header(std::string_view name) const;
  [[nodiscard]] bool has_header(std::string_view name) const;
};

struct SentMessage : MimeEntity {
  std::string text;  // the whole message text
  nlohmann::json request;  // the JSON request body (or the upload's metadata part)
};

// Parses a message text: headers up to the first empty line, then the body, split into parts when the
// Content-Type names a boundary.
[[nodiscard]] MimeEntity parse_mime(std::string_view text);

// The message of a recorded send or draft request: `raw` (or `message.raw`) decoded from base64url, or
// for a multipart upload the message/rfc822 part. Nothing when the request holds no message.
[[nodiscard]] std::optional<SentMessage> sent_message(const RecordedRequest& request);

// The bytes of a base64 part body (line breaks ignored).
[[nodiscard]] std::string decoded_part(const MimeEntity& part);

// The text of RFC 2047 encoded words ("=?UTF-8?B?...?=", separated by folding white space) decoded;
// any other text comes back unchanged.
[[nodiscard]] std::string decode_words(std::string_view value);

}  // namespace vexa::fake::gmail
