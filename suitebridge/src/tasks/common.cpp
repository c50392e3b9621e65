/*
 * Builds the Tasks API addresses used by the Tasks tools and renders one task as a display line.
 * Each address starts from client.url on the Tasks host. List and task ids go in through segment,
 * while fixed parts such as "/tasks" and "/clear" go in through path, so task_url extends
 * tasks_url and task_list_url extends task_lists_url. task_line reads a task's status, title, due
 * and notes, and shows its notes cut to 60 bytes on one line.
 */
#include "tasks/common.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "tools/frame.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::tasks {

namespace {

// Notes are shown up to this many bytes, cut back to a character boundary.
constexpr std::size_t kNotesBytes = 60;

}  // namespace

google::Url task_lists_url(const google::GoogleClient& client) {
  return client.url(google::Host::TasksApi, "/tasks/v1/users/@me/lists");
}

google::Url task_list_url(const google::GoogleClient& client, std::string_view list_id) {
  auto url = task_lists_url(client);
  url.segment(list_id);
  return url;
}

google::Url tasks_url(const google::GoogleClient& client, std::string_view list_id) {
  auto url = client.url(google::Host::TasksApi, "/tasks/v1/lists");
  url.segment(list_id).path("/tasks");
  return url;
}

google::Url task_url(const google::GoogleClient& client, std::string_view list_id, std::string_view task_id) {
  auto url = tasks_url(client, list_id);
  url.segment(task_id);
  return url;
}

google::Url clear_url(const google::GoogleClient& client, std::string_view list_id) {
  auto url = client.url(google::Host::TasksApi, "/tasks/v1/lists");
  url.segment(list_id).path("/clear");
  return url;
}

std::string title_or(const nlohmann::json& value, std::string_view fallback) {
  return google::text_member(value, "title").value_or(std::string(fallback));
}

std::string task_line(const nlohmann::json& task, std::string_view untitled, bool with_notes) {
  // Only the exact status "completed" counts as done; a missing or different status shows an empty
  // box.
  const bool completed = google::text_member(task, "status") == "completed";
  std::string line = (completed ? "\u2611 " : "\u2610 ") + title_or(task, untitled);
  if (completed) {
    line += " (completed)";
  } else if (auto due = google::text_member(task, "due")) {
    // The due date is shown only for tasks that are not completed.
    line += " -- Due: " + std::string(tools::date_part(*due));
  }
  if (with_notes) {
    if (auto notes = google::text_member(task, "notes"); notes && !notes->empty()) {
      std::string shown(vexa::utf8_prefix(*notes, kNotesBytes));
      std::replace(shown.begin(), shown.end(), '\n', ' ');
      line += " -- " + shown;
    }
  }
  return line;
}

}  // namespace suitebridge::tasks
