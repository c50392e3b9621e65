/*
 * Builds the address of a Drive file's comments collection, then of one comment, then of that
 * comment's replies, each by extending the one before. Each call sends one GoogleClient request
 * and hands back the client's result as it is.
 */
#include "drive/comments.hpp"

#include <nlohmann/json.hpp>

namespace suitebridge::drive {

using nlohmann::json;

google::Url comments_url(const google::GoogleClient& client, std::string_view file_id) {
  auto url = client.url(google::Host::DriveApi, "/drive/v3/files");
  url.segment(file_id).path("/comments");
  return url;
}

google::Url comment_url(const google::GoogleClient& client, std::string_view file_id, std::string_view comment_id) {
  // Appends the comment id as one more segment after .../comments.
  auto url = comments_url(client, file_id);
  url.segment(comment_id);
  return url;
}

google::Url replies_url(const google::GoogleClient& client, std::string_view file_id, std::string_view comment_id) {
  auto url = comment_url(client, file_id, comment_id);
  url.path("/replies");
  return url;
}

vexa::Result<json> list_comments(const google::GoogleClient& client, std::string_view file_id,
                                 std::string_view fields, const google::QueryPairs& more) {
  // `fields` goes first, so it is always sent, and the entries of `more` follow in their given
  // order.
  google::QueryPairs params{{"fields", std::string(fields)}};
  params.insert(params.end(), more.begin(), more.end());
  return client.get_with_params(comments_url(client, file_id), params);
}

vexa::Result<json> create_comment(const google::GoogleClient& client, std::string_view file_id, const json& comment,
                                  std::string_view fields) {
  auto url = comments_url(client, file_id);
  // `fields` travels as a query parameter; the comment resource is the POST body.
  url.query("fields", fields);
  return client.post(url, comment);
}

vexa::Result<json> create_reply(const google::GoogleClient& client, std::string_view file_id,
                                std::string_view comment_id, std::string_view content, std::string_view fields) {
  auto url = replies_url(client, file_id, comment_id);
  url.query("fields", fields);
  return client.post(url, json{{"content", content}});
}

vexa::Result<json> set_comment_state(const google::GoogleClient& client, std::string_view file_id,
                                     std::string_view comment_id, ReplyAction action, std::string_view fields) {
  auto url = replies_url(client, file_id, comment_id);
  url.query("fields", fields);
  // A state change is itself a reply, so it goes to the replies address with empty content. Any
  // action other than Resolve is sent as "reopen".
  const json reply = {{"action", action == ReplyAction::Resolve ? "resolve" : "reopen"}, {"content", ""}};
  return client.post(url, reply);
}

vexa::Result<json> delete_comment(const google::GoogleClient& client, std::string_view file_id,
                                  std::string_view comment_id) {
  // Unlike the other calls, this one adds no fields query.
  return client.delete_(comment_url(client, file_id, comment_id));
}

}  // namespace suitebridge::drive
