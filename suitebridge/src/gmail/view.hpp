#pragma once
// The message view: one Gmail message resource (format "full") made into the object the reading tools
// hand to the assistant: the common headers, one readable body chosen among the text parts, a short
// summary, the attachments and a link to the message in the Gmail web client. Plain functions over
// JSON values and text: no requests, no state, nothing fails.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace suitebridge::gmail {

// A text part longer than this many bytes is cut (on a character boundary) and marked.
inline constexpr std::size_t kBodyCap = 20000;
inline constexpr std::string_view kTruncationMarker = "\n\n[Content truncated...]";
// The summary shows at most this many bytes of the body.
inline constexpr std::size_t kPreviewBytes = 2000;
inline constexpr std::string_view kPreviewSuffix = "...\n[Body truncated in summary -- full body in 'body' field]";
inline constexpr std::string_view kNoReadableContent = "[No readable content found]";

// The view of one message; `gmail_web` is the Gmail web client's address (scheme and host) that the
// link `gmail_url` starts with.
[[nodiscard]] nlohmann::json format_message(const nlohmann::json& message, std::string_view gmail_web);

// The value of the first header called `name` (ASCII case ignored) in a `headers` array; empty when
// there is none or `headers` is no array.
[[nodiscard]] std::string header_value(const nlohmann::json& headers, std::string_view name);

// The content of a part's body data (base64url, with or without the "=" padding of its last group),
// or empty when it is not base64url or its bytes are not UTF-8.
[[nodiscard]] std::string decode_body_data(std::string_view data);

// HTML mail text as one line of plain text: script and style blocks dropped, tags stripped, the
// common entities decoded, white space collapsed.
[[nodiscard]] std::string html_to_text(std::string_view html);

// Appends the attachments of `part` and of every part below it (depth first, a part before the parts
// inside it) to `list`: objects with attachmentId, filename, mimeType and size.
void collect_attachments(const nlohmann::json& part, nlohmann::json& list);

// The text itself up to kBodyCap bytes; a longer one cut to at most kBodyCap bytes, then the marker.
[[nodiscard]] std::string truncate_body(std::string_view text);

}  // namespace suitebridge::gmail
