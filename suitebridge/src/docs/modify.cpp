// docs_modify_text and docs_find_and_replace: text edits sent as one batch update each.
#include "docs/modify.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "google/reply.hpp"

namespace suitebridge::docs {

namespace {

using nlohmann::json;

// One insertText request at a fixed index, carrying the text exactly as given.
json insert_at(std::int64_t index, const std::string& text) {
  json insert = json::object();
  insert["location"] = json{{"index", index}};
  insert["text"] = text;
  return json{{"insertText", std::move(insert)}};
}

// One deleteContentRange over startIndex to endIndex. Callers build it only when start < end.
json delete_range(std::int64_t start, std::int64_t end) {
  json range = json::object();
  range["startIndex"] = start;
  range["endIndex"] = end;
  return json{{"deleteContentRange", json{{"range", std::move(range)}}}};
}

// The answer when no operation produced a request. Nothing is sent, and the document id is not
// checked.
json no_operations() { return json{{"message", "No operations to execute"}}; }

}  // namespace

// Builds every request first, then checks the id and sends a single batch, so an unknown action
// fails with the document untouched. Requests keep the order of `operations`, and their indices
// are sent as given, not shifted for earlier operations in the same batch.
vexa::Result<json> modify_text(const GoogleClient& client, std::string_view document_id,
                               const std::vector<json>& operations) {
  json requests = json::array();
  std::vector<std::string> lines;
  for (const json& operation : operations) {
    // Missing fields take defaults: action "insert", empty text, and start and end both 0. A
    // replace or delete without indices therefore has start == end and is skipped.
    const std::string action = text_member(operation, "action").value_or("insert");
    const std::string text = text_member(operation, "text").value_or("");
    const std::int64_t start = integer_member(operation, "start_index").value_or(0);
    const std::int64_t end = integer_member(operation, "end_index").value_or(0);
    // A replace is a delete followed by an insert at the old start. For example, {start_index 5,
    // end_index 9, text "abc"} removes the range 5 to 9 and puts "abc" at 5.
    if (action == "replace") {
      // Empty or reversed ranges are dropped silently, with no summary line.
      if (start >= end) continue;
      requests.push_back(delete_range(start, end));
      requests.push_back(insert_at(start, text));
      lines.push_back(fmt::format("Replaced text from index {} to {}", start, end));
    } else if (action == "insert") {
      // end_of_segment takes precedence over any index. Without segment_id, the
      // endOfSegmentLocation object stays empty.
      if (flag_member(operation, "end_of_segment").value_or(false)) {
        json location = json::object();
        if (auto segment = text_member(operation, "segment_id")) location["segmentId"] = *segment;
        json insert = json::object();
        insert["endOfSegmentLocation"] = std::move(location);
        insert["text"] = text;
        requests.push_back(json{{"insertText", std::move(insert)}});
        lines.emplace_back("Inserted text at end of segment");
      } else {
        // A plain insert without an index goes to index 1.
        const std::int64_t index = integer_member(operation, "index").value_or(1);
        requests.push_back(insert_at(index, text));
        lines.push_back(fmt::format("Inserted text at index {}", index));
      }
    } else if (action == "delete") {
      if (start >= end) continue;
      requests.push_back(delete_range(start, end));
      lines.push_back(fmt::format("Deleted text from index {} to {}", start, end));
    } else {
      return vexa::fail("Unknown modify_text action: '" + action + "'");
    }
  }
  if (requests.empty()) return no_operations();
  // The id is checked only once there is something to send.
  if (auto id = check_document_id(client, document_id); !id) return vexa::fail(id.error());

  auto reply = batch_update(client, document_id, std::move(requests));
  if (!reply) return vexa::fail(reply.error().context("Failed to modify document text"));
  // The link is fetched after the update, so a failure here fails the call even though the edit
  // was already applied.
  auto link = web_link(client, document_id);
  if (!link) return vexa::fail(link.error());
  json result = json::object();
  result["document_id"] = document_id;
  result["link"] = *link;
  result["operations"] = lines;
  result["replies"] = google::copied_member(*reply, "replies");
  return result;
}

vexa::Result<json> run_docs_modify_text(const GoogleClient& client, tools::ModifyDocTextParams&& p) {
  return modify_text(client, p.document_id, p.operations);
}

// Sends one replaceAllText request; matchCase comes straight from the parameters.
vexa::Result<json> run_docs_find_and_replace(const GoogleClient& client, tools::FindReplaceDocParams&& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  json contains = json::object();
  contains["text"] = p.find_text;
  contains["matchCase"] = p.match_case;
  json replace = json::object();
  replace["containsText"] = std::move(contains);
  replace["replaceText"] = p.replace_text;
  auto reply = batch_update(client, p.document_id, json::array({json{{"replaceAllText", std::move(replace)}}}));
  if (!reply) return vexa::fail(reply.error().context("Failed to find and replace text"));

  // The count is read from replies[0].replaceAllText.occurrencesChanged. Any missing step, or a
  // value as_i64 cannot read, gives 0 instead of a failure.
  const json* changed = nullptr;
  if (const json* replies = array_member(*reply, "replies"); replies != nullptr && !replies->empty()) {
    const json* all = object_member(replies->front(), "replaceAllText");
    changed = all != nullptr ? google::member(*all, "occurrencesChanged") : nullptr;
  }
  const std::int64_t count = changed != nullptr ? google::as_i64(*changed).value_or(0) : 0;
  auto link = web_link(client, p.document_id);
  if (!link) return vexa::fail(link.error());
  json result = json::object();
  result["document_id"] = p.document_id;
  result["find_text"] = p.find_text;
  result["link"] = *link;
  result["message"] = fmt::format("Replaced {} occurrence(s) of '{}' with '{}' in document {}", count, p.find_text,
                                  p.replace_text, p.document_id);
  result["occurrences_changed"] = count;
  result["replace_text"] = p.replace_text;
  return result;
}

}  // namespace suitebridge::docs
