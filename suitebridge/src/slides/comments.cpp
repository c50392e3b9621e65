// The comments of a presentation, through Drive's comments of the same file, each answer with a
// summary for people.
#include <string>

#include <nlohmann/json.hpp>

#include "drive/comments.hpp"
#include "google/reply.hpp"
#include "slides/tools.hpp"

namespace suitebridge::slides {

namespace {

using nlohmann::json;

// The members Drive answers with, per action: comments for list and create, replies for reply and
// resolve (a reply has an `action` but no `resolved`).
constexpr const char* kListFields = "comments(id,content,author,createdTime,resolved)";
constexpr const char* kCreateFields = "id,content,author,createdTime";
constexpr const char* kReplyFields = "id,content,author,createdTime";
constexpr const char* kResolveFields = "id,content,action";

// "Comments (<n>):" and a line per comment: "<n>. <author> -- <content>[ [resolved]]".
std::string comments_summary(const json& reply) {
  const json* comments = google::member(reply, "comments");
  const json listed = comments != nullptr && comments->is_array() ? *comments : json::array();
  std::string out = "Comments (" + std::to_string(listed.size()) + "):";
  std::size_t n = 0;
  for (const json& comment : listed) {
    const json* author = google::member(comment, "author");
    const json* resolved = google::member(comment, "resolved");
    out += "\n" + std::to_string(++n) + ". " +
           (author != nullptr ? google::text_member(*author, "displayName") : std::nullopt).value_or("Unknown") +
           " -- " + google::text_member(comment, "content").value_or("") +
           (resolved != nullptr && resolved->is_boolean() && resolved->get<bool>() ? " [resolved]" : "");
  }
  return out;
}

// Drive's answer with the summary added, or the failure as it is.
vexa::Result<json> summarised(vexa::Result<json> reply, std::string summary) {
  if (!reply) return vexa::fail(reply.error());
  return tools::with_summary(std::move(*reply), std::move(summary));
}

}  // namespace

vexa::Result<json> run_slides_manage_comments(const GoogleClient& client, tools::SlidesCommentsParams&& p) {
  const std::string& file = p.presentation_id;
  if (p.action == "list") {
    auto reply = drive::list_comments(client, file, kListFields);
    if (!reply) return vexa::fail(reply.error());
    std::string summary = comments_summary(*reply);
    return tools::with_summary(std::move(*reply), std::move(summary));
  }
  if (p.action == "create") {
    if (!p.content) return vexa::fail("content is required to create a comment");
    return summarised(drive::create_comment(client, file, json{{"content", *p.content}}, kCreateFields),
                      "Created comment on presentation '" + file + "'");
  }
  if (p.action == "reply") {
    if (!p.comment_id) return vexa::fail("comment_id is required to reply to a comment");
    if (!p.content) return vexa::fail("content is required to reply to a comment");
    return summarised(drive::create_reply(client, file, *p.comment_id, *p.content, kReplyFields),
                      "Replied to comment '" + *p.comment_id + "'");
  }
  if (p.action == "resolve") {
    if (!p.comment_id) return vexa::fail("comment_id is required to resolve a comment");
    return summarised(drive::resolve_comment(client, file, *p.comment_id, kResolveFields),
                      "Resolved comment '" + *p.comment_id + "'");
  }
  if (p.action == "delete") {
    if (!p.comment_id) return vexa::fail("comment_id is required to delete a comment");
    auto deleted = drive::delete_comment(client, file, *p.comment_id);
    if (!deleted) return vexa::fail(deleted.error());
    json result;
    result["comment_id"] = *p.comment_id;
    result["presentation_id"] = file;
    result["status"] = "deleted";
    result["summary"] = "Deleted comment '" + *p.comment_id + "'";
    return result;
  }
  return vexa::fail("Invalid action '" + p.action + "'. Must be 'list', 'create', 'reply', 'resolve', or 'delete'.");
}

}  // namespace suitebridge::slides
