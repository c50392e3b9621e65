#pragma once
// Drive items for the fake Google: metadata answered by path, whatever fields a request asks for.
//
//   vexa::fake::drive::serve_item(google, "f1", R"({"id":"f1","name":"Plan","mimeType":"text/plain"})");
//   vexa::fake::drive::serve_shortcut(google, "s1", "f1");   // s1 is a shortcut to f1
//   vexa::fake::drive::serve_folder(google, "d1");           // a folder
//   vexa::fake::drive::serve_file(google, "f2", metadata, bytes);       // metadata, and bytes for ?alt=media
//   vexa::fake::drive::serve_export(google, "doc1", "exported text");   // /export of a Google-native file
//   vexa::fake::drive::serve_permissions(google, "f1", R"([{"id":"p1","type":"anyone","role":"reader"}])");
//   google.on("GET", "/drive/v3/files/f9", vexa::fake::drive::error_reply(404, "File not found: f9."));
//
// Each Google service keeps its reusable replies in a header of its own beside this one
// (vexa/fake/google/<service>.hpp, src/<service>.cpp), so that work on one service never edits another's.
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::drive {

inline constexpr const char* kFolderType = "application/vnd.google-apps.folder";

// The path of one item's metadata: "/drive/v3/files/" + the id as one percent-encoded segment.
[[nodiscard]] std::string file_path(std::string_view id);
// The permissions collection of an item, and one permission in it.
[[nodiscard]] std::string permissions_path(std::string_view id);
[[nodiscard]] std::string permission_path(std::string_view id, std::string_view permission_id);

// Answers every GET of the item's metadata path with `metadata` (JSON text), status 200.
void serve_item(FakeHttpServer& google, std::string_view id, std::string metadata);

// Serves `id` as a Drive shortcut whose target is `target`.
void serve_shortcut(FakeHttpServer& google, std::string_view id, std::string_view target);

// Serves `id` as a folder (metadata {"id":id,"mimeType":folder type}).
void serve_folder(FakeHttpServer& google, std::string_view id);

// Serves `id` with `metadata`, and its media download (the metadata path with "alt=media" in the
// query) with `content` as raw bytes of `content_type`.
void serve_file(FakeHttpServer& google, std::string_view id, std::string metadata, std::string content,
                std::string content_type = "application/octet-stream");

// Answers GET of the item's export path (/drive/v3/files/{id}/export) with `body`.
void serve_export(FakeHttpServer& google, std::string_view id, std::string body,
                  std::string content_type = "text/plain");

// Answers GET of the item's permissions collection with {"permissions": <permissions>}.
void serve_permissions(FakeHttpServer& google, std::string_view id, std::string_view permissions);

// A refusal as Google writes it: {"error":{"code":status,"message":message,"errors":[...]}}.
[[nodiscard]] Reply error_reply(int status, std::string_view message);

}  // namespace vexa::fake::drive
