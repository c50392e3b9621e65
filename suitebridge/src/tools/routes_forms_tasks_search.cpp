// Route adapters of the Forms, Tasks and Custom Search tools.
#include "tools/bodies.hpp"
#include "tools/route_start.hpp"
#include "tools/routes.hpp"

namespace suitebridge::tools {

// Each route binds the raw arguments pointer to its own record and hands the bound result, record
// or RpcError, to start_tool with the server and its run function. No shared id binder is used in
// this file, so every route's arguments come from its own record.
vexa::mcp::Outcome route_forms_create(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateFormParams>(arguments), server, &run_forms_create);
}

// Reading a form binds FormIdParams directly, and publish settings, responses and batch updates
// each bind a record of their own.
vexa::mcp::Outcome route_forms_get(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<FormIdParams>(arguments), server, &run_forms_get);
}

vexa::mcp::Outcome route_forms_set_publish_settings(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SetFormPublishParams>(arguments), server, &run_forms_set_publish_settings);
}

// A single response and the response list bind separate records, GetFormResponseParams and
// ListFormResponsesParams.
vexa::mcp::Outcome route_forms_get_response(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetFormResponseParams>(arguments), server, &run_forms_get_response);
}

vexa::mcp::Outcome route_forms_list_responses(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListFormResponsesParams>(arguments), server, &run_forms_list_responses);
}

vexa::mcp::Outcome route_forms_batch_update(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<BatchUpdateFormParams>(arguments), server, &run_forms_batch_update);
}

// The Tasks routes pair a read, a list and a manage route for tasks with the same three for task
// lists, each bound to its own record.
vexa::mcp::Outcome route_tasks_get(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetTaskParams>(arguments), server, &run_tasks_get);
}

vexa::mcp::Outcome route_tasks_list(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListTasksParams>(arguments), server, &run_tasks_list);
}

// Every change to a task goes through this one route and its ManageTaskParams record; there are no
// separate create, update or delete routes here.
vexa::mcp::Outcome route_tasks_manage(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ManageTaskParams>(arguments), server, &run_tasks_manage);
}

vexa::mcp::Outcome route_tasks_list_task_lists(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListTaskListsParams>(arguments), server, &run_tasks_list_task_lists);
}

vexa::mcp::Outcome route_tasks_get_task_list(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetTaskListParams>(arguments), server, &run_tasks_get_task_list);
}

vexa::mcp::Outcome route_tasks_manage_task_list(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ManageTaskListParams>(arguments), server, &run_tasks_manage_task_list);
}

// Custom search and engine info bind separate records, even though both belong to the Custom
// Search tools.
vexa::mcp::Outcome route_search_custom(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CustomSearchParams>(arguments), server, &run_search_custom);
}

vexa::mcp::Outcome route_search_get_engine_info(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetSearchEngineInfoParams>(arguments), server, &run_search_get_engine_info);
}

}  // namespace suitebridge::tools
