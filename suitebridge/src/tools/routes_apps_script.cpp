// Route adapters of the Apps Script tools.
#include "tools/bodies.hpp"
#include "tools/route_start.hpp"
#include "tools/routes.hpp"

namespace suitebridge::tools {

// Returns the binding result unchanged, error included; route_script_get_project,
// route_script_delete_project and route_script_get_content start their bodies from it, so all
// three accept and reject the same arguments.
std::expected<ScriptProjectIdParams, vexa::mcp::RpcError> extract_script_project_id_params(const nlohmann::json* arguments) {
  return bind_arguments<ScriptProjectIdParams>(arguments);
}

// ListScriptProjectsParams is bound first and only a successful record reaches
// run_script_list_projects; on failure start_tool returns the RpcError as this call's Outcome and
// the body never runs.
vexa::mcp::Outcome route_script_list_projects(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListScriptProjectsParams>(arguments), server, &run_script_list_projects);
}

vexa::mcp::Outcome route_script_get_project(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // Goes through the shared reader instead of bind_arguments; the bound record is moved into
  // run_script_get_project, so the body owns it.
  return start_tool(extract_script_project_id_params(arguments), server, &run_script_get_project);
}

vexa::mcp::Outcome route_script_create_project(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateScriptProjectParams>(arguments), server, &run_script_create_project);
}

vexa::mcp::Outcome route_script_delete_project(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // Binds exactly as get_project does and adds no step of its own before
  // run_script_delete_project; whatever sets the two calls apart happens in the body.
  return start_tool(extract_script_project_id_params(arguments), server, &run_script_delete_project);
}

vexa::mcp::Outcome route_script_get_content(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(extract_script_project_id_params(arguments), server, &run_script_get_content);
}

vexa::mcp::Outcome route_script_update_content(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<UpdateScriptContentParams>(arguments), server, &run_script_update_content);
}

vexa::mcp::Outcome route_script_run_function(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // RunScriptFunctionParams is bound as a whole before run_script_run_function starts, so
  // arguments that fail to bind end the call before the body is reached.
  return start_tool(bind_arguments<RunScriptFunctionParams>(arguments), server, &run_script_run_function);
}

vexa::mcp::Outcome route_script_manage_deployment(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ManageScriptDeploymentParams>(arguments), server, &run_script_manage_deployment);
}

vexa::mcp::Outcome route_script_list_deployments(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListScriptDeploymentsParams>(arguments), server, &run_script_list_deployments);
}

vexa::mcp::Outcome route_script_list_versions(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListScriptVersionsParams>(arguments), server, &run_script_list_versions);
}

vexa::mcp::Outcome route_script_create_version(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // Binds CreateScriptVersionParams, a record separate from the GetScriptVersionParams that
  // route_script_get_version binds below.
  return start_tool(bind_arguments<CreateScriptVersionParams>(arguments), server, &run_script_create_version);
}

vexa::mcp::Outcome route_script_get_version(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetScriptVersionParams>(arguments), server, &run_script_get_version);
}

vexa::mcp::Outcome route_script_list_processes(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListScriptProcessesParams>(arguments), server, &run_script_list_processes);
}

vexa::mcp::Outcome route_script_get_metrics(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetScriptMetricsParams>(arguments), server, &run_script_get_metrics);
}

vexa::mcp::Outcome route_script_generate_trigger_code(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GenerateTriggerCodeParams>(arguments), server, &run_script_generate_trigger_code);
}

}  // namespace suitebridge::tools
