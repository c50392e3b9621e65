#pragma once
// The Tasks tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; the bodies not built yet are in not_available*.cpp of this folder.
#include "tools/frame.hpp"
#include "tools/params_forms_tasks_search.hpp"

namespace suitebridge::tasks {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_tasks_get(const GoogleClient&, tools::GetTaskParams&&);
vexa::Result<nlohmann::json> run_tasks_list(const GoogleClient&, tools::ListTasksParams&&);
vexa::Result<nlohmann::json> run_tasks_manage(const GoogleClient&, tools::ManageTaskParams&&);
vexa::Result<nlohmann::json> run_tasks_list_task_lists(const GoogleClient&, tools::ListTaskListsParams&&);
vexa::Result<nlohmann::json> run_tasks_get_task_list(const GoogleClient&, tools::GetTaskListParams&&);
vexa::Result<nlohmann::json> run_tasks_manage_task_list(const GoogleClient&, tools::ManageTaskListParams&&);

}  // namespace suitebridge::tasks
