// Changing tasks: create, update (a read, a merge, a write), delete, complete, move, and clearing the
// completed tasks of a list.
#include "tasks/manage.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "google/dates.hpp"
#include "google/reply.hpp"
#include "tasks/common.hpp"
#include "tasks/tools.hpp"

namespace suitebridge::tasks {

namespace {

using nlohmann::json;

// Fails with "task_id is required for <action> action" when the id is absent; manage_task calls
// this before each action in kNeedingTask, so those actions may dereference p.task_id.
vexa::Result<void> require_task_id(const tools::ManageTaskParams& p, std::string_view action) {
  if (!p.task_id) return vexa::fail(fmt::format("task_id is required for {} action", action));
  return {};
}

// Refuses a `due` of the caller's that names a day that does not exist (google/dates.hpp).
vexa::Result<void> check_due(const std::optional<json>& task) {
  // A task with no text due passes; only a due given as text is checked.
  const auto due = task ? google::text_member(*task, "due") : std::nullopt;
  if (!due) return {};
  return google::check_date("due", *due);
}

// Tasks takes `due` only as an RFC 3339 timestamp and keeps its date alone: a date given alone is sent
// at midnight UTC of that day. Any other value is sent as it is.
void due_as_timestamp(json& task) {
  if (!task.is_object()) return;
  const auto due = task.find("due");
  // Only a string holding a date alone gets "T00:00:00.000Z" appended; a full timestamp, a
  // non-string value or a missing due is left untouched.
  if (due == task.end() || !due->is_string() || !google::date_alone(due->get_ref<const std::string&>())) return;
  *due = due->get<std::string>() + "T00:00:00.000Z";
}

vexa::Result<json> create_task(const GoogleClient& client, const tools::ManageTaskParams& p) {
  // The due check runs before the body is touched, so a bad date fails without any request.
  if (auto checked = check_due(p.task); !checked) return vexa::fail(checked.error());
  // A missing task becomes an empty object; a task that is not an object is sent as it is, with
  // nothing moved into the query.
  json body = p.task.value_or(json::object());
  TaskQuery query;
  if (body.is_object()) {
    // `parent` and `previous` place the new task; the API takes them in the query, not the body.
    for (const auto& [literal, name] : {std::pair{google::Literal("parent"), "parent"},
                                        std::pair{google::Literal("previous"), "previous"}}) {
      if (auto text = google::text_member(body, name)) query.emplace_back(literal, std::move(*text));
      // Erased even when it is not a text, so a non-text parent or previous is dropped from the
      // body instead of being sent.
      body.erase(name);
    }
  }
  due_as_timestamp(body);
  auto reply = client.post(url_with_query(tasks_url(client, p.task_list_id), query), body);
  if (!reply) return vexa::fail(reply.error());
  std::string summary = fmt::format("Created task '{}'", title_or(*reply, "(untitled)"));
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> update_task(const GoogleClient& client, const tools::ManageTaskParams& p) {
  // Built once and used for both the read and the write, so both calls address the same task.
  const auto url = task_url(client, p.task_list_id, *p.task_id);
  // An id that cannot be a path segment says so, rather than hiding behind the fetch's message.
  if (const vexa::Error* spoiled = url.error()) return vexa::fail(*spoiled);
  if (auto checked = check_due(p.task); !checked) return vexa::fail(checked.error());
  auto current = client.get(url);
  // A failed read adds context to its error and stops before any write.
  if (!current) return vexa::fail(current.error().context("Failed to fetch current task for merge"));
  json body = std::move(*current);
  if (body.is_object() && p.task && p.task->is_object()) {
    // The caller's members overwrite the fetched ones at the top level only: a nested object the
    // caller gives replaces the fetched one whole.
    for (const auto& [name, value] : p.task->items()) body[name] = value;
  }
  // Converts after the merge, so a due the caller gave as a date alone is sent as a timestamp.
  due_as_timestamp(body);
  auto reply = client.patch(url, body);
  if (!reply) return vexa::fail(reply.error());
  std::string summary = fmt::format("Updated task '{}'", title_or(*reply, "(untitled)"));
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> delete_task(const GoogleClient& client, const tools::ManageTaskParams& p) {
  auto reply = client.delete_(task_url(client, p.task_list_id, *p.task_id));
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["status"] = "deleted";
  // The summary names the task by id, because the delete reply is not read for a title.
  result["summary"] = fmt::format("Deleted task '{}'", *p.task_id);
  result["task_id"] = *p.task_id;
  return result;
}

vexa::Result<json> complete_task(const GoogleClient& client, const tools::ManageTaskParams& p) {
  // The PATCH body holds the status alone, with no read first, unlike update_task.
  auto reply = client.patch(task_url(client, p.task_list_id, *p.task_id), json{{"status", "completed"}});
  if (!reply) return vexa::fail(reply.error());
  std::string summary = fmt::format("Completed task '{}'", title_or(*reply, "(untitled)"));
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> move_task(const GoogleClient& client, const tools::ManageTaskParams& p) {
  TaskQuery query;
  // Unlike create, parent, previous and destinationTasklist are read from p.task only for the
  // query; the POST body is always an empty object.
  if (p.task && p.task->is_object()) {
    for (const auto& [literal, name] : {std::pair{google::Literal("parent"), "parent"},
                                        std::pair{google::Literal("previous"), "previous"},
                                        std::pair{google::Literal("destinationTasklist"), "destinationTasklist"}}) {
      if (auto text = google::text_member(*p.task, name)) query.emplace_back(literal, std::move(*text));
    }
  }
  auto url = task_url(client, p.task_list_id, *p.task_id);
  url.path("/move");
  auto reply = client.post(url_with_query(std::move(url), query), json::object());
  if (!reply) return vexa::fail(reply.error());
  std::string summary = fmt::format("Moved task '{}'", title_or(*reply, "(untitled)"));
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> clear_completed(const GoogleClient& client, const tools::ManageTaskParams& p) {
  // Needs no task id; the reply is not read beyond success, and the result names the list.
  auto reply = client.post(clear_url(client, p.task_list_id), json::object());
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["status"] = "cleared";
  result["summary"] = fmt::format("Cleared completed tasks from list '{}'", p.task_list_id);
  return result;
}

}  // namespace

google::Url url_with_query(google::Url url, const TaskQuery& pairs) {
  // Appends each pair in order through url.query; an empty TaskQuery returns the address
  // unchanged.
  for (const auto& [name, value] : pairs) url.query(name, value);
  return url;
}

vexa::Result<json> manage_task(const GoogleClient& client, const tools::ManageTaskParams& p) {
  using Action = vexa::Result<json> (*)(const GoogleClient&, const tools::ManageTaskParams&);
  // Actions that need task_id; create and clear_completed are checked first and need none.
  static constexpr std::pair<std::string_view, Action> kNeedingTask[] = {
      {"update", update_task}, {"delete", delete_task}, {"complete", complete_task}, {"move", move_task}};
  if (p.action == "create") return create_task(client, p);
  if (p.action == "clear_completed") return clear_completed(client, p);
  for (const auto& [name, action] : kNeedingTask) {
    if (p.action != name) continue;
    // The id check comes before the call, so none of these actions ever sees an absent task_id.
    if (auto checked = require_task_id(p, name); !checked) return vexa::fail(checked.error());
    return action(client, p);
  }
  return vexa::fail(fmt::format(
      "Invalid action '{}'. Must be one of: create, update, delete, complete, move, clear_completed", p.action));
}

vexa::Result<json> run_tasks_manage(const GoogleClient& client, tools::ManageTaskParams&& p) {
  // Passes the moved-in params on by reference; manage_task only reads them during the call.
  return manage_task(client, p);
}

}  // namespace suitebridge::tasks
