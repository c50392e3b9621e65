// Tasks tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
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
