/*
 * Registers fake Google Chat routes: space and message listings wrapped in their JSON envelopes, a
 * 403 permission error for a space's messages, attachment metadata, and raw media bytes.
 */
#include "vexa/fake/google/chat.hpp"

namespace vexa::fake::chat {

std::string messages_path(std::string_view space) { return resource_path(space) + "/messages"; }

// Drops the first three characters of resource_path's result and puts "/v1/media" in their place.
std::string media_path(std::string_view media_name) { return "/v1/media" + resource_path(media_name).substr(3); }

void serve_spaces(FakeHttpServer& google, std::string_view spaces) {
  google.on("GET", "/v1/spaces", Reply::json(200, R"({"spaces":)" + std::string(spaces) + "}"));
}

void serve_messages(FakeHttpServer& google, std::string_view space, std::string_view messages) {
  google.on("GET", messages_path(space), Reply::json(200, R"({"messages":)" + std::string(messages) + "}"));
}

// Answers the same GET path that serve_messages uses, but with a PERMISSION_DENIED error body in
// place of a listing.
void fail_messages(FakeHttpServer& google, std::string_view space) {
  google.on("GET", messages_path(space),
            Reply::json(403, R"({"error":{"code":403,"message":"The caller does not have permission",)"
                             R"("status":"PERMISSION_DENIED"}})"));
}

void serve_attachment(FakeHttpServer& google, std::string_view attachment_name, std::string metadata) {
  google.on("GET", resource_path(attachment_name), Reply::json(200, std::move(metadata)));
}

void serve_media(FakeHttpServer& google, std::string_view media_name, std::string bytes, std::string content_type) {
  // Reply::text sends the bytes as given, with the caller's content type rather than JSON.
  google.on("GET", media_path(media_name), Reply::text(200, std::move(bytes), std::move(content_type)));
}

}  // namespace vexa::fake::chat
