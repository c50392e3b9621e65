#pragma once
// The comments of a Drive file (spreadsheets, presentations and documents alike), through Drive's
// comments and replies collections. Every tool that lists, adds, answers, resolves or deletes comments
// goes through these functions, so that each request has the same address and the same rules:
//
//   auto listed = drive::list_comments(client, file_id, "comments(id,content,author,resolved)");
//   auto added = drive::create_comment(client, file_id, {{"content", text}}, "id,content,author,createdTime");
//   auto done = drive::resolve_comment(client, file_id, comment_id, "id,content,action");
//   auto gone = drive::delete_comment(client, file_id, comment_id);
//
// - The file id and the comment id are one encoded path segment each; an empty id, "." or ".." fails
//   the call with "invalid URL path segment ..." and nothing is sent (a comment id ".." would otherwise
//   name the file itself, and a DELETE would remove it).
// - Drive answers every comments and replies method except delete only when the request names the
//   members it wants in `fields` (a request without it is refused with 400), so each of these calls takes
//   a `fields` text, the members of the resource the call answers with: a comment for the comment calls,
//   a reply for the reply calls (a reply has `id`, `action`, `content`, `author`, `createdTime`, ... but no
//   `resolved`). The text is fixed by the calling tool.
// - A comment is resolved, or reopened, by adding a reply whose `action` says so; `resolved` of a comment
//   is an output of Drive, and a request that sets it changes nothing.
// - Errors are those of the `GoogleClient` verbs, unchanged (HTTP status kept in `http_status`); a body
//   adds its own context where its tool shows one. Nothing is retried.
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "google/url.hpp"
#include "vexa/error.hpp"

namespace suitebridge::drive {

// /drive/v3/files/{file}/comments on the Drive API host.
[[nodiscard]] google::Url comments_url(const google::GoogleClient& client, std::string_view file_id);
// /drive/v3/files/{file}/comments/{comment}.
[[nodiscard]] google::Url comment_url(const google::GoogleClient& client, std::string_view file_id,
                                      std::string_view comment_id);
// /drive/v3/files/{file}/comments/{comment}/replies.
[[nodiscard]] google::Url replies_url(const google::GoogleClient& client, std::string_view file_id,
                                      std::string_view comment_id);

// GET of the file's comments: `fields` first ("comments(...)", with "nextPageToken" when the caller
// pages), then `more` (such as {"pageSize", "100"}). Gives Drive's reply unchanged.
[[nodiscard]] vexa::Result<nlohmann::json> list_comments(const google::GoogleClient& client,
                                                         std::string_view file_id, std::string_view fields,
                                                         const google::QueryPairs& more = {});

// POST of a new comment: `comment` is the comment resource to create ({"content": ...}, with "anchor"
// where the tool has one). Gives the created comment as Drive answers it.
[[nodiscard]] vexa::Result<nlohmann::json> create_comment(const google::GoogleClient& client,
                                                          std::string_view file_id, const nlohmann::json& comment,
                                                          std::string_view fields);

// POST of a reply {"content": content} to a comment. Gives the created reply.
[[nodiscard]] vexa::Result<nlohmann::json> create_reply(const google::GoogleClient& client, std::string_view file_id,
                                                        std::string_view comment_id, std::string_view content,
                                                        std::string_view fields);

// What a reply does to its comment besides answering it.
enum class ReplyAction { Resolve, Reopen };

// Resolves or reopens a comment: POST of the reply {"action": "resolve" | "reopen", "content": ""}.
// Gives the created reply (Drive's answer), whose `action` tells what was done.
[[nodiscard]] vexa::Result<nlohmann::json> set_comment_state(const google::GoogleClient& client,
                                                             std::string_view file_id, std::string_view comment_id,
                                                             ReplyAction action, std::string_view fields);
[[nodiscard]] inline vexa::Result<nlohmann::json> resolve_comment(const google::GoogleClient& client,
                                                                  std::string_view file_id,
                                                                  std::string_view comment_id,
                                                                  std::string_view fields) {
  return set_comment_state(client, file_id, comment_id, ReplyAction::Resolve, fields);
}
[[nodiscard]] inline vexa::Result<nlohmann::json> reopen_comment(const google::GoogleClient& client,
                                                                 std::string_view file_id,
                                                                 std::string_view comment_id,
                                                                 std::string_view fields) {
  return set_comment_state(client, file_id, comment_id, ReplyAction::Reopen, fields);
}

// DELETE of a comment (Drive answers with an empty body: `{}`); no `fields`.
[[nodiscard]] vexa::Result<nlohmann::json> delete_comment(const google::GoogleClient& client,
                                                          std::string_view file_id, std::string_view comment_id);

}  // namespace suitebridge::drive
