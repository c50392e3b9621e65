// Tasks tools whose bodies are not built yet: each answers "<tool> is not available yet". A body that gets
// built replaces its line here by a function of its own in this folder.
#include <nlohmann/json.hpp>

#include "tasks/tools.hpp"

namespace suitebridge::tasks {

SUITEBRIDGE_NOT_AVAILABLE(tasks_get, GetTaskParams)
SUITEBRIDGE_NOT_AVAILABLE(tasks_list, ListTasksParams)
SUITEBRIDGE_NOT_AVAILABLE(tasks_manage, ManageTaskParams)
SUITEBRIDGE_NOT_AVAILABLE(tasks_list_task_lists, ListTaskListsParams)
SUITEBRIDGE_NOT_AVAILABLE(tasks_get_task_list, GetTaskListParams)
SUITEBRIDGE_NOT_AVAILABLE(tasks_manage_task_list, ManageTaskListParams)

}  // namespace suitebridge::tasks
