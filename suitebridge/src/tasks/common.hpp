#pragma once
// What the Tasks tool bodies share: the addresses of task lists and tasks, and the one-line display of
// a task.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"

namespace suitebridge::tasks {

// /tasks/v1/users/@me/lists, and one list in it (the id one segment: "@default" as %40default).
[[nodiscard]] google::Url task_lists_url(const google::GoogleClient& client);
[[nodiscard]] google::Url task_list_url(const google::GoogleClient& client, std::string_view list_id);
// /tasks/v1/lists/{list}/tasks, one task in it, and /tasks/v1/lists/{list}/clear.
[[nodiscard]] google::Url tasks_url(const google::GoogleClient& client, std::string_view list_id);
[[nodiscard]] google::Url task_url(const google::GoogleClient& client, std::string_view list_id,
                                   std::string_view task_id);
[[nodiscard]] google::Url clear_url(const google::GoogleClient& client, std::string_view list_id);

// The reply's `title`, or `fallback` when it is not a text.
[[nodiscard]] std::string title_or(const nlohmann::json& value, std::string_view fallback);

// One task as a line: "☑" or "☐", a blank, its title (or `untitled`), then " (completed)" or
// " -- Due: {date}"; with `with_notes`, also " -- " and the first 60 bytes of its notes on one line.
[[nodiscard]] std::string task_line(const nlohmann::json& task, std::string_view untitled, bool with_notes);

}  // namespace suitebridge::tasks
