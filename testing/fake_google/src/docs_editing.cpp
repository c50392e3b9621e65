/*
 * Fakes the Docs document GET and batchUpdate routes and shapes their errors the way Docs does.
 * batchUpdate checks every request with refusal first and fails the whole call on the first
 * refused one, so a mixed batch produces no replies. Otherwise reply_to builds one reply per
 * request and numbers new tabs, headers and footers from a counter shared by all calls to that
 * route. serve_document hands out its versions in order, repeating the last, and answers any
 * request that carries fields with the fixed length reply.
 */
#include "vexa/fake/google/docs_editing.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "vexa/http.hpp"

namespace vexa::fake::docs_editing {

namespace {

using nlohmann::json;

// Statuses other than 400, 403 and 404 all read INTERNAL.
std::string_view status_word(int status) {
  switch (status) {
    case 400: return "INVALID_ARGUMENT";
    case 403: return "PERMISSION_DENIED";
    case 404: return "NOT_FOUND";
    default: return "INTERNAL";
  }
}

// Returns null for a non-object `value` or an absent member, so nested members can be probed one
// step at a time without a type check at each level.
const json* find(const json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

// Why Docs would refuse the request at `i`, or nothing.
std::optional<std::string> refusal(const json& request, std::size_t i) {
  // Prefix for messages; for example, i = 2 gives requests[2].
  const std::string at = "requests[" + std::to_string(i) + "]";
  for (const char* kind : {"createHeader", "createFooter"}) {
    if (const json* body = find(request, kind)) {
      const json* type = find(*body, "type");
      // A missing type, a non-string type and any text other than DEFAULT all refuse.
      if (type == nullptr || *type != "DEFAULT") {
        return "Invalid " + at + "." + kind + ": only DEFAULT headers and footers can be created.";
      }
    }
  }
  if (const json* tab = find(request, "addDocumentTab")) {
    // Any parentTabId is refused, whatever its value, and the message names the member path in
    // snake_case.
    if (find(*tab, "parentTabId") != nullptr) {
      return "Invalid JSON payload received. Unknown name \"parentTabId\" at '" + at + ".add_document_tab': Cannot find field.";
    }
  }
  if (const json* update = find(request, "updateDocumentStyle")) {
    const json* style = find(*update, "documentStyle");
    const json* background = style != nullptr ? find(*style, "background") : nullptr;
    const json* colour = background != nullptr ? find(*background, "color") : nullptr;
    // Only an rgbColor directly under documentStyle.background.color refuses; other members of the
    // colour pass.
    if (colour != nullptr && find(*colour, "rgbColor") != nullptr) {
      return "Invalid JSON payload received. Unknown name \"rgbColor\" at '" + at +
             ".update_document_style.document_style.background.color': Cannot find field.";
    }
  }
  return std::nullopt;
}

// The counter is pre-incremented, so the first id minted on a route is 1. Tabs, headers and
// footers share one sequence; for example, addDocumentTab then createHeader gives t.1 and h.2. A
// request takes the first kind matched, and any other kind gets an empty object, so replies stay
// one to one with requests.
json reply_to(const json& request, std::atomic<int>& counter) {
  if (const json* tab = find(request, "addDocumentTab")) {
    json properties = json::object();
    // Given properties are echoed back, but tabId is always overwritten with the minted id; a
    // non-object tabProperties is dropped.
    if (const json* given = find(*tab, "tabProperties"); given != nullptr && given->is_object()) properties = *given;
    properties["tabId"] = "t." + std::to_string(++counter);
    return json{{"addDocumentTab", {{"tabProperties", properties}}}};
  }
  if (find(request, "createHeader") != nullptr) return json{{"createHeader", {{"headerId", "h." + std::to_string(++counter)}}}};
  if (find(request, "createFooter") != nullptr) return json{{"createFooter", {{"footerId", "f." + std::to_string(++counter)}}}};
  // Reports one occurrence whatever text was asked for.
  if (find(request, "replaceAllText") != nullptr) return json{{"replaceAllText", {{"occurrencesChanged", 1}}}};
  return json::object();
}

}  // namespace

std::string document_path(std::string_view id) {
  return "/v1/documents/" + vexa::http::encode_path_segment(id).value();
}

std::string batch_update_path(std::string_view id) { return document_path(id) + ":batchUpdate"; }

void serve_batch_update(FakeHttpServer& google, std::string_view id) {
  // The counter outlives each call, so ids keep rising across batches on this route, and being
  // atomic, two concurrent calls cannot mint the same id.
  auto counter = std::make_shared<std::atomic<int>>(0);
  const std::string document_id(id);
  google.on("POST", batch_update_path(id), [counter, document_id](const RecordedRequest& r) {
    const json body = json::parse(r.body, nullptr, false);
    const json* requests = find(body, "requests");
    if (requests == nullptr || !requests->is_array()) return docs_error(400, "Invalid JSON payload: no requests.");
    // Every request is vetted before any reply is built, so a refusal mints no ids, even for the
    // requests before it.
    for (std::size_t i = 0; i < requests->size(); ++i) {
      if (auto why = refusal((*requests)[i], i)) return docs_error(400, *why);
    }
    json replies = json::array();
    for (const json& request : *requests) replies.push_back(reply_to(request, *counter));
    return Reply::json(200, json{{"documentId", document_id}, {"replies", replies}}.dump());
  });
}

void serve_document(FakeHttpServer& google, std::string_view id, std::vector<std::string> versions, Reply length) {
  struct State {
    std::mutex mutex;
    std::vector<std::string> versions;
    std::size_t next = 0;
  };
  auto state = std::make_shared<State>();
  state->versions = std::move(versions);
  google.on("GET", document_path(id), [state, length = std::move(length)](const RecordedRequest& r) {
    for (const auto& [name, value] : r.query_pairs()) {
      // Any fields parameter, whatever its value, gets the fixed `length` reply and does not
      // advance the versions.
      if (name == "fields") return length;
    }
    std::lock_guard lock(state->mutex);
    if (state->versions.empty()) return docs_error(404, "Requested entity was not found.");
    // With versions A and B, plain GETs return A, B, B, and so on. next keeps rising and min
    // clamps it to the last version.
    const std::size_t i = std::min(state->next, state->versions.size() - 1);
    ++state->next;
    return Reply::json(200, state->versions[i]);
  });
}

Reply length_reply(std::int64_t end_index) {
  // For example, end_index 42 gives content [{"endIndex":1},{"endIndex":42}].
  return Reply::json(200, json{{"body", {{"content", json::array({{{"endIndex", 1}}, {{"endIndex", end_index}}})}}}}.dump());
}

Reply docs_error(int status, std::string_view message) {
  return Reply::json(status,
                     json{{"error", {{"code", status}, {"message", message}, {"status", status_word(status)}}}}.dump());
}

}  // namespace vexa::fake::docs_editing
