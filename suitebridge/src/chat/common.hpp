#pragma once
// What the Chat tool bodies share: the checked address of a space's messages, and how a message is
// shown in a summary line (sender, time, text preview).
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"

namespace suitebridge::chat {

// /v1/{space}/messages on the Chat API host, the space checked as "spaces/{id}": any other name
// spoils the address and nothing is sent.
[[nodiscard]] google::Url messages_url(const google::GoogleClient& client, std::string_view space);

// The sender's display name, or "Unknown".
[[nodiscard]] std::string sender_name(const nlohmann::json& message);

// The message's text cut to at most `max_bytes` bytes on a character boundary, line feeds as blanks.
[[nodiscard]] std::string text_preview(const nlohmann::json& message, std::size_t max_bytes);

}  // namespace suitebridge::chat
