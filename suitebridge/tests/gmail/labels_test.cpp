// Labels, the labels of messages, and filters: answers, requests, the checks made before any request
// and the failure texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/gmail.hpp"

namespace suitebridge::gmail {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;

// The labels collection. Label ids are appended after a slash.
constexpr const char* kLabelsPath = "/gmail/v1/users/me/labels";
// The filters collection. Filter ids are appended after a slash.
constexpr const char* kFiltersPath = "/gmail/v1/users/me/settings/filters";

// Every request made, as "METHOD target body".
std::vector<std::string> sent(const GoogleFixture& f) {
  std::vector<std::string> out;
  // The body is added only when it is non-empty, so GET and DELETE show just the method and
  // target.
  for (const auto& r : f.google.requests()) out.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
  return out;
}

// The action matches in any letter case. The labels array is returned as received. In the summary,
// a label with no name shows as "?", and the type "odd" is listed as "user".
TEST(ManageLabels, ListInAnyLetterCase) {
  GoogleFixture f;
  f.google.on("GET", kLabelsPath, Reply::json(200, R"({"labels": [{"id": "INBOX", "name": "INBOX", "type": "system"},
      {"id": "L1", "name": "Work", "type": "user"}, {"id": "L2", "type": "odd"}]})"));
  auto answer = f.call("gmail_manage_labels", {{"action", "LIST"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "labels": [
    {
      "id": "INBOX",
      "name": "INBOX",
      "type": "system"
    },
    {
      "id": "L1",
      "name": "Work",
      "type": "user"
    },
    {
      "id": "L2",
      "type": "odd"
    }
  ],
  "summary": "Labels:\n- INBOX (system)\n- Work (user)\n- ? (user)"
})json");
  // A reply of null counts as an empty object; one without labels lists none.
  f.google.on("GET", kLabelsPath, Reply::json(200, "null"));
  // The null reply leaves only the summary, with no labels under "Labels:".
  EXPECT_EQ(f.call("gmail_manage_labels", {{"action", "list"}}).text, "{\n  \"summary\": \"Labels:\"\n}");
}

TEST(ManageLabels, GetCreateUpdateDelete) {
  // replies maps "METHOD path" to the fake's reply. requests is every request expected, in order.
  // answer is the expected answer JSON.
  struct Case {
    json arguments;
    std::vector<std::pair<std::string, Reply>> replies;  // "METHOD path" -> reply
    std::vector<std::string> requests;
    json answer;
  };
  const std::string label = std::string(kLabelsPath) + "/L1";
  // Get returns the reply's fields with its own summary, replacing any summary Gmail sent. A
  // missing name shows as "?". Create defaults to labelShow and show. Update first reads the
  // label, then keeps its name and visibilities unless new ones are given. When neither side holds
  // them, it falls back to labelShow, show and an empty name. A reply with no id gives "unknown".
  const std::vector<Case> cases = {
      {{{"action", "get"}, {"label_id", "L1"}},
       {{"GET " + label, Reply::json(200, R"({"id":"L1","name":"Work","type":"user","summary":"x"})")}},
       {"GET " + label},
       {{"id", "L1"}, {"name", "Work"}, {"type", "user"}, {"summary", "Label: Work (type: user, ID: L1)"}}},
      {{{"action", "Get"}, {"label_id", "L1"}},
       {{"GET " + label, Reply::json(200, R"({"type":"system"})")}},
       {"GET " + label},
       {{"type", "system"}, {"summary", "Label: ? (type: system, ID: L1)"}}},
      {{{"action", "create"}, {"name", "Work"}},
       {{std::string("POST ") + kLabelsPath, Reply::json(200, R"({"id":"L9","name":"Work"})")}},
       {std::string("POST ") + kLabelsPath + R"( {"labelListVisibility":"labelShow","messageListVisibility":"show","name":"Work"})"},
       {{"id", "L9"}, {"name", "Work"}, {"summary", "Label 'Work' created. ID: L9"}}},
      {{{"action", "create"}, {"name", "Work"}, {"label_list_visibility", "labelHide"}, {"message_list_visibility", "hide"}},
       {{std::string("POST ") + kLabelsPath, Reply::json(200, "{}")}},
       {std::string("POST ") + kLabelsPath + R"( {"labelListVisibility":"labelHide","messageListVisibility":"hide","name":"Work"})"},
       {{"summary", "Label 'Work' created. ID: unknown"}}},
      {{{"action", "update"}, {"label_id", "L1"}},
       {{"GET " + label, Reply::json(200, R"({"name":"Work","labelListVisibility":"labelShowIfUnread","messageListVisibility":"hide"})")},
        {"PATCH " + label, Reply::json(200, R"({"id":"L1","name":"Work"})")}},
       {"GET " + label,
        "PATCH " + label + R"( {"id":"L1","labelListVisibility":"labelShowIfUnread","messageListVisibility":"hide","name":"Work"})"},
       {{"id", "L1"}, {"name", "Work"}, {"summary", "Label 'Work' updated (ID: L1)"}}},
      {{{"action", "update"}, {"label_id", "L1"}, {"name", "Play"}},
       {{"GET " + label, Reply::json(200, "{}")}, {"PATCH " + label, Reply::json(200, "{}")}},
       {"GET " + label,
        "PATCH " + label + R"( {"id":"L1","labelListVisibility":"labelShow","messageListVisibility":"show","name":"Play"})"},
       {{"summary", "Label 'Play' updated (ID: L1)"}}},
      {{{"action", "update"}, {"label_id", "L1"}},
       {{"GET " + label, Reply::json(200, "{}")}, {"PATCH " + label, Reply::json(200, "{}")}},
       {"GET " + label, "PATCH " + label + R"( {"id":"L1","labelListVisibility":"labelShow","messageListVisibility":"show","name":""})"},
       {{"summary", "Label '' updated (ID: L1)"}}},
      {{{"action", "delete"}, {"label_id", "L1"}},
       {{"DELETE " + label, Reply::empty(204)}},
       {"DELETE " + label},
       {{"labelId", "L1"}, {"status", "deleted"}, {"summary", "Label deleted. ID: L1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    GoogleFixture f;
    for (const auto& [route, reply] : c.replies) {
      // Splits each route at its first space into method and path.
      const auto blank = route.find(' ');
      f.google.on(route.substr(0, blank), route.substr(blank + 1), reply);
    }
    auto answer = f.call("gmail_manage_labels", c.arguments);
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), c.answer);
    EXPECT_EQ(sent(f), c.requests);
  }
}

// The action and its required field are checked before any request; a failed request shows the
// action's own text only.
TEST(ManageLabels, RefusalsAndFailureTexts) {
  const suitebridge::testing::ExpectedRefusal refusals[] = {
      {{{"action", "remove"}}, "Invalid label action 'remove'. Must be list, create, update, delete, or get."},
      {{{"action", "REMOVE"}, {"label_id", "L1"}}, "Invalid label action 'remove'. Must be list, create, update, delete, or get."},
      {{{"action", "\u00c9DIT"}}, "Invalid label action '\u00e9dit'. Must be list, create, update, delete, or get."},
      {{{"action", "get"}}, "Label ID is required for get action"},
      {{{"action", "update"}, {"name", "x"}}, "Label ID is required for update action"},
      {{{"action", "delete"}}, "Label ID is required for delete action"},
      {{{"action", "create"}, {"label_id", "L1"}}, "Label name is required for create action"},
      {{{"action", "delete"}, {"label_id", ".."}}, "invalid URL path segment \"..\""},
  };
  GoogleFixture checked;
  suitebridge::testing::expect_refusals(checked, "gmail_manage_labels", refusals);
  EXPECT_TRUE(checked.google.requests().empty());

  // Every request gets a 403. Update fails at its first step, the read, so it reports "Failed to
  // get label for update".
  const suitebridge::testing::ExpectedRefusal failures[] = {
      {{{"action", "list"}}, "Failed to list labels"},
      {{{"action", "get"}, {"label_id", "L1"}}, "Failed to get label"},
      {{{"action", "create"}, {"name", "W"}}, "Failed to create label"},
      {{{"action", "update"}, {"label_id", "L1"}}, "Failed to get label for update"},
      {{{"action", "delete"}, {"label_id", "L1"}}, "Failed to delete label"},
  };
  GoogleFixture forbidden;
  forbidden.google.set_fallback([](const auto&) { return Reply::json(403, R"({"error":{"code":403,"message":"Forbidden"}})"); });
  suitebridge::testing::expect_refusals(forbidden, "gmail_manage_labels", failures);
  GoogleFixture f;
  f.google.on("GET", std::string(kLabelsPath) + "/L1", Reply::json(200, "{}"));
  // With the read succeeding and the PATCH failing, update reports its own write failure.
  f.google.on("PATCH", std::string(kLabelsPath) + "/L1", Reply::json(500, "{}"));
  EXPECT_EQ(f.call("gmail_manage_labels", {{"action", "update"}, {"label_id", "L1"}}).message, "Failed to update label");
}

// The words an assistant writes for a visibility reach Gmail as its own values, on create and on
// update; any other word is refused before a request, naming the accepted words.
TEST(ManageLabels, VisibilityWords) {
  struct Case {
    const char* label_list;
    const char* message_list;
    const char* sent_label_list;
    const char* sent_message_list;
  };
  // Letter case, spaces, hyphens and underscores do not matter. "visible" counts as show and
  // "hidden" as hide. The message list also takes labelShow and labelHide as show and hide.
  const Case cases[] = {
      {"show", "Show", "labelShow", "show"},
      {"LABEL_SHOW", "label show", "labelShow", "show"},
      {"show if unread", "visible", "labelShowIfUnread", "show"},
      {"Show-If-Unread", "hidden", "labelShowIfUnread", "hide"},
      {"labelshowifunread", "HIDE", "labelShowIfUnread", "hide"},
      {"hide", "labelHide", "labelHide", "hide"},
      {"Hidden", "hide", "labelHide", "hide"},
  };
  const std::string label = std::string(kLabelsPath) + "/L1";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label_list) + " / " + c.message_list);
    GoogleFixture f;
    f.google.on("POST", kLabelsPath, Reply::json(200, "{}"));
    f.google.on("GET", label, Reply::json(200, R"({"name":"Work"})"));
    f.google.on("PATCH", label, Reply::json(200, "{}"));
    const json words = {{"label_list_visibility", c.label_list}, {"message_list_visibility", c.message_list}};
    json create = {{"action", "create"}, {"name", "Work"}};
    json update = {{"action", "update"}, {"label_id", "L1"}};
    // The same two words go to both create and update, so a case checks one mapping on both paths.
    create.update(words);
    update.update(words);
    ASSERT_TRUE(f.call("gmail_manage_labels", create).ok);
    ASSERT_TRUE(f.call("gmail_manage_labels", update).ok);
    const std::string values = std::string(R"("labelListVisibility":")") + c.sent_label_list +
                               R"(","messageListVisibility":")" + c.sent_message_list + "\"";
    // Create's POST comes first, then update's read and PATCH, each carrying the mapped values.
    EXPECT_EQ(sent(f), (std::vector<std::string>{
                           std::string("POST ") + kLabelsPath + " {" + values + R"(,"name":"Work"})",
                           "GET " + label,
                           "PATCH " + label + R"( {"id":"L1",)" + values + R"(,"name":"Work"})"}));
  }

  const std::string label_list_words =
      " is not accepted: use labelShow, labelShowIfUnread or labelHide (or show, shown, visible, show if unread, "
      "unread, hide, hidden)";
  const std::string message_list_words =
      " is not accepted: use show or hide (or shown, visible, labelShow, hidden, labelHide)";
  const std::string always = R"(label_list_visibility "always")" + label_list_words;
  const std::string empty = R"(label_list_visibility "")" + label_list_words;
  const std::string unread = R"(message_list_visibility "labelShowIfUnread")" + message_list_words;
  const std::string sometimes = R"(message_list_visibility "sometimes")" + message_list_words;
  // An empty word is refused like any unknown word. "labelShowIfUnread" has no message-list
  // meaning and is refused there.
  const suitebridge::testing::ExpectedRefusal refusals[] = {
      {{{"action", "create"}, {"name", "W"}, {"label_list_visibility", "always"}}, always.c_str()},
      {{{"action", "create"}, {"name", "W"}, {"label_list_visibility", ""}}, empty.c_str()},
      {{{"action", "create"}, {"name", "W"}, {"message_list_visibility", "labelShowIfUnread"}}, unread.c_str()},
      {{{"action", "update"}, {"label_id", "L1"}, {"message_list_visibility", "sometimes"}}, sometimes.c_str()},
  };
  GoogleFixture f;
  suitebridge::testing::expect_refusals(f, "gmail_manage_labels", refusals);
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(ModifyLabels, OneMessage) {
  GoogleFixture f;
  // The message id "m/1" has its slash percent-encoded in the path, while the answer keeps the id
  // as given.
  const std::string path = "/gmail/v1/users/me/messages/m%2F1/modify";
  f.google.on("POST", path, Reply::json(200, R"({"id":"m/1"})"));
  auto answer = f.call("gmail_modify_labels", {{"message_id", "m/1"}, {"add_label_ids", {"STARRED", "L1"}}, {"remove_label_ids", {"UNREAD"}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"({
  "addedLabels": [
    "STARRED",
    "L1"
  ],
  "messageId": "m/1",
  "removedLabels": [
    "UNREAD"
  ],
  "status": "labels_modified",
  "summary": "Labels modified on message m/1. Added: STARRED, L1 Removed: UNREAD"
})");
  // The summary puts "Added: ..." and then "Removed: ...", joined by a space.
  EXPECT_EQ(sent(f), std::vector<std::string>{"POST " + path + R"( {"addLabelIds":["STARRED","L1"],"removeLabelIds":["UNREAD"]})"});

  f.google.clear_requests();
  auto removed = f.call("gmail_modify_labels", {{"message_id", "m/1"}, {"remove_label_ids", {"UNREAD"}}});
  EXPECT_EQ(removed.json(), json::parse(R"({"addedLabels": [], "messageId": "m/1", "removedLabels": ["UNREAD"],
      "status": "labels_modified", "summary": "Labels modified on message m/1. Removed: UNREAD"})"));
  // With nothing to add, addLabelIds is left out of the request and "Added" out of the summary,
  // while addedLabels is still an empty list.
  EXPECT_EQ(sent(f), std::vector<std::string>{"POST " + path + R"( {"removeLabelIds":["UNREAD"]})"});
}

TEST(ModifyLabels, ManyMessagesInOneRequest) {
  GoogleFixture f;
  const std::string path = "/gmail/v1/users/me/messages/batchModify";
  // batchModify answers with an empty 204. The answer is built from the arguments, with
  // messageCount being the number of ids.
  f.google.on("POST", path, Reply::empty(204));
  auto answer = f.call("gmail_batch_modify_labels", {{"message_ids", {"m1", "m2"}}, {"add_label_ids", {"L1"}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json(), json::parse(R"({"addedLabels": ["L1"], "messageCount": 2, "removedLabels": [],
      "status": "labels_modified", "summary": "Labels modified on 2 messages. Added: L1"})"));
  EXPECT_EQ(sent(f), std::vector<std::string>{"POST " + path + R"( {"addLabelIds":["L1"],"ids":["m1","m2"]})"});

  // Gmail's most in one request is accepted.
  const std::vector<std::string> thousand(1000, "m");
  EXPECT_TRUE(f.call("gmail_batch_modify_labels", {{"message_ids", thousand}, {"remove_label_ids", {"L1"}}}).ok);
}

TEST(ModifyLabels, RefusalsBeforeAnyRequestAndFailureTexts) {
  const std::vector<std::string> thousand_and_one(1001, "m");
  // The label lists are checked before the ids, so empty ids with no labels gets the labels
  // message. 1001 ids is one past the limit, and "." is refused as a path segment.
  const std::vector<std::tuple<const char*, json, std::string>> refusals = {
      {"gmail_modify_labels", {{"message_id", "m1"}}, "At least one of add_label_ids or remove_label_ids must be provided."},
      {"gmail_batch_modify_labels", {{"message_ids", json::array()}},
       "At least one of add_label_ids or remove_label_ids must be provided."},
      {"gmail_batch_modify_labels", {{"message_ids", json::array()}, {"add_label_ids", {"L1"}}}, "No message IDs provided."},
      {"gmail_batch_modify_labels", {{"message_ids", thousand_and_one}, {"add_label_ids", {"L1"}}},
       "Too many message IDs: 1001 given, Gmail takes at most 1000 per request. Split them into several calls."},
      {"gmail_modify_labels", {{"message_id", "."}, {"add_label_ids", {"L1"}}}, "invalid URL path segment \".\""},
  };
  for (const auto& [tool, arguments, message] : refusals) {
    GoogleFixture f;
    auto answer = f.call(tool, arguments);
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, message);
    EXPECT_TRUE(f.google.requests().empty());
  }
  GoogleFixture f;
  // Both tools report their own fixed text, not Gmail's message.
  f.google.set_fallback([](const auto&) { return Reply::json(400, R"({"error":{"code":400,"message":"Invalid label"}})"); });
  EXPECT_EQ(f.call("gmail_modify_labels", {{"message_id", "m1"}, {"add_label_ids", {"X"}}}).message,
            "Failed to modify message labels");
  EXPECT_EQ(f.call("gmail_batch_modify_labels", {{"message_ids", {"m1"}}, {"add_label_ids", {"X"}}}).message,
            "Failed to batch modify message labels");
}

TEST(ManageFilters, ListingOfCriteriaAndActions) {
  GoogleFixture f;
  // f2's criteria and action hold only non-string or boolean values, which the summary leaves out.
  // f2 therefore shows "(any) -> (no action)". f3 has no action at all.
  f.google.on("GET", kFiltersPath, Reply::json(200, R"({"filter": [
      {"id": "f1", "criteria": {"from": "boss@example.com", "subject": "urgent"},
       "action": {"addLabelIds": ["IMPORTANT", "L1"], "removeLabelIds": ["INBOX"], "forward": "me@example.com"}},
      {"id": "f2", "criteria": {"hasAttachment": true, "to": 5}, "action": {"addLabelIds": [5]}},
      {"id": "f3", "criteria": {"to": "team@example.com", "query": "larger:5M"}}]})"));
  auto answer = f.call("gmail_manage_filters", {{"action", "List"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"],
            "Filters:\n"
            "1. From:boss@example.com, Subject:urgent -> Label:IMPORTANT,L1, Remove:INBOX, Forward:me@example.com\n"
            "2. (any) -> (no action)\n"
            "3. To:team@example.com, Query:larger:5M -> (no action)");
  // The filter list itself is returned unchanged, all three entries included.
  EXPECT_EQ(answer.json()["filter"].size(), 3u);

  // A missing, empty or non-array "filter" all give the same no-filters text.
  for (const char* reply : {"{}", R"({"filter": []})", R"({"filter": "x"})"}) {
    f.google.on("GET", kFiltersPath, Reply::json(200, reply));
    EXPECT_EQ(f.call("gmail_manage_filters", {{"action", "list"}}).json()["summary"], "Filters:\n  (no filters configured)");
  }
}

TEST(ManageFilters, CreateAndDelete) {
  GoogleFixture f;
  f.google.on("POST", kFiltersPath, Reply::json(200, R"({"id": "f9", "criteria": {"from": "x"}})"));
  f.google.on("DELETE", std::string(kFiltersPath) + "/f%2F9", Reply::empty(204));
  // The criteria and action objects are sent as given, under "criteria" and "action", with the
  // number kept.
  const json criteria = {{"from", "x"}, {"size", 5}};
  const json action = {{"addLabelIds", {"L1"}}};
  auto created = f.call("gmail_manage_filters", {{"action", "create"}, {"criteria", criteria}, {"filter_action", action}});
  ASSERT_TRUE(created.ok) << created;
  EXPECT_EQ(created.json(), json::parse(R"({"id": "f9", "criteria": {"from": "x"}, "summary": "Filter created. ID: f9"})"));
  // The action matches in any case. The id "f/9" is percent-encoded in the path but kept as given
  // in the answer.
  auto deleted = f.call("gmail_manage_filters", {{"action", "DELETE"}, {"filter_id", "f/9"}});
  ASSERT_TRUE(deleted.ok) << deleted;
  EXPECT_EQ(deleted.text, "{\n  \"filterId\": \"f/9\",\n  \"status\": \"deleted\",\n  \"summary\": \"Filter deleted. ID: f/9\"\n}");
  EXPECT_EQ(sent(f), (std::vector<std::string>{
                         std::string("POST ") + kFiltersPath + R"( {"action":{"addLabelIds":["L1"]},"criteria":{"from":"x","size":5}})",
                         std::string("DELETE ") + kFiltersPath + "/f%2F9"}));

  // A null reply leaves only the summary, with the id "unknown".
  f.google.on("POST", kFiltersPath, Reply::json(200, "null"));
  EXPECT_EQ(f.call("gmail_manage_filters", {{"action", "create"}, {"criteria", criteria}, {"filter_action", action}}).text,
            "{\n  \"summary\": \"Filter created. ID: unknown\"\n}");
}

TEST(ManageFilters, RefusalsAndFailureTexts) {
  // A null criteria counts as missing, and an empty filter_id is refused as a path segment.
  const suitebridge::testing::ExpectedRefusal refusals[] = {
      {{{"action", "update"}}, "Invalid filter action 'update'. Must be list, create, or delete."},
      {{{"action", "create"}, {"criteria", nullptr}, {"filter_action", {{"a", 1}}}}, "criteria is required for create action"},
      {{{"action", "create"}, {"criteria", {{"from", "x"}}}}, "filter_action is required for create action"},
      {{{"action", "delete"}}, "filter_id is required for delete action"},
      {{{"action", "delete"}, {"filter_id", ""}}, "invalid URL path segment \"\""},
  };
  GoogleFixture checked;
  suitebridge::testing::expect_refusals(checked, "gmail_manage_filters", refusals);
  EXPECT_TRUE(checked.google.requests().empty());
  // Empty criteria and action objects pass the checks, so this create reaches the 404 and reports
  // its failure text.
  const suitebridge::testing::ExpectedRefusal failures[] = {
      {{{"action", "list"}}, "Failed to list filters"},
      {{{"action", "create"}, {"criteria", json::object()}, {"filter_action", json::object()}}, "Failed to create filter"},
      {{{"action", "delete"}, {"filter_id", "f1"}}, "Failed to delete filter"},
  };
  GoogleFixture missing;
  missing.google.set_fallback([](const auto&) { return Reply::json(404, R"({"error":{"code":404,"message":"Not Found"}})"); });
  suitebridge::testing::expect_refusals(missing, "gmail_manage_filters", failures);
}

}  // namespace
}  // namespace suitebridge::gmail
