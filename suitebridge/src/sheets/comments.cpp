// The comments of a spreadsheet, through Drive's comments of the same file.
#include <string>

#include <nlohmann/json.hpp>

#include "drive/comments.hpp"
#include "sheets/tools.hpp"
#include "vexa/text.hpp"

namespace suitebridge::sheets {

namespace {

using nlohmann::json;

// The members Drive answers with, per action: comments for list and create, replies for reply and
// resolve (a reply has an `action` but no `resolved`).
constexpr const char* kListFields = "comments(id,content,author,resolved,createdTime,modifiedTime,anchor)";
// Asks a new comment back with its id, text, author, time and anchor, so the caller gets the id
// that a later reply, resolve or delete needs.
constexpr const char* kCreateFields = "id,content,author,createdTime,anchor";
constexpr const char* kReplyFields = "id,content,author,createdTime";
constexpr const char* kResolveFields = "id,content,action";

}  // namespace

// Dispatches on the lowercased action, so "List" and "LIST" both work. The spreadsheet id serves
// directly as the Drive file id. Each branch checks its own required parameters before any
// request, so a missing one fails without a call to Drive.
vexa::Result<json> run_sheets_manage_comments(const GoogleClient& client, tools::SheetCommentsParams&& p) {
  const std::string action = vexa::text::to_lower(p.action);
  const std::string& file = p.spreadsheet_id;
  if (action == "list") return drive::list_comments(client, file, kListFields);
  if (action == "create") {
    if (!p.content) return vexa::fail("content is required for create action");
    json comment = {{"content", *p.content}};
    // The anchor is sent only when given; without it the comment is created with content alone.
    if (p.anchor) comment["anchor"] = *p.anchor;
    return drive::create_comment(client, file, comment, kCreateFields);
  }
  if (action == "reply") {
    if (!p.comment_id) return vexa::fail("comment_id is required for reply action");
    if (!p.content) return vexa::fail("content is required for reply action");
    return drive::create_reply(client, file, *p.comment_id, *p.content, kReplyFields);
  }
  if (action == "resolve") {
    if (!p.comment_id) return vexa::fail("comment_id is required for resolve action");
    return drive::resolve_comment(client, file, *p.comment_id, kResolveFields);
  }
  if (action == "delete") {
    if (!p.comment_id) return vexa::fail("comment_id is required for delete action");
    // A successful delete has no answer worth passing on, so the result is built here from the
    // requested id.
    auto deleted = drive::delete_comment(client, file, *p.comment_id);
    if (!deleted) return vexa::fail(deleted.error());
    return json{{"commentId", *p.comment_id}, {"deleted", true}};
  }
  // The message echoes the lowercased action, not the text as the caller wrote it.
  return vexa::fail("Invalid comment action '" + action + "'. Must be one of: list, create, resolve, delete, reply");
}

}  // namespace suitebridge::sheets
