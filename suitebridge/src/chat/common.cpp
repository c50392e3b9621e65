/*
 * Builds a space's messages address and reads a message's sender and text for summary lines; each
 * reader falls back to a default ("Unknown", empty text), so a message with missing members never
 * fails a listing.
 */
#include "chat/common.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::chat {

using nlohmann::json;

google::Url messages_url(const google::GoogleClient& client, std::string_view space) {
  auto url = client.url(google::Host::ChatApi, "/v1");
  url.resource(space, "spaces/*").path("/messages");
  return url;
}

std::string sender_name(const json& message) {
  const json* sender = google::member(message, "sender");
  return (sender != nullptr ? google::text_member(*sender, "displayName") : std::nullopt).value_or("Unknown");
}

std::string text_preview(const json& message, std::size_t max_bytes) {
  const std::string text = google::text_member(message, "text").value_or("");
  // The cut is made first, and a line feed is one byte, so replacing it leaves the length
  // unchanged.
  std::string preview(vexa::utf8_prefix(text, max_bytes));
  std::replace(preview.begin(), preview.end(), '\n', ' ');
  return preview;
}

}  // namespace suitebridge::chat
