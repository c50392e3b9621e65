// The to-do tools against the fake Home Assistant.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "support/ha_fixture.hpp"

namespace domobridge::testing {
namespace {

using vexa::testing::FakeTodoLists;

// Expected answer for a list Home Assistant does not have, shared by the read in
// ItemsOfOneListWithTheStatusFilter and by all three writes in
// WritesToAListHomeAssistantDoesNotHave; unlike a validation error it also carries `entity_id`
// beside `error`.
constexpr const char* kUnknownList =
    R"({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Todo list 'todo.unknown' not found",)"
    R"("suggestion":"Use ha_get_todo() to find valid todo list entity IDs"},"entity_id":"todo.unknown"})";

class Todo : public HaFixture {
 protected:
  // The list todo.l exists (Home Assistant answers a write that changes no state with []).
  void add_list() { ha.set_state(Json{{"entity_id", "todo.l"}, {"state", "1"}, {"attributes", Json::object()}}); }
  // Renders the tool's result JSON back to text, so tests compare whole answers byte for byte, key
  // order included.
  std::string answer(const char* tool, Json arguments) { return text(result_json(call_tool(tool, std::move(arguments)))); }
};

TEST_F(Todo, ListsTheTodoLists) {
  // With no states set up the tool still succeeds, with a count of 0 and an empty list.
  EXPECT_EQ(answer("ha_get_todo", Json::object()), R"j({"success":true,"count":0,"todo_lists":[],"message":"Found 0 todo list(s)"})j");

  ha.on("GET", "/api/states", FakeHa::HttpReply::json(Json::parse(R"([
    {"entity_id":"todo.shopping","state":"3","attributes":{"friendly_name":"Shopping","icon":"mdi:cart","supported_features":15}},
    {"entity_id":"light.todo","state":"on","attributes":{}},
    {"entity_id":"todo","state":"1","attributes":{}},
    {"entity_id":"Todo.upper","state":"1","attributes":{}},
    {"entity_id":7,"state":"1"},
    "todo.not_an_object",
    {"entity_id":"todo.chores"},
    {"entity_id":"todo.","state":"0","attributes":{"friendly_name":5}}
  ])")));
  EXPECT_EQ(answer("ha_get_todo", Json::object()),
            R"({"success":true,"count":3,"todo_lists":[)"
            R"({"entity_id":"todo.shopping","friendly_name":"Shopping","state":"3","icon":"mdi:cart","supported_features":15},)"
            R"({"entity_id":"todo.chores","friendly_name":"todo.chores","state":null,"icon":null,"supported_features":null},)"
            R"({"entity_id":"todo.","friendly_name":"todo.","state":"0","icon":null,"supported_features":null}],)"
            R"j("message":"Found 3 todo list(s)"})j");
}

TEST_F(Todo, ItemsOfOneListWithTheStatusFilter) {
  FakeTodoLists lists(ha);
  // The filter compares `status` exactly: "Bread" has no status and "Jam" has "Completed", so
  // neither matches "completed". The bare string "odd" is still an item when nothing is filtered.
  lists.set_reply("todo.shopping", Json::parse(R"({"items":[
    {"uid":"1","summary":"Milk","status":"needs_action"},
    {"uid":"2","summary":"Eggs","status":"completed"},
    {"uid":"3","summary":"Bread"},
    {"uid":"4","summary":"Jam","status":"Completed"},
    "odd"
  ]})"));
  // A reply without `items` reads as an empty list, not as an error.
  lists.set_reply("todo.empty", Json::object());
  EXPECT_EQ(answer("ha_get_todo", {{"entity_id", "todo.shopping"}, {"status", "completed"}}),
            R"({"success":true,"entity_id":"todo.shopping","status_filter":"completed","count":1,)"
            R"("items":[{"uid":"2","summary":"Eggs","status":"completed"}],"message":"Found 1 item(s) in todo.shopping"})");
  // Items are read over the WebSocket; this first command carries id 1 and only the type and
  // entity id.
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"({"id":1,"type":"todo/item/list","entity_id":"todo.shopping"})");

  // Without `status` every entry is counted, the non-object "odd" included, so the count is 5 and
  // `status_filter` is null.
  const Json all = result_json(call_tool("ha_get_todo", {{"entity_id", "todo.shopping"}}));
  EXPECT_EQ(text(all["status_filter"]), "null");
  EXPECT_EQ(all["count"], 5);
  // The filter value is case-sensitive too: "COMPLETED" matches none of the five.
  EXPECT_EQ(result_json(call_tool("ha_get_todo", {{"entity_id", "todo.shopping"}, {"status", "COMPLETED"}}))["count"], 0);
  EXPECT_EQ(answer("ha_get_todo", {{"entity_id", "todo.empty"}}),
            R"({"success":true,"entity_id":"todo.empty","status_filter":null,"count":0,"items":[],)"
            R"("message":"Found 0 item(s) in todo.empty"})");

  // A list Home Assistant does not have is ENTITY_NOT_FOUND; any other refusal is JSON-RPC error -32603.
  EXPECT_EQ(answer("ha_get_todo", {{"entity_id", "todo.unknown"}}), kUnknownList);
  // This reply now answers every list's read with a WebSocket error, so the tool fails at the
  // JSON-RPC level instead of giving a result.
  ha.on_command("todo/item/list", FakeHa::WsReply::error("unknown_error", "down"));
  auto refused = call_tool("ha_get_todo", {{"entity_id", "todo.shopping"}});
  // ASSERT, because `error()` may only be read from a failed call.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, -32603);
  // Only the prefix naming the command is fixed; the rest of the message is not checked.
  EXPECT_THAT(refused.error().message, ::testing::StartsWith("WS command 'todo/item/list' failed: "));
}

// Home Assistant answers a write on a list it does not have with success and no changed state: the
// list's own state is read then, and only its 404 makes the answer ENTITY_NOT_FOUND.
TEST_F(Todo, WritesToAListHomeAssistantDoesNotHave) {
  // One creation, one update and one removal, each aimed at the missing list.
  const Json writes[] = {
      {{"tool", "ha_set_todo_item"}, {"arguments", {{"entity_id", "todo.unknown"}, {"summary", "Milk"}}}},
      {{"tool", "ha_set_todo_item"}, {"arguments", {{"entity_id", "todo.unknown"}, {"item", "Milk"}, {"status", "completed"}}}},
      {{"tool", "ha_remove_todo_item"}, {"arguments", {{"entity_id", "todo.unknown"}, {"item", "Milk"}}}},
  };
  for (const Json& write : writes) {
    // Copied into a string that outlives the call, since `c_str()` is passed on.
    const std::string tool = write["tool"];
    EXPECT_EQ(answer(tool.c_str(), write["arguments"]), kUnknownList) << text(write);
    // Exactly one POST: the service call itself. The follow-up state read is a GET and does not
    // count here.
    EXPECT_EQ(posts().size(), 1u) << text(write);
    // Cleared so that each write's POST count starts from zero.
    ha.clear_records();
  }
  // The list exists but reading it fails: the write stands as Home Assistant answered it.
  ha.on("GET", "/api/states/todo.unknown", FakeHa::HttpReply::text("busy", 503));
  EXPECT_EQ(result_json(call_tool("ha_remove_todo_item", {{"entity_id", "todo.unknown"}, {"item", "Milk"}}))["success"], true);
  // A write that changed a state reads nothing more.
  ha.clear_records();
  // The service answer now lists a changed state for the entity, so the write counts as having
  // done something.
  ha.on("POST", "/api/services/todo/add_item", FakeHa::HttpReply::json(Json::array({{{"entity_id", "todo.unknown"}}})));
  EXPECT_EQ(result_json(call_tool("ha_set_todo_item", {{"entity_id", "todo.unknown"}, {"summary", "Milk"}}))["success"], true);
  // Only the POST was made: no state read followed.
  EXPECT_EQ(ha.requests().size(), 1u);
}

TEST_F(Todo, EntityIdsOutsideTheDomainAreRefusedBeforeAnyRequest) {
  // The validation error differs between tools only in its suggestion: the read points to calling
  // `ha_get_todo` without an entity id.
  const auto error = [](const std::string& id, const char* suggestion) {
    return R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid entity_id: )" + id +
           R"(. Must start with 'todo.'","suggestion":")" + suggestion + R"("}})";
  };
  // The empty id, the bare domain, wrong case, another domain and a missing dot are all refused.
  for (const char* id : {"", "todo", "Todo.x", "light.todo", "todox"}) {
    EXPECT_EQ(answer("ha_get_todo", {{"entity_id", id}}),
              error(id, "Use ha_get_todo() without entity_id to find valid todo list entity IDs"));
    EXPECT_EQ(answer("ha_set_todo_item", {{"entity_id", id}, {"summary", "x"}}),
              error(id, "Use ha_get_todo() to find valid todo list entity IDs"));
    EXPECT_EQ(answer("ha_remove_todo_item", {{"entity_id", id}, {"item", "x"}}),
              error(id, "Use ha_get_todo() to find valid todo list entity IDs"));
  }
  // Validation runs before any request, so neither REST nor WebSocket was used.
  EXPECT_TRUE(ha.requests().empty());
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

TEST_F(Todo, SetItemChecksAndServiceData) {
  // The list must exist, or a write answered with [] would turn into ENTITY_NOT_FOUND.
  add_list();
  // With `item` given this is an update, and `summary` is not an update field, so an update
  // carrying only a summary is refused.
  constexpr const char* kNoUpdate =
      R"({"success":false,"error":{"code":"VALIDATION_MISSING_PARAMETER","message":"At least one update field must be )"
      R"j(provided (rename, status, description, due, or due_datetime)","suggestion":"Specify what to update, e.g., )j"
      R"(status='completed' to mark item done"}})";
  // `rename` and `status` without `item` are refused with this, even when `summary` is missing
  // (the `rename`-only case). So this check comes before the summary check.
  constexpr const char* kUpdateOnly =
      R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"rename and status are only valid )"
      R"j(when updating an existing item (provide 'item' parameter)","suggestion":"To create a new item, provide only )j"
      R"j('summary' (and optionally 'due', 'description')"}})j";
  // Creation needs a non-empty summary; a description alone is not enough.
  constexpr const char* kNoSummary =
      R"({"success":false,"error":{"code":"VALIDATION_MISSING_PARAMETER","message":"summary is required when creating )"
      R"j(a new item (no item parameter provided)","suggestion":"Provide a summary for the new todo item"}})j";
  struct Case {
    Json arguments;
    std::string answer;       // the whole answer, or empty to check only the request
    const char* service;      // nullptr: nothing is sent
    const char* body;
  };
  // The creation case sends only `due_datetime` although both dates are given, while its answer
  // echoes `due` as `due_date`. In the update cases, `updates` lists all five fields with null for
  // those not given, and the message names the changes in the order rename, status, description,
  // due date.
  const Case cases[] = {
      {{{"entity_id", "todo.l"}, {"item", "Milk"}, {"summary", "Oat milk"}}, kNoUpdate, nullptr, nullptr},
      {{{"entity_id", "todo.l"}, {"summary", "Milk"}, {"status", "completed"}}, kUpdateOnly, nullptr, nullptr},
      {{{"entity_id", "todo.l"}, {"rename", "x"}}, kUpdateOnly, nullptr, nullptr},
      {{{"entity_id", "todo.l"}, {"summary", ""}}, kNoSummary, nullptr, nullptr},
      {{{"entity_id", "todo.l"}, {"description", "d"}}, kNoSummary, nullptr, nullptr},
      // Creation: the date-time wins over the date, and `due` is the date.
      {{{"entity_id", "todo.l"}, {"summary", "Milk"}, {"due", "2024-05-01"}, {"due_datetime", "2024-05-01T10:00:00"},
        {"description", "2 l"}},
       R"({"success":true,"entity_id":"todo.l","item":"Milk","description":"2 l","due_date":"2024-05-01",)"
       R"("due_datetime":"2024-05-01T10:00:00","result":[],"message":"Successfully added 'Milk' to todo.l"})",
       "add_item", R"({"entity_id":"todo.l","item":"Milk","description":"2 l","due_datetime":"2024-05-01T10:00:00"})"},
      {{{"entity_id", "todo.l"}, {"summary", "Milk"}, {"due_date", "2024-05-01"}}, "", "add_item",
       R"({"entity_id":"todo.l","item":"Milk","due_date":"2024-05-01"})"},
      // Update: summary is ignored; the changes are told in order.
      {{{"entity_id", "todo.l"}, {"item", "Milk"}, {"summary", "ignored"}, {"status", "completed"}, {"rename", "Oat milk"}},
       R"({"success":true,"entity_id":"todo.l","item":"Milk","updates":{"rename":"Oat milk","status":"completed",)"
       R"("description":null,"due_date":null,"due_datetime":null},"result":[],)"
       R"("message":"Successfully updated 'Milk' in todo.l: renamed to 'Oat milk', status set to 'completed'"})",
       "update_item", R"({"entity_id":"todo.l","item":"Milk","rename":"Oat milk","status":"completed"})"},
      {{{"entity_id", "todo.l"}, {"item", "1"}, {"due_date", "2024-06-01"}, {"description", "x"}},
       R"({"success":true,"entity_id":"todo.l","item":"1","updates":{"rename":null,"status":null,"description":"x",)"
       R"("due_date":"2024-06-01","due_datetime":null},"result":[],)"
       R"("message":"Successfully updated '1' in todo.l: description updated, due date updated"})",
       "update_item", R"({"entity_id":"todo.l","item":"1","description":"x","due_date":"2024-06-01"})"},
  };
  for (const auto& c : cases) {
    ha.clear_records();
    // Every case is called, even when only the request is checked.
    const std::string out = answer("ha_set_todo_item", c.arguments);
    // An empty expected answer means the answer is not compared.
    if (!c.answer.empty()) {
      EXPECT_EQ(out, c.answer) << text(c.arguments);
    }
    const auto sent = posts();
    // A null service means validation refused the call, so nothing may be posted.
    if (!c.service) {
      EXPECT_TRUE(sent.empty()) << text(c.arguments);
      continue;
    }
    // ASSERT so that `sent[0]` below is safe.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, std::string("/api/services/todo/") + c.service);
    // Compared as text, so the key order of the service data matters.
    EXPECT_EQ(sent[0].body, c.body);
  }
}

TEST_F(Todo, RemoveItem) {
  add_list();
  // The service answers [], and `add_list` made the list exist, so the removal stays a success.
  ha.on("POST", "/api/services/todo/remove_item", FakeHa::HttpReply::json(Json::array()));
  // An empty item is neither refused nor changed; it is sent and echoed as given.
  EXPECT_EQ(answer("ha_remove_todo_item", {{"entity_id", "todo.l"}, {"item", ""}}),
            R"({"success":true,"entity_id":"todo.l","item":"","result":[],"message":"Successfully removed '' from todo.l"})");
  EXPECT_EQ(posts().at(0).body, R"({"entity_id":"todo.l","item":""})");
  // A write that succeeds does not read the list.
  ha.on("POST", "/api/services/todo/update_item", FakeHa::HttpReply::json(Json::array()));
  // "done" is not checked against a set of statuses. `value` gives false if `success` is absent.
  ASSERT_TRUE(result_json(call_tool("ha_set_todo_item", {{"entity_id", "todo.l"}, {"item", "x"}, {"status", "done"}}))
                  .value("success", false));
  // A write that succeeds never reads the list's items.
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

// Home Assistant's REST API answers an item the list does not hold with a bare status 500. The list
// is read then: when no item has that uid or that exact summary the answer says so; otherwise the
// failure is passed on as it came (JSON-RPC error -32603).
TEST_F(Todo, ChangingAnItemTheListDoesNotHold) {
  FakeTodoLists lists(ha);
  // One item has a text uid and a summary, one has no uid, one has a numeric uid and a null
  // summary, and one is not an object.
  lists.set_reply("todo.l", Json::parse(R"({"items":[{"uid":"u1","summary":"Milk","status":"needs_action"},
                                                     {"summary":"x-no-uid"},{"uid":7,"summary":null},"odd"]})"));
  const auto trouble = FakeHa::HttpReply::text("500 Internal Server Error\n\nServer got itself in trouble", 500);
  // NotFound gives a RESOURCE_NOT_FOUND result, Passed a JSON-RPC error after reading the list,
  // and Unanswered a JSON-RPC error with no read at all.
  enum Outcome { NotFound, Passed, Unanswered };
  struct Case {
    const char* entity_id;
    const char* item;
    FakeHa::HttpReply reply;
    Outcome outcome;
  };
  const Case cases[] = {
      {"todo.l", "Bread", trouble, NotFound},
      {"todo.l", "milk", trouble, NotFound},  // summaries are matched exactly
      {"todo.l", "7", trouble, NotFound},     // only text uids count
      {"todo.l", "u1", trouble, Passed},
      {"todo.l", "Milk", trouble, Passed},
      {"todo.l", "x-no-uid", FakeHa::HttpReply::text("no", 400), Passed},
      {"todo.gone", "Bread", trouble, Passed},  // the list cannot be read
      // No answer, or a gateway's: the call may have been carried out, so the list is not asked.
      {"todo.l", "Bread", FakeHa::HttpReply::dropping(), Unanswered},
      {"todo.l", "Bread", FakeHa::HttpReply::text("Gateway Timeout", 504), Unanswered},
  };
  // Each case runs once for removal and once for update.
  for (const std::string service : {"remove_item", "update_item"}) {
    for (const auto& c : cases) {
      const std::string where = service + " of '" + c.item + "' in " + c.entity_id;
      ha.clear_records();
      // The lambda owns a copy of the case's reply and returns it for every POST.
      ha.on("POST", "/api/services/todo/" + service, [reply = c.reply](const FakeHa::HttpRequest&) { return reply; });
      Json arguments = {{"entity_id", c.entity_id}, {"item", c.item}};
      // An update needs a change, or it would be refused with the no-update error before any POST.
      if (service == "update_item") arguments["status"] = "completed";
      const auto out = call_tool(service == "update_item" ? "ha_set_todo_item" : "ha_remove_todo_item", arguments);
      if (c.outcome == NotFound) {
        ASSERT_TRUE(out) << where;
        EXPECT_EQ(text(result_json(out)),
                  R"({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Todo item not found in todo.l: )" +
                      std::string(c.item) +
                      R"(","suggestion":"Use ha_get_todo(entity_id='todo.l') to see the items of the list"},)"
                      R"("entity_id":"todo.l","item":")" + c.item + R"("})")
            << where;
      } else {
        ASSERT_FALSE(out) << where;
        EXPECT_EQ(out.error().code, -32603) << where;
        // A dropped request has no status or body, so its message is not checked; otherwise it
        // reads "HTTP <status> from POST <path>: <body>".
        if (!c.reply.drop) {
          EXPECT_EQ(out.error().message, "HTTP " + std::to_string(c.reply.status) + " from POST /api/services/todo/" +
                                             service + ": " + c.reply.body)
              << where;
        }
      }
      // Ids are stripped so the comparison does not depend on how many commands came before.
      const std::vector<Json> read = ha.ws_commands_without_ids();
      if (c.outcome == Unanswered) {
        EXPECT_TRUE(read.empty()) << where;
      } else {
        EXPECT_EQ(read, std::vector<Json>{Json({{"type", "todo/item/list"}, {"entity_id", c.entity_id}})}) << where;
      }
    }
  }
}

}  // namespace
}  // namespace domobridge::testing
