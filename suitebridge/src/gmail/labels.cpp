// Organising mail: labels, the labels of messages, and filters.
#include "gmail/labels.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gmail/common.hpp"
#include "gmail/tools.hpp"
#include "google/reply.hpp"
#include "google/words.hpp"

namespace suitebridge::gmail {

namespace {

using nlohmann::json;

// "Labels:" and a line "- <name> (system|user)" per label.
std::string label_listing(const json& reply) {
  std::string out = "Labels:";
  const json* labels = google::member(reply, "labels");
  // A reply without a labels array yields just the heading "Labels:", so the listing never fails.
  if (labels == nullptr || !labels->is_array()) return out;
  for (const json& label : *labels) {
    // text_member yields an optional, so a label with no type, or any type but "system", is listed
    // as user; a label with no name shows as "?".
    const bool system = google::text_member(label, "type") == "system";
    out += fmt::format("\n- {} ({})", google::text_member(label, "name").value_or("?"), system ? "system" : "user");
  }
  return out;
}

// The string elements of a member that is an array, in order.
std::vector<std::string> strings_of(const json& value, std::string_view name) {
  std::vector<std::string> out;
  const json* list = google::member(value, name);
  // A missing member or one that is not an array gives an empty list, which the callers treat as
  // nothing to report.
  if (list == nullptr || !list->is_array()) return out;
  for (const json& element : *list) {
    // Elements that are not strings are skipped rather than failing, so ["A", 3] gives {"A"}.
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

// "From:a, Subject:b" from a filter's criteria, or "(any)".
std::string criteria_text(const json& filter) {
  // A static empty object stands in for missing criteria, so the reference stays valid and every
  // lookup below finds nothing, giving "(any)".
  static const json kNone = json::object();
  const json* criteria = google::member(filter, "criteria");
  const json& c = criteria != nullptr ? *criteria : kNone;
  std::vector<std::string> parts;
  // The criteria are always listed in this order, whatever their order in the reply:
  // {"subject":"x","from":"a"} gives "From:a, Subject:x".
  for (const auto& [key, label] : {std::pair{"from", "From:"}, {"to", "To:"}, {"subject", "Subject:"}, {"query", "Query:"}}) {
    if (auto value = google::text_member(c, key)) parts.push_back(label + *value);
  }
  return parts.empty() ? "(any)" : joined(parts, ", ");
}

// "Label:a,b, Remove:c, Forward:d" from a filter's action, or "(no action)".
std::string action_text(const json& filter) {
  static const json kNone = json::object();
  const json* action = google::member(filter, "action");
  const json& a = action != nullptr ? *action : kNone;
  std::vector<std::string> parts;
  // Ids within a part are joined by bare commas and the parts by ", ": add [A,B] with forward f
  // gives "Label:A,B, Forward:f".
  if (auto add = strings_of(a, "addLabelIds"); !add.empty()) parts.push_back("Label:" + joined(add, ","));
  if (auto remove = strings_of(a, "removeLabelIds"); !remove.empty()) parts.push_back("Remove:" + joined(remove, ","));
  if (auto forward = google::text_member(a, "forward")) parts.push_back("Forward:" + *forward);
  return parts.empty() ? "(no action)" : joined(parts, ", ");
}

std::string filter_listing(const json& reply) {
  std::string out = "Filters:";
  const json* filters = google::member(reply, "filter");
  // Unlike the label listing, a missing or empty filter array gets an explicit placeholder line.
  if (filters == nullptr || !filters->is_array() || filters->empty()) return out + "\n  (no filters configured)";
  std::size_t number = 0;
  for (const json& filter : *filters) {
    // Filters are numbered from 1 in reply order, e.g. "1. From:a -> Label:X".
    out += fmt::format("\n{}. {} -> {}", ++number, criteria_text(filter), action_text(filter));
  }
  return out;
}

// The address of one label; an id that cannot be a path segment fails before any request.
vexa::Result<google::Url> label_url(const GoogleClient& client, std::string_view label_id) {
  // An id that is unusable as a path segment is carried as the URL's error; returning it here lets
  // get, update and delete fail before sending anything.
  auto url = client.url(Host::GmailApi, kLabels).segment(label_id);
  if (const vexa::Error* invalid = url.error()) return vexa::fail(*invalid);
  return url;
}

// The summary of a label change: "Labels modified on <what>." with the ids added and removed.
std::string modification_summary(std::string head, const std::vector<std::string>& added,
                                 const std::vector<std::string>& removed) {
  // With head "Labels modified on message m." and added [A,B], the result is "Labels modified on
  // message m. Added: A, B"; an empty list leaves its part out.
  std::vector<std::string> parts{std::move(head)};
  if (!added.empty()) parts.push_back("Added: " + joined(added, ", "));
  if (!removed.empty()) parts.push_back("Removed: " + joined(removed, ", "));
  return joined(parts, " ");
}

// The body of a label change: the ids to add and to remove, each only when there are some.
void add_label_changes(json& body, const std::vector<std::string>& added, const std::vector<std::string>& removed) {
  // An empty list is left out of the body rather than sent as []; both callers reject the case
  // where both lists are empty before building it.
  if (!added.empty()) body["addLabelIds"] = added;
  if (!removed.empty()) body["removeLabelIds"] = removed;
}

// Gmail's label visibilities and the words an assistant writes for them.
constexpr std::string_view kLabelListValues[] = {"labelShow", "labelShowIfUnread", "labelHide"};
// Words an assistant may write, mapped to Gmail's label-list values; requested_visibilities hands
// these tables to accepted_word with the field name.
constexpr google::Synonym kLabelListSynonyms[] = {
    {"show", "labelShow"}, {"shown", "labelShow"}, {"visible", "labelShow"},
    {"show if unread", "labelShowIfUnread"}, {"unread", "labelShowIfUnread"},
    {"hide", "labelHide"}, {"hidden", "labelHide"}};
constexpr google::WordField kLabelListVisibility{"label_list_visibility", kLabelListValues, kLabelListSynonyms};

constexpr std::string_view kMessageListValues[] = {"show", "hide"};
// The message-list field takes only show or hide; its synonyms also accept the label-list
// spellings labelShow and labelHide and map them to show and hide.
constexpr google::Synonym kMessageListSynonyms[] = {
    {"shown", "show"}, {"visible", "show"}, {"labelShow", "show"}, {"hidden", "hide"}, {"labelHide", "hide"}};
constexpr google::WordField kMessageListVisibility{"message_list_visibility", kMessageListValues, kMessageListSynonyms};

// The caller's visibilities as Gmail's values; absent stays absent, an unknown word fails.
struct Visibilities {
  std::optional<std::string> label_list;
  std::optional<std::string> message_list;
};
// Each visibility is checked only when given, and the first bad one ends the call; create and
// update both call this before any request, so an unknown word sends nothing.
vexa::Result<Visibilities> requested_visibilities(const tools::GmailLabelsParams& p) {
  Visibilities out;
  if (p.label_list_visibility) {
    auto value = google::accepted_word(kLabelListVisibility, *p.label_list_visibility);
    if (!value) return vexa::fail(value.error());
    out.label_list = std::move(*value);
  }
  if (p.message_list_visibility) {
    auto value = google::accepted_word(kMessageListVisibility, *p.message_list_visibility);
    if (!value) return vexa::fail(value.error());
    out.message_list = std::move(*value);
  }
  return out;
}

// Shared by both modify tools, which check it first, before building any URL or body.
constexpr const char* kNoLabelChange = "At least one of add_label_ids or remove_label_ids must be provided.";

}  // namespace

vexa::Result<json> manage_labels(const GoogleClient& client, const tools::GmailLabelsParams& p) {
  // Matching is on the lowered word, so "LIST" and "List" both work; the invalid-action error
  // echoes the lowered form.
  const std::string action = action_word(p.action);
  if (action == "list") {
    auto reply = client.get(client.url(Host::GmailApi, kLabels));
    if (!reply) return vexa::fail(reply.error().context("Failed to list labels"));
    std::string summary = label_listing(*reply);
    return reply_with_summary(std::move(*reply), std::move(summary));
  }
  if (action == "create") {
    // The name is checked before the visibilities, so a create missing the name reports that even
    // when a visibility word is also bad.
    if (!p.name) return vexa::fail("Label name is required for create action");
    auto visibility = requested_visibilities(p);
    if (!visibility) return vexa::fail(visibility.error());
    // Visibilities not given default to labelShow and show.
    const json body = {{"name", *p.name},
                       {"labelListVisibility", visibility->label_list.value_or("labelShow")},
                       {"messageListVisibility", visibility->message_list.value_or("show")}};
    auto reply = client.post(client.url(Host::GmailApi, kLabels), body);
    if (!reply) return vexa::fail(reply.error().context("Failed to create label"));
    std::string summary =
        fmt::format("Label '{}' created. ID: {}", *p.name, google::text_member(*reply, "id").value_or("unknown"));
    return reply_with_summary(std::move(*reply), std::move(summary));
  }
  // Only get, update and delete pass this point; all three need a label id and a usable label URL,
  // checked once here before any request.
  if (action != "get" && action != "update" && action != "delete") {
    return vexa::fail(
        fmt::format("Invalid label action '{}'. Must be list, create, update, delete, or get.", action));
  }
  if (!p.label_id) return vexa::fail(fmt::format("Label ID is required for {} action", action));
  const std::string& id = *p.label_id;
  auto url = label_url(client, id);
  if (!url) return vexa::fail(url.error());

  if (action == "get") {
    auto reply = client.get(*url);
    if (!reply) return vexa::fail(reply.error().context("Failed to get label"));
    std::string summary = fmt::format("Label: {} (type: {}, ID: {})", google::text_member(*reply, "name").value_or("?"),
                                      google::text_member(*reply, "type").value_or("user"), id);
    return reply_with_summary(std::move(*reply), std::move(summary));
  }
  if (action == "update") {
    // Visibilities are checked before the GET, so a bad word costs no request; a valid update
    // costs one GET and one PATCH.
    auto visibility = requested_visibilities(p);
    if (!visibility) return vexa::fail(visibility.error());
    auto current = client.get(*url);
    if (!current) return vexa::fail(current.error().context("Failed to get label for update"));
    // Each field the caller left out keeps the label's current value; if neither gives a name, an
    // empty name is sent.
    const std::string name = p.name.value_or(google::text_member(*current, "name").value_or(""));
    // The body always holds every field, falling back to labelShow and show when the current label
    // lacks a visibility.
    const json body = {
        {"id", id},
        {"name", name},
        {"labelListVisibility",
         visibility->label_list.value_or(google::text_member(*current, "labelListVisibility").value_or("labelShow"))},
        {"messageListVisibility",
         visibility->message_list.value_or(google::text_member(*current, "messageListVisibility").value_or("show"))}};
    auto reply = client.patch(*url, body);
    if (!reply) return vexa::fail(reply.error().context("Failed to update label"));
    return reply_with_summary(std::move(*reply), fmt::format("Label '{}' updated (ID: {})", name, id));
  }
  // Only delete reaches here; its reply body is not used, and a new object reports the id.
  auto reply = client.delete_(*url);
  if (!reply) return vexa::fail(reply.error().context("Failed to delete label"));
  return json{{"labelId", id}, {"status", "deleted"}, {"summary", "Label deleted. ID: " + id}};
}

vexa::Result<json> run_gmail_manage_labels(const GoogleClient& client, tools::GmailLabelsParams&& p) {
  return manage_labels(client, p);
}

vexa::Result<json> run_gmail_modify_labels(const GoogleClient& client, tools::ModifyGmailLabelsParams&& p) {
  // This check runs before the URL is built, so an empty change fails without a request.
  if (p.add_label_ids.empty() && p.remove_label_ids.empty()) return vexa::fail(kNoLabelChange);
  // The message id becomes a path segment with "/modify" after it; an id that cannot be a segment
  // shows up as the URL's error on the next line.
  auto url = client.url(Host::GmailApi, kMessages).segment(p.message_id).path("/modify");
  if (const vexa::Error* invalid = url.error()) return vexa::fail(*invalid);
  json body = json::object();
  add_label_changes(body, p.add_label_ids, p.remove_label_ids);
  // Only success matters: the reply body is dropped and the result echoes the request's own lists
  // and id.
  if (auto reply = client.post(url, body); !reply) {
    return vexa::fail(reply.error().context("Failed to modify message labels"));
  }
  return json{{"summary", modification_summary("Labels modified on message " + p.message_id + ".", p.add_label_ids,
                                               p.remove_label_ids)},
              {"status", "labels_modified"},
              {"addedLabels", p.add_label_ids},
              {"removedLabels", p.remove_label_ids},
              {"messageId", p.message_id}};
}

vexa::Result<json> run_gmail_batch_modify_labels(const GoogleClient& client, tools::BatchModifyGmailLabelsParams&& p) {
  // Checks run in order: no change, no ids, then more than kMaxModifyIds; e.g. 1001 ids fail with
  // a request to split them, before anything is sent.
  if (p.add_label_ids.empty() && p.remove_label_ids.empty()) return vexa::fail(kNoLabelChange);
  if (p.message_ids.empty()) return vexa::fail("No message IDs provided.");
  if (p.message_ids.size() > kMaxModifyIds) {
    return vexa::fail(fmt::format("Too many message IDs: {} given, Gmail takes at most {} per request. Split them "
                                  "into several calls.",
                                  p.message_ids.size(), kMaxModifyIds));
  }
  // Unlike the single modify, the ids go in the body rather than the path, so no segment check is
  // needed.
  json body = {{"ids", p.message_ids}};
  add_label_changes(body, p.add_label_ids, p.remove_label_ids);
  if (auto reply = client.post(client.url(Host::GmailApi, kMessages).path("/batchModify"), body); !reply) {
    return vexa::fail(reply.error().context("Failed to batch modify message labels"));
  }
  // messageCount is the number of ids sent, not a count returned by Gmail.
  return json{{"summary", modification_summary(fmt::format("Labels modified on {} messages.", p.message_ids.size()),
                                               p.add_label_ids, p.remove_label_ids)},
              {"status", "labels_modified"},
              {"addedLabels", p.add_label_ids},
              {"removedLabels", p.remove_label_ids},
              {"messageCount", p.message_ids.size()}};
}

vexa::Result<json> run_gmail_manage_filters(const GoogleClient& client, tools::GmailFiltersParams&& p) {
  // Matched in lower case like the label actions, with only list, create and delete.
  const std::string action = action_word(p.action);
  if (action == "list") {
    auto reply = client.get(client.url(Host::GmailApi, kFilters));
    if (!reply) return vexa::fail(reply.error().context("Failed to list filters"));
    std::string summary = filter_listing(*reply);
    return reply_with_summary(std::move(*reply), std::move(summary));
  }
  if (action == "create") {
    // Both parts are required, and each is put into the body as given, without checking its
    // members here.
    if (!p.criteria) return vexa::fail("criteria is required for create action");
    if (!p.filter_action) return vexa::fail("filter_action is required for create action");
    const json body = {{"criteria", *p.criteria}, {"action", *p.filter_action}};
    auto reply = client.post(client.url(Host::GmailApi, kFilters), body);
    if (!reply) return vexa::fail(reply.error().context("Failed to create filter"));
    std::string summary = "Filter created. ID: " + google::text_member(*reply, "id").value_or("unknown");
    return reply_with_summary(std::move(*reply), std::move(summary));
  }
  if (action == "delete") {
    if (!p.filter_id) return vexa::fail("filter_id is required for delete action");
    // The filter id is checked as a path segment, like label ids, before the DELETE is sent.
    auto url = client.url(Host::GmailApi, kFilters).segment(*p.filter_id);
    if (const vexa::Error* invalid = url.error()) return vexa::fail(*invalid);
    if (auto reply = client.delete_(url); !reply) return vexa::fail(reply.error().context("Failed to delete filter"));
    return json{{"filterId", *p.filter_id}, {"status", "deleted"}, {"summary", "Filter deleted. ID: " + *p.filter_id}};
  }
  // Any other word, including get or update, ends here with no request made.
  return vexa::fail(fmt::format("Invalid filter action '{}'. Must be list, create, or delete.", action));
}

}  // namespace suitebridge::gmail
