/*
 * Emulates Drive v3 comments for one file, with mutable state. serve_comments seeds a shared Store
 * from JSON and registers list and create routes. serve_comment registers get, patch, delete and
 * reply routes for each comment id. Every handler takes the Store's mutex before reading or
 * changing comments, and create registers routes for the comment it adds. Each route except delete
 * refuses requests that lack a `fields` query parameter, and answers are trimmed to the members
 * that parameter selects.
 */
#include "vexa/fake/google/comments.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "vexa/fake/google/errors.hpp"
#include "vexa/http.hpp"

namespace vexa::fake::comments {

namespace {

using nlohmann::json;

// One fixed timestamp is used as both createdTime and modifiedTime for every created comment and
// reply, so answers don't vary between runs.
constexpr const char* kCreatedTime = "2024-05-01T10:00:00.000Z";

// The comments of one file and the counters of new ids; shared by the routes of the file.
struct Store {
  // Guards comments and both counters.
  std::mutex mutex;
  std::string file_id;
  json comments = json::array();
  // The counters number ids across the whole file, not per comment: comments become "new-1",
  // "new-2" and so on, and replies "reply-1" and so on.
  int created = 0;
  int replies = 0;

  // The comment with this id, or null (under the lock).
  json* find(std::string_view id) {
    for (json& comment : comments) {
      // Entries that aren't objects or lack an id are skipped rather than rejected.
      if (comment.is_object() && comment.contains("id") && comment["id"] == id) return &comment;
    }
    return nullptr;
  }
};

// The author stamped on every created comment and reply, marked as the caller.
json author() { return {{"displayName", "Fake User"}, {"me", true}}; }

struct Field {
  std::string name;
  std::string inner;  // the selection inside "name(...)", empty when none
};

// "a,b(c,d),e" split at its top-level commas.
std::vector<Field> split_fields(std::string_view spec) {
  std::vector<Field> fields;
  Field current;
  int depth = 0;
  // For "a,b(c,d),e" the result is {a,""}, {b,"c,d"}, {e,""}. For "b(c(d))" the inner brackets are
  // kept, so inner is "c(d)" for the recursive call.
  for (const char c : spec) {
    if (depth == 0 && c == ',') {
      fields.push_back(std::move(current));
      current = {};
      continue;
    }
    // Only the outermost parentheses are dropped: the post-increment tests the depth before it
    // rises, and the pre-decrement tests it after it falls.
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) continue;
    (depth == 0 ? current.name : current.inner) += c;
  }
  // The last field is always pushed, so an empty spec yields one Field with an empty name.
  fields.push_back(std::move(current));
  return fields;
}

// `value` cut down to the members `spec` names.
json selected(const json& value, std::string_view spec) {
  // A scalar or array is returned whole; for an array with a sub-selection, the caller cuts each
  // element separately.
  if (!value.is_object()) return value;
  json out = json::object();
  for (const Field& field : split_fields(spec)) {
    // A "*" anywhere returns the whole value and discards the members already picked.
    if (field.name == "*") return value;
    const auto it = value.find(field.name);
    if (it == value.end()) continue;
    if (field.inner.empty()) {
      out[field.name] = *it;
    } else if (it->is_array()) {
      json& list = out[field.name] = json::array();
      for (const json& element : *it) list.push_back(selected(element, field.inner));
    } else {
      out[field.name] = selected(*it, field.inner);
    }
  }
  return out;
}

// The request's `fields`, empty when none.
std::string fields_of(const RecordedRequest& request) {
  std::string spec;
  for (const auto& [name, value] : request.query_pairs()) {
    // Later `fields` parameters overwrite earlier ones, so the last one wins.
    if (name == "fields") spec = value;
  }
  return spec;
}

// Drive's refusal of a request without `fields`. (A name the answered resource lacks is refused by
// the contract checks, which know every resource's members.)
std::optional<Reply> refused_fields(const RecordedRequest& request) {
  if (fields_of(request).empty()) return google_error(400, "The 'fields' parameter is required for this method.");
  return std::nullopt;
}

// `resource` as Drive answers it: the members the request's `fields` select.
Reply answer(const RecordedRequest& request, const json& resource) {
  return Reply::json(200, selected(resource, fields_of(request)).dump());
}

Reply comment_not_found(const std::string& comment_id) {
  return google_error(404, "Comment not found: " + comment_id + ".");
}

// Declared ahead because create registers routes for each comment it adds.
void serve_comment(FakeHttpServer& google, const std::shared_ptr<Store>& store, const std::string& comment_id);

Reply list(const std::shared_ptr<Store>& store, const RecordedRequest& request) {
  // The fields check comes before the lock, so a refused request never touches the store.
  if (auto refused = refused_fields(request)) return *refused;
  std::lock_guard lock(store->mutex);
  return answer(request, json{{"comments", store->comments}});
}

Reply create(FakeHttpServer& google, const std::shared_ptr<Store>& store, const RecordedRequest& request) {
  if (auto refused = refused_fields(request)) return *refused;
  // Bad JSON parses to a discarded value, which fails is_object and gets the content error.
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("content") || !body["content"].is_string()) {
    return google_error(400, "Required parameter: content");
  }
  json comment;
  {
    std::lock_guard lock(store->mutex);
    comment = {{"id", "new-" + std::to_string(++store->created)},
               {"kind", "drive#comment"},
               {"content", body["content"]},
               {"author", author()},
               {"createdTime", kCreatedTime},
               {"modifiedTime", kCreatedTime},
               {"resolved", false},
               {"replies", json::array()}};
    // The anchor is copied as given, without checks.
    if (body.contains("anchor")) comment["anchor"] = body["anchor"];
    store->comments.push_back(comment);
  }
  // The routes are registered after the lock is released, so later requests can fetch, patch,
  // delete or reply to the new comment.
  serve_comment(google, store, comment["id"]);
  return answer(request, comment);
}

Reply reply_to(const std::shared_ptr<Store>& store, const std::string& comment_id, const RecordedRequest& request) {
  if (auto refused = refused_fields(request)) return *refused;
  const json body = json::parse(request.body, nullptr, false);
  std::string action;
  if (body.is_object() && body.contains("action") && body["action"].is_string()) action = body["action"];
  // A reply needs content unless it carries an action; an action-only body such as
  // {"action":"resolve"} is accepted and gets empty content.
  if (!body.is_object() || (action.empty() && !body.contains("content"))) {
    return google_error(400, "Required parameter: content");
  }
  if (!action.empty() && action != "resolve" && action != "reopen") {
    return google_error(400, "Invalid value for: action");
  }
  std::lock_guard lock(store->mutex);
  json* comment = store->find(comment_id);
  // The reply counter advances only after the comment is found, so a 404 uses up no id.
  if (comment == nullptr) return comment_not_found(comment_id);
  json reply = {{"id", "reply-" + std::to_string(++store->replies)},
                {"kind", "drive#reply"},
                {"content", body.contains("content") ? body["content"] : json("")},
                {"author", author()},
                {"createdTime", kCreatedTime},
                {"modifiedTime", kCreatedTime}};
  // "resolve" sets resolved to true and "reopen" sets it to false.
  if (!action.empty()) {
    reply["action"] = action;
    (*comment)["resolved"] = action == "resolve";
  }
  // A seeded comment without a replies array gets one before the push.
  if (!comment->contains("replies") || !(*comment)["replies"].is_array()) (*comment)["replies"] = json::array();
  (*comment)["replies"].push_back(reply);
  return answer(request, reply);
}

// Drive changes a comment's content only; `resolved` is an output.
Reply update(const std::shared_ptr<Store>& store, const std::string& comment_id, const RecordedRequest& request) {
  if (auto refused = refused_fields(request)) return *refused;
  const json body = json::parse(request.body, nullptr, false);
  std::lock_guard lock(store->mutex);
  json* comment = store->find(comment_id);
  if (comment == nullptr) return comment_not_found(comment_id);
  // Other members of the body are ignored; a body without content leaves the comment unchanged but
  // still answers 200.
  if (body.is_object() && body.contains("content")) (*comment)["content"] = body["content"];
  return answer(request, *comment);
}

// Unlike the other handlers, delete needs no `fields` and answers 204 with an empty body.
Reply remove(const std::shared_ptr<Store>& store, const std::string& comment_id) {
  std::lock_guard lock(store->mutex);
  json& comments = store->comments;
  for (auto it = comments.begin(); it != comments.end(); ++it) {
    if (it->is_object() && it->contains("id") && (*it)["id"] == comment_id) {
      // Only the first matching entry is erased. Its routes stay registered, so later requests for
      // it get a 404.
      comments.erase(it);
      return Reply::empty(204);
    }
  }
  return comment_not_found(comment_id);
}

void serve_comment(FakeHttpServer& google, const std::shared_ptr<Store>& store, const std::string& comment_id) {
  const std::string path = comment_path(store->file_id, comment_id);
  // Each handler holds a copy of the shared_ptr, which keeps the Store alive for as long as the
  // server keeps the handler.
  google.on("POST", path + "/replies",
            [store, comment_id](const RecordedRequest& r) { return reply_to(store, comment_id, r); });
  google.on("PATCH", path, [store, comment_id](const RecordedRequest& r) { return update(store, comment_id, r); });
  google.on("DELETE", path, [store, comment_id](const RecordedRequest&) { return remove(store, comment_id); });
  google.on("GET", path, [store, comment_id](const RecordedRequest& r) {
    if (auto refused = refused_fields(r)) return *refused;
    std::lock_guard lock(store->mutex);
    const json* comment = store->find(comment_id);
    return comment != nullptr ? answer(r, *comment) : comment_not_found(comment_id);
  });
}

}  // namespace

std::string comments_path(std::string_view file_id) {
  return "/drive/v3/files/" + vexa::http::encode_path_segment(file_id).value() + "/comments";
}

std::string comment_path(std::string_view file_id, std::string_view comment_id) {
  return comments_path(file_id) + "/" + vexa::http::encode_path_segment(comment_id).value();
}

void serve_comments(FakeHttpServer& google, std::string_view file_id, std::string comments) {
  auto store = std::make_shared<Store>();
  store->file_id = file_id;
  // Invalid seed text throws here, before any route is registered.
  store->comments = json::parse(comments);
  // Entries without a string id get no routes of their own but still appear in listings.
  std::vector<std::string> ids;
  for (const json& comment : store->comments) {
    if (comment.is_object() && comment.contains("id") && comment["id"].is_string()) ids.push_back(comment["id"]);
  }
  const std::string path = comments_path(file_id);
  google.on("GET", path, [store](const RecordedRequest& r) { return list(store, r); });
  // The server is captured by reference so that create can register routes on the same server.
  google.on("POST", path, [&google, store](const RecordedRequest& r) { return create(google, store, r); });
  for (const std::string& id : ids) serve_comment(google, store, id);
}

}  // namespace vexa::fake::comments
