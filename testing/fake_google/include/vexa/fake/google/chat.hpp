#pragma once
// Google Chat spaces, messages and attachments for the fake Google.
//
//   vexa::fake::chat::serve_spaces(google, R"([{"name":"spaces/A","displayName":"Team"}])");
//   vexa::fake::chat::serve_messages(google, "spaces/A", R"([{"name":"spaces/A/messages/m1","text":"hi"}])");
//   vexa::fake::chat::fail_messages(google, "spaces/B");                  // the space answers 403
//   vexa::fake::chat::serve_attachment(google, "spaces/A/messages/m1/attachments/a1", metadata);
//   vexa::fake::chat::serve_media(google, "media-1", bytes);              // GET /v1/media/media-1?alt=media
#include <string>
#include <string_view>

#include "vexa/fake/google/paths.hpp"
#include "vexa/fake/http_server.hpp"

namespace vexa::fake::chat {

// "/v1/" + the resource name, each "/"-separated part percent-encoded.
using vexa::fake::resource_path;
// "/v1/{space}/messages".
[[nodiscard]] std::string messages_path(std::string_view space);
// "/v1/media/{media name}".
[[nodiscard]] std::string media_path(std::string_view media_name);

// Answers every GET /v1/spaces with {"spaces": <spaces>}.
void serve_spaces(FakeHttpServer& google, std::string_view spaces);

// Answers every GET of the space's messages with {"messages": <messages>}.
void serve_messages(FakeHttpServer& google, std::string_view space, std::string_view messages);

// Answers every GET of the space's messages with Chat's 403 (the caller is no member).
void fail_messages(FakeHttpServer& google, std::string_view space);

// Answers GET of the attachment's resource name with `metadata` (JSON text).
void serve_attachment(FakeHttpServer& google, std::string_view attachment_name, std::string metadata);

// Answers GET of the media download of `media_name` with `bytes` as raw bytes of `content_type`.
void serve_media(FakeHttpServer& google, std::string_view media_name, std::string bytes,
                 std::string content_type = "application/octet-stream");

}  // namespace vexa::fake::chat
