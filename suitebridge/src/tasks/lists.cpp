// Reading task lists and tasks, and creating, renaming and deleting task lists.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "tasks/common.hpp"
#include "tasks/tools.hpp"

namespace suitebridge::tasks {

namespace {

using nlohmann::json;

// The Tasks API returns at most 100 tasks a page; a larger maxResults is refused or cut by it.
constexpr std::uint32_t kPageLimit = 100;
// tasks_list reads at most this many pages.
constexpr int kMaxPages = 10;

// Builds the summary "No task lists found." when items is missing or not an array, else a count
// and a numbered line per list; a list with no text title shows "(untitled)".
std::string task_list_listing(const json& reply) {
  const json* items = google::member(reply, "items");
  if (items == nullptr || !items->is_array()) return "No task lists found.";
  std::string out = fmt::format("Task Lists ({}):", items->size());
  std::size_t i = 0;
  for (const json& list : *items) {
    const auto id = google::text_member(list, "id");
    // Any list whose id contains "@default" is marked with " (@default)".
    const bool is_default = id && id->find("@default") != std::string::npos;
    out += fmt::format("\n{}. {}{}", ++i, title_or(list, "(untitled)"), is_default ? " (@default)" : "");
  }
  return out;
}

// The query pairs of one page of tasks. Tasks completed in Google's own apps are hidden unless
// showHidden is set too, so it goes with showCompleted=true.
google::QueryPairs task_page_query(std::uint32_t wanted, bool show_completed, const std::string* token) {
  // Each page asks for at most kPageLimit, so wanted 250 asks for 100; showHidden is added only
  // with showCompleted=true, and pageToken only after the first page.
  google::QueryPairs pairs = {{"maxResults", std::to_string(std::min(wanted, kPageLimit))},
                              {"showCompleted", show_completed ? "true" : "false"}};
  if (show_completed) pairs.emplace_back("showHidden", "true");
  if (token != nullptr) pairs.emplace_back("pageToken", *token);
  return pairs;
}

}  // namespace

vexa::Result<json> run_tasks_list_task_lists(const GoogleClient& client, tools::ListTaskListsParams&& p) {
  // max_results is sent as given in a single request, with no paging, unlike run_tasks_list.
  auto reply = client.get_with_params(task_lists_url(client), {{"maxResults", std::to_string(p.max_results)}});
  if (!reply) return vexa::fail(reply.error());
  std::string summary = task_list_listing(*reply);
  // The summary is built before the reply is moved, because the order in which with_summary's
  // arguments are initialised is not fixed and could leave it reading a moved-from reply.
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_tasks_get_task_list(const GoogleClient& client, tools::GetTaskListParams&& p) {
  auto reply = client.get(task_list_url(client, p.task_list_id));
  if (!reply) return vexa::fail(reply.error());
  std::string summary = "Task List: " + title_or(*reply, "(untitled)");
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_tasks_manage_task_list(const GoogleClient& client, tools::ManageTaskListParams&& p) {
  // Each action checks its own required fields before any request, so a missing title or id fails
  // without a call.
  if (p.action == "create") {
    if (!p.title) return vexa::fail("title is required for create action");
    auto reply = client.post(task_lists_url(client), json{{"title", *p.title}});
    if (!reply) return vexa::fail(reply.error());
    return tools::with_summary(std::move(*reply), fmt::format("Created task list '{}'", *p.title));
  }
  if (p.action == "update") {
    if (!p.task_list_id) return vexa::fail("task_list_id is required for update action");
    if (!p.title) return vexa::fail("title is required for update action");
    auto reply = client.patch(task_list_url(client, *p.task_list_id), json{{"title", *p.title}});
    if (!reply) return vexa::fail(reply.error());
    return tools::with_summary(std::move(*reply), fmt::format("Updated task list to '{}'", *p.title));
  }
  if (p.action == "delete") {
    if (!p.task_list_id) return vexa::fail("task_list_id is required for delete action");
    auto reply = client.delete_(task_list_url(client, *p.task_list_id));
    // The delete reply is not read beyond success; the result is built from the id the caller
    // gave.
    if (!reply) return vexa::fail(reply.error());
    json result;
    result["status"] = "deleted";
    result["summary"] = fmt::format("Deleted task list '{}'", *p.task_list_id);
    result["task_list_id"] = *p.task_list_id;
    return result;
  }
  return vexa::fail(fmt::format("Invalid action '{}'. Must be one of: create, update, delete", p.action));
}

// Reads tasks page by page until max_results are held, no nextPageToken remains, a page comes back
// without items, or kMaxPages pages have been read.
vexa::Result<json> run_tasks_list(const GoogleClient& client, tools::ListTasksParams&& p) {
  const auto url = tasks_url(client, p.task_list_id);
  auto first = client.get_with_params(url, task_page_query(p.max_results, p.show_completed, nullptr));
  if (!first) return vexa::fail(first.error());

  json tasks = google::copied_member(*first, "items", json::array());
  // A non-array items is replaced by an empty array, so the size checks and insert below always
  // work on an array.
  if (!tasks.is_array()) tasks = json::array();
  std::optional<std::string> token = google::text_member(*first, "nextPageToken");
  int pages = 1;
  // With max_results 250 and full pages that each carry a token, this reads 100, then asks for 150
  // (capped to 100), then 50: three pages in all.
  while (token && tasks.size() < p.max_results && pages < kMaxPages) {
    const auto wanted = static_cast<std::uint32_t>(p.max_results - tasks.size());
    auto page = client.get_with_params(url, task_page_query(wanted, p.show_completed, &*token));
    // A failing later page fails the whole call, and the tasks already read are dropped.
    if (!page) return vexa::fail(page.error());
    const json* items = google::member(*page, "items");
    if (items == nullptr || !items->is_array() || items->empty()) break;
    tasks.insert(tasks.end(), items->begin(), items->end());
    ++pages;
    token = google::text_member(*page, "nextPageToken");
  }
  // Keeps at most max_results tasks, the first ones in reply order, whatever the pages returned.
  if (tasks.size() > p.max_results) tasks.erase(tasks.begin() + p.max_results, tasks.end());

  std::string summary = fmt::format("Tasks ({}):", tasks.size());
  std::size_t i = 0;
  // Lines are numbered from 1 and include notes; untitled tasks show "(no title)".
  for (const json& task : tasks) summary += fmt::format("\n{}. {}", ++i, task_line(task, "(no title)", true));
  json result;
  // resultCount is read before tasks is moved into items.
  result["resultCount"] = tasks.size();
  result["items"] = std::move(tasks);
  result["summary"] = std::move(summary);
  return result;
}

vexa::Result<json> run_tasks_get(const GoogleClient& client, tools::GetTaskParams&& p) {
  auto reply = client.get(task_url(client, p.task_list_id, p.task_id));
  if (!reply) return vexa::fail(reply.error());
  // A single task's line leaves out notes, and an untitled task shows "(untitled)" here instead of
  // "(no title)".
  std::string summary = task_line(*reply, "(untitled)", false);
  return tools::with_summary(std::move(*reply), std::move(summary));
}

}  // namespace suitebridge::tasks
