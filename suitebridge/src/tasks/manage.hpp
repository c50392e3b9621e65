#pragma once
// The work of tasks_manage, and the query pairs that its actions add to an address.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "tools/params_forms_tasks_search.hpp"
#include "vexa/error.hpp"

namespace suitebridge::tasks {

// Query pairs of the task actions: a fixed name and a caller's value.
using TaskQuery = std::vector<std::pair<google::Literal, std::string>>;

// `url` with the pairs appended as its query, in order, each value form-encoded, so that a value
// holding "&", "=" or "#" stays one value. No pairs leave the address as it is.
[[nodiscard]] google::Url url_with_query(google::Url url, const TaskQuery& pairs);

// Creates, updates, deletes, completes or moves a task, or clears the completed tasks of a list.
[[nodiscard]] vexa::Result<nlohmann::json> manage_task(const google::GoogleClient& client,
                                                       const tools::ManageTaskParams& p);

}  // namespace suitebridge::tasks
