// The Tasks tools against the fake Google, and each of them through the real program.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/drive.hpp"
#include "vexa/fake/google/tasks.hpp"

namespace suitebridge::tasks {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::tasks;

// The collection of the user's task lists; the list tests check it with a maxResults query added.
constexpr const char* kLists = "/tasks/v1/users/@me/lists";

TEST(TaskLists, ListGetAndTheDefaultMarker) {
  GoogleFixture f;
  // The first id carries @default and the third item has no title and a number for its id; the
  // reply also names a next page, but the summary counts only these three items.
  f.google.on("GET", kLists, Reply::json(200, R"({"nextPageToken":"n","items":[
      {"id":"MDE@default","title":"My Tasks"},{"id":"abc","title":"Work"},{"id":5}]})"));
  auto listed = f.call("tasks_list_task_lists", {{"max_results", 500}});
  ASSERT_TRUE(listed.ok) << listed;
  // MDE@default earns the (@default) mark after its title, and the item without a title shows as
  // (untitled).
  EXPECT_EQ(listed.json()["summary"], "Task Lists (3):\n1. My Tasks (@default)\n2. Work\n3. (untitled)");
  // A max_results of 500 is passed through unchanged.
  EXPECT_EQ(f.google.requests()[0].target, std::string(kLists) + "?maxResults=500");

  // A reply without items and one whose items is no array both read as no lists, while an empty
  // array gives a count of zero.
  const std::pair<const char*, const char*> replies[] = {{"{}", "No task lists found."},
                                                         {R"({"items":{}})", "No task lists found."},
                                                         {R"({"items":[]})", "Task Lists (0):"}};
  for (const auto& [reply, summary] : replies) {
    f.google.on("GET", kLists, Reply::json(200, reply));
    // No arguments at all, so max_results falls back to the 10 checked below.
    EXPECT_EQ(f.call("tasks_list_task_lists", json::object()).json()["summary"], summary) << reply;
  }
  // back() is the request of the last loop call.
  EXPECT_EQ(f.google.requests().back().target, std::string(kLists) + "?maxResults=10");

  // The id @default is scripted through the fake's own path helper, which encodes it as the tool
  // does.
  f.google.on("GET", fake::task_list_path("@default"), Reply::json(200, R"({"id":"x","title":"My Tasks"})"));
  auto got = f.call("tasks_get_task_list", {{"task_list_id", "@default"}});
  EXPECT_EQ(got.text, R"json({
  "id": "x",
  "summary": "Task List: My Tasks",
  "title": "My Tasks"
})json");
  // The @ of the id is percent-encoded as %40 within the path segment.
  EXPECT_EQ(f.google.requests().back().target, "/tasks/v1/users/@me/lists/%40default");
}

TEST(TaskLists, CreateUpdateDeleteAndRefusals) {
  GoogleFixture f;
  f.google.on("POST", kLists, Reply::json(200, R"({"id":"L1","title":"Home"})"));
  f.google.on("PATCH", fake::task_list_path("L1"), Reply::json(200, R"({"id":"L1","title":"House"})"));
  f.google.on("DELETE", fake::task_list_path("L1"), Reply::empty(204));
  // On create the task_list_id is ignored: the post goes to the collection and its body holds only
  // the title, as seen[0] shows below.
  EXPECT_EQ(f.call("tasks_manage_task_list", {{"action", "create"}, {"title", "Home"}, {"task_list_id", "ignored"}}).json(),
            json::parse(R"({"id":"L1","title":"Home","summary":"Created task list 'Home'"})"));
  EXPECT_EQ(f.call("tasks_manage_task_list", {{"action", "update"}, {"task_list_id", "L1"}, {"title", "House"}}).json()["summary"],
            "Updated task list to 'House'");
  // Google's 204 has no body, so the answer is built from the id given.
  EXPECT_EQ(f.call("tasks_manage_task_list", {{"action", "delete"}, {"task_list_id", "L1"}}).text, R"json({
  "status": "deleted",
  "summary": "Deleted task list 'L1'",
  "task_list_id": "L1"
})json");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].body, R"({"title":"Home"})");
  // Update is a PATCH carrying only the new title.
  EXPECT_EQ(seen[1].method + " " + seen[1].body, R"(PATCH {"title":"House"})");
  EXPECT_EQ(seen[2].method, "DELETE");

  // Cleared so the check after the refusals sees only what they sent.
  f.google.clear_requests();
  // Action names match case-sensitively, and the path segment check happens before anything is
  // sent.
  const suitebridge::testing::ExpectedRefusal refusals[] = {
      {{{"action", "create"}}, "title is required for create action"},
      {{{"action", "update"}}, "task_list_id is required for update action"},
      {{{"action", "update"}, {"task_list_id", "L1"}}, "title is required for update action"},
      {{{"action", "delete"}, {"title", "x"}}, "task_list_id is required for delete action"},
      {{{"action", "Create"}, {"title", "x"}}, "Invalid action 'Create'. Must be one of: create, update, delete"},
      {{{"action", "delete"}, {"task_list_id", ".."}}, "invalid URL path segment \"..\""},
  };
  suitebridge::testing::expect_refusals(f, "tasks_manage_task_list", refusals);
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(ListTasks, OneLinePerTaskWithMarksDatesAndNotes) {
  GoogleFixture f;
  // 59 ASCII bytes then "é" across the 60-byte limit: the cut goes back before the character.
  const std::string notes = std::string(59, 'n') + "\u00e9" + "tail";
  // Covers notes with a newline, a completed task, an untitled task whose due is a date alone, two
  // notes past the 60-byte cut, and an item that is no object.
  const json items = {
      {{"title", "Pay rent"}, {"status", "needsAction"}, {"due", "2025-03-01T00:00:00.000Z"}, {"notes", "line 1\nline 2"}},
      {{"title", "Call"}, {"status", "completed"}, {"due", "2025-02-01T00:00:00.000Z"}},
      {{"status", "needsAction"}, {"due", "2025-04-01"}, {"notes", ""}},
      {{"title", "Long"}, {"notes", notes}},
      {{"title", "Exact"}, {"notes", std::string(61, 'x')}},
      "odd"};
  fake::serve_task_pages(f.google, "@default", {items.dump()});
  auto answer = f.call("tasks_list", json::object());
  ASSERT_TRUE(answer.ok) << answer;
  json expected;
  // The items come back unchanged, the string item too, next to the count and the summary.
  expected["items"] = items;
  expected["resultCount"] = 6;
  // Due shows only its date part; a completed task shows neither due nor notes; empty notes add
  // nothing; 61 x's are cut to 60; the string item counts as a task with no title.
  expected["summary"] = "Tasks (6):\n"
                        "1. \u2610 Pay rent -- Due: 2025-03-01 -- line 1 line 2\n"
                        "2. \u2611 Call (completed)\n"
                        "3. \u2610 (no title) -- Due: 2025-04-01\n"
                        "4. \u2610 Long -- " + std::string(59, 'n') + "\n"
                        "5. \u2610 Exact -- " + std::string(60, 'x') + "\n"
                        "6. \u2610 (no title)";
  EXPECT_EQ(answer.json(), expected);
}

// Tasks completed in Google's own apps are hidden unless showHidden is asked for too; each page asks
// for at most the API's 100, and the paging goes on.
TEST(ListTasks, QueriesOfEachPage) {
  GoogleFixture f;
  // Three pages of 100 tasks each, while 250 are wanted.
  const json page_of_100 = json(std::vector<json>(100, json{{"title", "t"}}));
  fake::serve_task_pages(f.google, "L1", {page_of_100.dump(), page_of_100.dump(), page_of_100.dump()});
  auto answer = f.call("tasks_list", {{"task_list_id", "L1"}, {"max_results", 250}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["resultCount"], 250);
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The fake names its pages page-2, page-3 and so on; the third request asks only for the 250 -
  // 100 - 100 = 50 still wanted.
  EXPECT_EQ(seen[0].target, "/tasks/v1/lists/L1/tasks?maxResults=100&showCompleted=true&showHidden=true");
  EXPECT_EQ(seen[1].target, "/tasks/v1/lists/L1/tasks?maxResults=100&showCompleted=true&showHidden=true&pageToken=page-2");
  EXPECT_EQ(seen[2].target, "/tasks/v1/lists/L1/tasks?maxResults=50&showCompleted=true&showHidden=true&pageToken=page-3");

  f.google.clear_requests();
  fake::serve_task_pages(f.google, "@default", {"[]"});
  // show_completed false sends showCompleted=false and no showHidden pair; a max_results of 0 is
  // sent as 0 and keeps nothing.
  auto open_only = f.call("tasks_list", {{"show_completed", false}, {"max_results", 0}});
  EXPECT_EQ(open_only.text, R"json({
  "items": [],
  "resultCount": 0,
  "summary": "Tasks (0):"
})json");
  EXPECT_EQ(f.google.requests()[0].target, "/tasks/v1/lists/%40default/tasks?maxResults=0&showCompleted=false");
}

TEST(ListTasks, PagingStopsAtTheLimitTheEndOrTenPages) {
  struct Case {
    std::vector<std::string> pages;
    std::uint32_t max_results;
    std::size_t requests;
    std::size_t kept;
  };
  const std::string three = R"([{"title":"a"},{"title":"b"},{"title":"c"}])";
  const std::string one = R"([{"title":"a"}])";
  // `requests` counts what the fake saw and `kept` what the answer holds, both in resultCount and
  // in items.
  const Case cases[] = {
      {{three, three}, 5, 2, 5},                     // the second page gives 3 for 2 wanted: 5 kept
      {{"[]", three}, 5, 2, 3},                      // an empty first page with a token still goes on
      {{one, "[]", one}, 5, 2, 1},                   // an empty later page ends the paging
      {{one, "null", one}, 5, 2, 1},                 // so does one without items
      {{three}, 5, 1, 3},                            // no token: one request
      {std::vector<std::string>(12, one), 50, 10, 10},  // never more than ten requests
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    fake::serve_task_pages(f.google, "L1", c.pages);
    auto answer = f.call("tasks_list", {{"task_list_id", "L1"}, {"max_results", c.max_results}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(f.google.requests().size(), c.requests) << c.pages.size();
    EXPECT_EQ(answer.json()["resultCount"], c.kept) << c.pages.size();
    EXPECT_EQ(answer.json()["items"].size(), c.kept);
  }
  // The second request of the first case asks for the 2 still wanted.
  GoogleFixture f;
  fake::serve_task_pages(f.google, "L1", {three, three});
  ASSERT_TRUE(f.call("tasks_list", {{"task_list_id", "L1"}, {"max_results", 5}}).ok);
  // `query` is the target after the ?; 5 wanted less the 3 kept from the first page leaves 2 to
  // ask for.
  EXPECT_EQ(f.google.requests()[1].query, "maxResults=2&showCompleted=true&showHidden=true&pageToken=page-2");

  // A failing later page fails the call; what came before is dropped.
  f.google.clear_requests();
  fake::serve_task_pages(f.google, "L2", {three, three});
  // This reply hands out page-9, a token the pages served above do not have; the call is expected
  // to end in the fake's 400 for it, with no tasks kept.
  f.google.enqueue("GET", fake::tasks_path("L2"), Reply::json(200, R"({"items":[{}],"nextPageToken":"page-9"})"));
  auto failed = f.call("tasks_list", {{"task_list_id", "L2"}, {"max_results", 5}});
  EXPECT_EQ(failed.code, -32603) << failed;
  EXPECT_EQ(failed.message, "Google API error (400): Invalid page token.");
}

TEST(GetTask, OneLineWithoutNotes) {
  GoogleFixture f;
  f.google.on("GET", fake::task_path("@default", "t1"),
              Reply::json(200, R"({"id":"t1","status":"needsAction","due":"2025-03-01T00:00:00.000Z","notes":"n"})"));
  // The single-task summary reads (untitled) where the list reads (no title), and leaves out the
  // notes that the members still carry.
  EXPECT_EQ(f.call("tasks_get", {{"task_list_id", "@default"}, {"task_id", "t1"}}).text, R"json({
  "due": "2025-03-01T00:00:00.000Z",
  "id": "t1",
  "notes": "n",
  "status": "needsAction",
  "summary": "☐ (untitled) -- Due: 2025-03-01"
})json");
  EXPECT_EQ(f.google.requests()[0].target, "/tasks/v1/lists/%40default/tasks/t1");
}

TEST(ManageTask, CreatePlacesTheTaskThroughTheQuery) {
  GoogleFixture f;
  f.google.on("POST", fake::tasks_path("@default"), Reply::json(200, R"({"id":"t9","title":"Buy milk"})"));
  auto created = f.call("tasks_manage", {{"action", "create"},
                                         {"task", {{"title", "Buy milk"}, {"parent", "p1"}, {"previous", "t0"}, {"due", "2025-03-01"}}}});
  ASSERT_TRUE(created.ok) << created;
  EXPECT_EQ(created.json(), json::parse(R"({"id":"t9","title":"Buy milk","summary":"Created task 'Buy milk'"})"));
  auto seen = f.google.requests();
  EXPECT_EQ(seen[0].target, "/tasks/v1/lists/%40default/tasks?parent=p1&previous=t0");
  // Body members come out in key order, due before title.
  EXPECT_EQ(seen[0].body, R"({"due":"2025-03-01T00:00:00.000Z","title":"Buy milk"})");

  // A parent that is no text is dropped from the body and adds no query; no task posts {}.
  ASSERT_TRUE(f.call("tasks_manage", {{"action", "create"}, {"task", {{"title", "x"}, {"parent", 5}}}}).ok);
  // A create with no task at all posts an empty object.
  ASSERT_TRUE(f.call("tasks_manage", {{"action", "create"}}).ok);
  seen = f.google.requests();
  EXPECT_EQ(seen[1].target, "/tasks/v1/lists/%40default/tasks");
  EXPECT_EQ(seen[1].body, R"({"title":"x"})");
  EXPECT_EQ(seen[2].body, "{}");
}

// Caller values in the query are form-encoded: "&", "=", "#" and "?" cannot add, end or cut pairs.
TEST(ManageTask, QueryValuesCannotAddPairs) {
  GoogleFixture f;
  // Move posts to the task's path with /move added.
  f.google.on("POST", fake::task_path("L1", "t1") + "/move", Reply::json(200, R"({"title":"Moved"})"));
  auto moved = f.call("tasks_manage", {{"action", "move"},
                                       {"task_list_id", "L1"},
                                       {"task_id", "t1"},
                                       {"task", {{"parent", "p&previous=x"}, {"previous", "a#b"}, {"destinationTasklist", "L 2?"},
                                                 {"title", "ignored"}}}});
  ASSERT_TRUE(moved.ok) << moved;
  EXPECT_EQ(moved.json()["summary"], "Moved task 'Moved'");
  const auto request = f.google.requests()[0];
  // Form encoding turns & into %26, = into %3D, # into %23, ? into %3F and a space into +;
  // query_pairs decodes them back to the three values given, and the title stays out of both query
  // and body.
  EXPECT_EQ(request.query, "parent=p%26previous%3Dx&previous=a%23b&destinationTasklist=L+2%3F");
  EXPECT_EQ(request.query_pairs(), (std::vector<std::pair<std::string, std::string>>{
                                       {"parent", "p&previous=x"}, {"previous", "a#b"}, {"destinationTasklist", "L 2?"}}));
  EXPECT_EQ(request.body, "{}");

  ASSERT_TRUE(f.call("tasks_manage", {{"action", "move"}, {"task_list_id", "L1"}, {"task_id", "t1"}}).ok);
  // Without a task the target has no query, not even a ?.
  EXPECT_EQ(f.google.requests()[1].target, "/tasks/v1/lists/L1/tasks/t1/move");
}

TEST(ManageTask, UpdateMergesOverTheFetchedTask) {
  GoogleFixture f;
  const std::string path = fake::task_path("L1", "t1");
  // Update fetches the task with a GET, lays the given members over it and sends the whole of it
  // with a PATCH.
  f.google.on("GET", path, Reply::json(200, R"({"id":"t1","title":"Old","notes":"keep","links":[{"type":"email","link":"https://mail.google.com/x"}]})"));
  f.google.on("PATCH", path, Reply::json(200, R"({"title":"New"})"));
  auto updated = f.call("tasks_manage", {{"action", "update"}, {"task_list_id", "L1"}, {"task_id", "t1"},
                                         {"task", {{"title", "New"}, {"links", json::array()}, {"due", "2025-03-01"}}}});
  ASSERT_TRUE(updated.ok) << updated;
  EXPECT_EQ(updated.json()["summary"], "Updated task 'New'");
  // requests()[1] is the PATCH: the empty links replace the fetched ones instead of merging into
  // them, notes and id come from the fetch, and due gets midnight UTC.
  EXPECT_EQ(f.google.requests()[1].body,
            R"({"due":"2025-03-01T00:00:00.000Z","id":"t1","links":[],"notes":"keep","title":"New"})");

  // Without `task` the fetched task goes back as it was.
  ASSERT_TRUE(f.call("tasks_manage", {{"action", "update"}, {"task_list_id", "L1"}, {"task_id", "t1"}}).ok);
  // requests()[3] is the second PATCH, after its own GET.
  EXPECT_EQ(f.google.requests()[3].body, R"({"id":"t1","links":[{"link":"https://mail.google.com/x","type":"email"}],"notes":"keep","title":"Old"})");

  // A failed fetch has a message of its own and writes nothing.
  f.google.clear_requests();
  // The 404 comes with a Google-style error body.
  f.google.on("GET", path, vexa::fake::drive::error_reply(404, "Task not found."));
  auto missing = f.call("tasks_manage", {{"action", "update"}, {"task_list_id", "L1"}, {"task_id", "t1"}});
  // The tool's own message takes the place of Google's "Task not found." text.
  EXPECT_EQ(missing.message, "Failed to fetch current task for merge");
  // Only the GET went out; no PATCH followed it.
  EXPECT_EQ(f.google.requests().size(), 1u);
}

// Tasks takes `due` only as an RFC 3339 timestamp: a date alone goes at midnight UTC; a timestamp, or
// anything that is no date alone, goes as given (and Google judges it).
TEST(ManageTask, DueDateAloneIsSentAtMidnightUtc) {
  const std::pair<json, json> cases[] = {
      {"2026-12-14", "2026-12-14T00:00:00.000Z"},
      {"2026-12-14T09:30:00Z", "2026-12-14T09:30:00Z"},
      {"2026-12-14T00:00:00.000+02:00", "2026-12-14T00:00:00.000+02:00"},
  };
  for (const auto& [given, sent] : cases) {
    SCOPED_TRACE(given.dump());
    GoogleFixture f;
    const std::string path = fake::task_path("L1", "t1");
    f.google.on("POST", fake::tasks_path("L1"), Reply::json(200, "{}"));
    // The fetched due is replaced by the one given on update.
    f.google.on("GET", path, Reply::json(200, R"({"id":"t1","due":"2025-01-01T00:00:00.000Z"})"));
    f.google.on("PATCH", path, Reply::json(200, "{}"));
    ASSERT_TRUE(f.call("tasks_manage", {{"action", "create"}, {"task_list_id", "L1"}, {"task", {{"due", given}}}}).ok);
    ASSERT_TRUE(f.call("tasks_manage", {{"action", "update"}, {"task_list_id", "L1"}, {"task_id", "t1"},
                                        {"task", {{"due", given}}}}).ok);
    const auto seen = f.google.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(json::parse(seen[0].body), (json{{"due", sent}}));
    // The update body keeps the fetched id next to the new due.
    EXPECT_EQ(json::parse(seen[2].body), (json{{"due", sent}, {"id", "t1"}}));
  }
  const std::pair<json, const char*> malformed[] = {
      {"next friday", "Invalid format: \"next friday\" is malformed"},
      {"2026-1-4", "Invalid format: \"2026-1-4\" is malformed"},
      {20261214, "Invalid value at 'due' (TYPE_STRING), 20261214"},
  };
  for (const auto& [given, refusal] : malformed) {
    SCOPED_TRACE(given.dump());
    GoogleFixture f;
    // The malformed values, the number too, are sent as given; the error answer comes only from
    // the refusal the fake is set up with here.
    f.google.expect_contract_refusal(refusal);
    f.google.on("POST", fake::tasks_path("L1"), Reply::json(200, "{}"));
    auto refused = f.call("tasks_manage", {{"action", "create"}, {"task_list_id", "L1"}, {"task", {{"due", given}}}});
    EXPECT_EQ(refused.code, -32603) << refused;
    ASSERT_EQ(f.google.requests().size(), 1u);
    EXPECT_EQ(json::parse(f.google.requests()[0].body), (json{{"due", given}}));
  }
}

// A `due` whose day does not exist is refused before anything is sent, on create and on update (whose
// fetch of the task is not sent either), whether given as a date alone or as a timestamp.
TEST(ManageTask, DueDatesThatDoNotExistSendNothing) {
  GoogleFixture f;
  f.google.on("POST", fake::tasks_path("L1"), Reply::json(200, "{}"));
  f.google.on("GET", fake::task_path("L1", "t1"), Reply::json(200, R"({"id":"t1"})"));
  f.google.on("PATCH", fake::task_path("L1", "t1"), Reply::json(200, "{}"));
  // Month lengths follow leap years: 2025 and 2026 are not leap years, so February has 28 days,
  // and a month past 12 gets a message of its own.
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {{{"action", "create"}, {"task_list_id", "L1"}, {"task", {{"title", "Pay"}, {"due", "2026-02-31"}}}},
       "Invalid due '2026-02-31': 2026-02 has no day 31 (it has 28 days)"},
      {{{"action", "update"}, {"task_list_id", "L1"}, {"task_id", "t1"}, {"task", {{"due", "2026-02-31"}}}},
       "Invalid due '2026-02-31': 2026-02 has no day 31 (it has 28 days)"},
      {{{"action", "create"}, {"task_list_id", "L1"}, {"task", {{"due", "2025-02-29T00:00:00.000Z"}}}},
       "Invalid due '2025-02-29T00:00:00.000Z': 2025-02 has no day 29 (it has 28 days)"},
      {{{"action", "update"}, {"task_list_id", "L1"}, {"task_id", "t1"}, {"task", {{"due", "2026-13-01"}}}},
       "Invalid due '2026-13-01': there is no month 13 (months are 01 to 12)"},
  };
  suitebridge::testing::expect_refusals(f, "tasks_manage", cases);
  // Nothing went out, not even the GET that an update makes before its PATCH.
  EXPECT_TRUE(f.google.requests().empty());

  // The last day of February of a leap year is a day.
  ASSERT_TRUE(
      f.call("tasks_manage", {{"action", "create"}, {"task_list_id", "L1"}, {"task", {{"due", "2028-02-29"}}}}).ok);
  // 2028 is a leap year, so 02-29 passes and is sent at midnight UTC.
  EXPECT_EQ(f.google.requests().back().body, R"({"due":"2028-02-29T00:00:00.000Z"})");
}

TEST(ManageTask, CompleteDeleteAndClear) {
  GoogleFixture f;
  const std::string path = fake::task_path("@default", "t1");
  // Complete is a PATCH of the status alone.
  f.google.on("PATCH", path, Reply::json(200, R"({"title":"Done","status":"completed"})"));
  f.google.on("DELETE", path, Reply::empty(204));
  f.google.on("POST", "/tasks/v1/lists/%40default/clear", Reply::empty(204));
  // The notes given with complete do not reach the body, which seen[0] below shows holds only the
  // status.
  EXPECT_EQ(f.call("tasks_manage", {{"action", "complete"}, {"task_id", "t1"}, {"task", {{"notes", "x"}}}}).json()["summary"],
            "Completed task 'Done'");
  EXPECT_EQ(f.call("tasks_manage", {{"action", "delete"}, {"task_id", "t1"}}).text, R"json({
  "status": "deleted",
  "summary": "Deleted task 't1'",
  "task_id": "t1"
})json");
  EXPECT_EQ(f.call("tasks_manage", {{"action", "clear_completed"}}).text, R"json({
  "status": "cleared",
  "summary": "Cleared completed tasks from list '@default'"
})json");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].body, R"({"status":"completed"})");
  // Clearing posts an empty object to the list's clear path.
  EXPECT_EQ(seen[2].method + " " + seen[2].target + " " + seen[2].body, "POST /tasks/v1/lists/%40default/clear {}");
}

TEST(ManageTask, RefusalsSendNothing) {
  // A null task_id counts as missing, each action names itself in its message, and an empty or dot
  // task_list_id is refused as a path segment before anything is sent.
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {{{"action", "update"}}, "task_id is required for update action"},
      {{{"action", "delete"}, {"task_id", nullptr}}, "task_id is required for delete action"},
      {{{"action", "complete"}}, "task_id is required for complete action"},
      {{{"action", "move"}}, "task_id is required for move action"},
      {{{"action", "Create"}},
       "Invalid action 'Create'. Must be one of: create, update, delete, complete, move, clear_completed"},
      {{{"action", "update"}, {"task_id", ".."}}, "invalid URL path segment \"..\""},
      {{{"action", "create"}, {"task_list_id", ""}}, "invalid URL path segment \"\""},
      {{{"action", "clear_completed"}, {"task_list_id", "."}}, "invalid URL path segment \".\""},
  };
  GoogleFixture f;
  suitebridge::testing::expect_refusals(f, "tasks_manage", cases);
  // The ids "..", "." and "" are refused in each place a list or task id goes into a path, on the
  // read tools too.
  suitebridge::testing::expect_segment_refusals(f, [](const std::string& id) {
    return std::vector<suitebridge::testing::ToolCall>{{"tasks_list", {{"task_list_id", id}}},
                                                       {"tasks_get", {{"task_list_id", "L1"}, {"task_id", id}}},
                                                       {"tasks_get_task_list", {{"task_list_id", id}}}};
  });
  // Neither set of refusals sent a request.
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(TasksServed, EveryToolAnswersThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  google.on("GET", kLists, Reply::json(200, R"({"items":[{"id":"L1","title":"Home"}]})"));
  google.on("GET", fake::task_list_path("L1"), Reply::json(200, R"({"title":"Home"})"));
  google.on("POST", kLists, Reply::json(200, R"({"title":"Home"})"));
  // Two pages for L1, so tasks_list below counts both of their tasks.
  fake::serve_task_pages(google, "L1", {R"([{"title":"a"}])", R"([{"title":"b","status":"completed"}])"});
  google.on("GET", fake::task_path("L1", "t1"), Reply::json(200, R"({"title":"a"})"));
  google.on("PATCH", fake::task_path("L1", "t1"), Reply::json(200, R"({"title":"a"})"));
  suitebridge::testing::ServedSuitebridge served(google);

  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"tasks_list_task_lists", json::object(), "summary", "Task Lists (1):\n1. Home"},
      {"tasks_get_task_list", {{"task_list_id", "L1"}}, "summary", "Task List: Home"},
      {"tasks_manage_task_list", {{"action", "create"}, {"title", "Home"}}, "summary", "Created task list 'Home'"},
      {"tasks_list", {{"task_list_id", "L1"}}, "summary", "Tasks (2):\n1. \u2610 a\n2. \u2611 b (completed)"},
      {"tasks_get", {{"task_list_id", "L1"}, {"task_id", "t1"}}, "summary", "\u2610 a"},
      {"tasks_manage", {{"action", "complete"}, {"task_list_id", "L1"}, {"task_id", "t1"}}, "summary", "Completed task 'a'"},
  };
  // ASSERT_NO_FATAL_FAILURE ends the test here if any call came back an error.
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));
  // An error answer over pipes keeps its message text as the program wrote it.
  auto refused = served.call("tasks_manage", {{"action", "move"}});
  EXPECT_EQ(refused.message, "task_id is required for move action");
}

}  // namespace
}  // namespace suitebridge::tasks
