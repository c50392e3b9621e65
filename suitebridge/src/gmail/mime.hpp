#pragma once
// The Internet message that gmail_send and gmail_create_draft hand to Gmail: header lines and a MIME
// body in one of three shapes (plain text; HTML with its plain alternative; either of those followed
// by attachments), lines ended by CR LF.
//
//   MailContent mail{.to = "ann@example.com", .subject = "Hi", .body = "Hello"};
//   auto raw = gmail::build_mime(mail, [&] { return client.now(); });   // base64url, no padding
//
// Caller texts cannot add header lines: control characters (CR and LF among them) are removed from every
// header value, a Subject or display name outside plain ASCII is written as RFC 2047 encoded words, and
// attachment names are quoted (or RFC 2231 encoded). Attachment data is decoded and written again as
// base64 in lines of 76, so it can neither break the message's structure nor arrive corrupt.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vexa/error.hpp"

namespace suitebridge::gmail {

// The clock that boundaries are read from.
using TimeSource = std::function<std::chrono::system_clock::time_point()>;

// Gmail takes at most 25 MB of attachments per message; more is refused before anything is built.
inline constexpr std::size_t kMaxAttachmentBytes = std::size_t{25} * 1024 * 1024;
// An encoded word carries at most this many bytes of text (a multiple of three, so only the last word
// of a text is padded): the word is then 64 characters, and a folded line stays within 76.
inline constexpr std::size_t kEncodedWordBytes = 39;

struct MailContent {
  // The sender: "me" (the account's own address) when absent, empty or "me"; else one of the account's
  // send-as addresses, which Gmail checks.
  std::optional<std::string_view> from{};
  std::string_view to{};
  std::string_view subject{};
  std::string_view body{};  // HTML when `html`, else plain text
  bool html = false;
  std::span<const std::string> cc{};
  std::span<const std::string> bcc{};
  std::optional<std::string_view> in_reply_to{};
  std::optional<std::string_view> references{};
  // Each read as an object with the string members filename, mime_type and data (base64 or
  // base64url); missing members take "attachment", "application/octet-stream" and no data.
  std::span<const nlohmann::json> attachments{};
};

// The text with every control character removed (CR, LF, tab, the other C0 controls and DEL), so that
// it stays on its header line; nothing is put in their place.
[[nodiscard]] std::string strip_line_breaks(std::string_view text);

// The subject of a reply: unchanged when it begins with "re:" in any letter case, else "Re: " + subject.
[[nodiscard]] std::string reply_subject(std::string_view subject);

// The text as RFC 2047 encoded words ("=?UTF-8?B?...?="), each of at most kEncodedWordBytes bytes of
// the text, cut on character boundaries.
[[nodiscard]] std::vector<std::string> encoded_words(std::string_view text);

// The whole message text. Fails, naming the attachment, on a mime_type that is not type/subtype, on data
// that is not base64 or base64url, and when the attachments hold more than kMaxAttachmentBytes; fails on
// a sender holding a control character (stripping it would send from another address).
[[nodiscard]] vexa::Result<std::string> build_message(const MailContent& mail, const TimeSource& now);

// The message text of `build_message` as Gmail's `raw` value: base64url without padding or line breaks.
[[nodiscard]] vexa::Result<std::string> build_mime(const MailContent& mail, const TimeSource& now);

}  // namespace suitebridge::gmail
