// docs_export_to_pdf, docs_list_comments and docs_manage_comment: a document through Drive, which keeps
// it as the file of the same id.
#include "docs/comments.hpp"

#include <string>

#include <fmt/format.h>

#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "drive/comments.hpp"
#include "google/reply.hpp"
#include "vexa/base64.hpp"

namespace suitebridge::docs {

namespace {

using nlohmann::json;

// The most bytes of PDF taken in: as base64 (four thirds of it) inside the answer it stays well under
// the 10 MiB that MCP clients accept in one message. A longer export fails (a cut PDF is useless).
constexpr std::size_t kMaxPdfBytes = std::size_t{5} * 1024 * 1024;

// The members of each comment and reply that the listing reads.
constexpr const char* kListFields =
    "comments(id,author(displayName),content,quotedFileContent(value),resolved,replies(author(displayName),content),"
    "createdTime,modifiedTime)";
// What the actions read of Drive's answer: the new comment's or reply's id, and a state reply's action.
constexpr const char* kCreatedFields = "id";
constexpr const char* kStateFields = "id,action";

// Gives "Unknown" both when the item has no "author" object and when that author has no
// "displayName" text.
std::string author_name(const json& item) {
  const json* author = object_member(item, "author");
  return author != nullptr ? text_member(*author, "displayName").value_or("Unknown") : "Unknown";
}

// Flattens a Drive comment into a record where every member is always present ("" for missing
// texts, false for a missing "resolved", an array for "replies"); comments_summary relies on this
// to read the members without checks.
json comment_record(const json& comment) {
  json record = json::object();
  const json* quoted = object_member(comment, "quotedFileContent");
  record["anchor_text"] = quoted != nullptr ? text_member(*quoted, "value").value_or("") : "";
  record["author"] = author_name(comment);
  record["content"] = text_member(comment, "content").value_or("");
  record["id"] = text_member(comment, "id").value_or("");
  json replies = json::array();
  if (const json* listed = array_member(comment, "replies")) {
    for (const json& reply : *listed) {
      json entry = json::object();
      entry["author"] = author_name(reply);
      entry["content"] = text_member(reply, "content").value_or("");
      replies.push_back(std::move(entry));
    }
  }
  record["replies"] = std::move(replies);
  record["resolved"] = flag_member(comment, "resolved").value_or(false);
  return record;
}

// One numbered line per record, from 1, with "author: content"; e.g. a resolved record gives "1.
// <author>: <content> [resolved]", followed by an "On:" line for non-empty anchor text and an
// indented "Replies:" block when there are replies.
std::string comments_summary(const json& records) {
  std::string out = fmt::format("Comments on document ({}):", records.size());
  std::size_t n = 0;
  for (const json& record : records) {
    out += fmt::format("\n{}. {}: {}", ++n, record["author"].get_ref<const std::string&>(),
                       record["content"].get_ref<const std::string&>());
    if (record["resolved"].get<bool>()) out += " [resolved]";
    const std::string& anchor = record["anchor_text"].get_ref<const std::string&>();
    if (!anchor.empty()) out += "\n   On: \"" + anchor + "\"";
    if (!record["replies"].empty()) {
      out += "\n   Replies:";
      for (const json& reply : record["replies"]) {
        out += fmt::format("\n     - {}: {}", reply["author"].get_ref<const std::string&>(),
                           reply["content"].get_ref<const std::string&>());
      }
    }
  }
  return out;
}

// Fails, with the address error, for a document or comment id that cannot be one path segment, so that
// nothing is sent (a comment id ".." would otherwise name the document itself).
vexa::Result<void> check_comment_id(const GoogleClient& client, std::string_view document_id,
                                    std::string_view comment_id) {
  const google::Url url = drive::comment_url(client, document_id, comment_id);
  if (const vexa::Error* error = url.error()) return vexa::fail(*error);
  return {};
}

// The result shape that every action shares; create and reply add "content", and reply adds
// "reply_id".
json action_result(const char* action, const std::string& comment_id, std::string message) {
  json result = json::object();
  result["action"] = action;
  result["comment_id"] = comment_id;
  result["message"] = std::move(message);
  return result;
}

// The content check comes before the id check, so a missing content is reported even for an
// unusable document id; only the new comment's id is requested back.
vexa::Result<json> create(const GoogleClient& client, std::string_view document_id,
                          const std::optional<std::string>& content) {
  if (!content) return vexa::fail("Content is required to create a comment");
  if (auto id = check_document_id(client, document_id); !id) return vexa::fail(id.error());
  auto created = drive::create_comment(client, document_id, json{{"content", *content}}, kCreatedFields);
  if (!created) return vexa::fail(created.error().context("Failed to create comment"));
  // A reply without an id still succeeds, with "" as the comment id in the result.
  const std::string id = text_member(*created, "id").value_or("");
  json result = action_result("create", id, fmt::format("Created comment (ID: {}) on document {}", id, document_id));
  result["content"] = *content;
  return result;
}

// Both parameters are required before the ids are checked; the new reply's id goes to "reply_id",
// while "comment_id" stays the parent comment's.
vexa::Result<json> reply(const GoogleClient& client, std::string_view document_id,
                         const std::optional<std::string>& comment_id, const std::optional<std::string>& content) {
  if (!comment_id) return vexa::fail("comment_id is required for reply");
  if (!content) return vexa::fail("Content is required for reply");
  if (auto ok = check_comment_id(client, document_id, *comment_id); !ok) return vexa::fail(ok.error());
  auto created = drive::create_reply(client, document_id, *comment_id, *content, kCreatedFields);
  if (!created) return vexa::fail(created.error().context("Failed to reply to comment"));
  json result = action_result("reply", *comment_id,
                              fmt::format("Replied to comment {} on document {}", *comment_id, document_id));
  result["content"] = *content;
  result["reply_id"] = text_member(*created, "id").value_or("");
  return result;
}

// Serves both resolve and reopen: every text and the action name are chosen by whether `state` is
// Resolve, and any other state takes the reopen texts.
vexa::Result<json> set_state(const GoogleClient& client, std::string_view document_id,
                             const std::optional<std::string>& comment_id, drive::ReplyAction state) {
  const bool resolve = state == drive::ReplyAction::Resolve;
  if (!comment_id) return vexa::fail(resolve ? "comment_id is required for resolve" : "comment_id is required for reopen");
  if (auto ok = check_comment_id(client, document_id, *comment_id); !ok) return vexa::fail(ok.error());
  auto done = drive::set_comment_state(client, document_id, *comment_id, state, kStateFields);
  if (!done) return vexa::fail(done.error().context(resolve ? "Failed to resolve comment" : "Failed to reopen comment"));
  return action_result(resolve ? "resolve" : "reopen", *comment_id,
                       fmt::format("{} comment {} on document {}", resolve ? "Resolved" : "Reopened", *comment_id,
                                   document_id));
}

// Deletes through Drive after the same id check as reply and resolve; the result carries only the
// action, the id and the message.
vexa::Result<json> remove(const GoogleClient& client, std::string_view document_id,
                          const std::optional<std::string>& comment_id) {
  if (!comment_id) return vexa::fail("comment_id is required for delete");
  if (auto ok = check_comment_id(client, document_id, *comment_id); !ok) return vexa::fail(ok.error());
  auto deleted = drive::delete_comment(client, document_id, *comment_id);
  if (!deleted) return vexa::fail(deleted.error().context("Failed to delete comment"));
  return action_result("delete", *comment_id,
                       fmt::format("Deleted comment {} on document {}", *comment_id, document_id));
}

}  // namespace

vexa::Result<json> manage_comment(const GoogleClient& client, std::string_view document_id,
                                  const std::optional<std::string>& action,
                                  const std::optional<std::string>& comment_id,
                                  const std::optional<std::string>& content) {
  // An absent action means "create"; a given one must match a name exactly, so "Create" falls
  // through to the unknown-action error.
  const std::string chosen = action.value_or("create");
  if (chosen == "create") return create(client, document_id, content);
  if (chosen == "reply") return reply(client, document_id, comment_id, content);
  if (chosen == "resolve") return set_state(client, document_id, comment_id, drive::ReplyAction::Resolve);
  if (chosen == "reopen") return set_state(client, document_id, comment_id, drive::ReplyAction::Reopen);
  if (chosen == "delete") return remove(client, document_id, comment_id);
  return vexa::fail("Unknown comment action: '" + chosen + "'. Supported: create, reply, resolve, reopen, delete");
}

vexa::Result<json> run_docs_manage_comment(const GoogleClient& client, tools::DocCommentParams&& p) {
  return manage_comment(client, p.document_id, p.action, p.comment_id, p.content);
}

// One page of at most 100 comments is read; no page token is followed, so "comments_count" counts
// only that page.
vexa::Result<json> run_docs_list_comments(const GoogleClient& client, tools::DocIdParams&& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  auto listed = drive::list_comments(client, p.document_id, kListFields, {{"pageSize", "100"}});
  if (!listed) return vexa::fail(listed.error().context("Failed to list comments"));
  json records = json::array();
  if (const json* comments = array_member(*listed, "comments")) {
    for (const json& comment : *comments) records.push_back(comment_record(comment));
  }
  json result = json::object();
  result["comments_count"] = records.size();
  result["document_id"] = p.document_id;
  // The summary is built before the records are moved into "comments", since it reads them and the
  // move empties `records`.
  result["summary"] = comments_summary(records);
  result["comments"] = std::move(records);
  return result;
}

vexa::Result<json> run_docs_export_to_pdf(const GoogleClient& client, tools::DocIdParams&& p) {
  auto url = client.url(google::Host::DriveApi, "/drive/v3/files");
  // The id goes in as one path segment, and a bad id is caught by url.error() before any request
  // is sent.
  url.segment(p.document_id).path("/export").fixed_query("mimeType", "application/pdf");
  if (const vexa::Error* bad = url.error()) return vexa::fail(*bad);
  // get_bytes stops at kMaxPdfBytes (5 × 1024 × 1024 = 5,242,880 bytes), about 6.99 million base64
  // characters once encoded.
  auto pdf = client.get_bytes(url, kMaxPdfBytes);
  // A too-large export gets its own message naming the limit, rather than the general "Failed to
  // export" context over the error.
  if (!pdf && pdf.error().kind == vexa::ErrorKind::TooLarge) {
    return vexa::fail(fmt::format("Failed to export document as PDF: the PDF of document {} is larger than {} bytes "
                                  "(5 MiB), more than one answer can carry",
                                  p.document_id, kMaxPdfBytes));
  }
  if (!pdf) return vexa::fail(pdf.error().context("Failed to export document as PDF"));
  json result = json::object();
  result["content_base64"] = vexa::base64::encode(*pdf);
  result["document_id"] = p.document_id;
  result["format"] = "pdf";
  result["message"] = fmt::format("Exported document {} as PDF ({} bytes)", p.document_id, pdf->size());
  result["size_bytes"] = pdf->size();
  return result;
}

}  // namespace suitebridge::docs
