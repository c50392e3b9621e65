// Apps Script tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "apps_script/tools.hpp"

namespace suitebridge::apps_script {

SUITEBRIDGE_NOT_AVAILABLE(script_list_projects, ListScriptProjectsParams)
SUITEBRIDGE_NOT_AVAILABLE(script_get_project, ScriptProjectIdParams)
SUITEBRIDGE_NOT_AVAILABLE(script_create_project, CreateScriptProjectParams)
SUITEBRIDGE_NOT_AVAILABLE(script_delete_project, ScriptProjectIdParams)
SUITEBRIDGE_NOT_AVAILABLE(script_get_content, ScriptProjectIdParams)
SUITEBRIDGE_NOT_AVAILABLE(script_update_content, UpdateScriptContentParams)
SUITEBRIDGE_NOT_AVAILABLE(script_run_function, RunScriptFunctionParams)
SUITEBRIDGE_NOT_AVAILABLE(script_manage_deployment, ManageScriptDeploymentParams)
SUITEBRIDGE_NOT_AVAILABLE(script_list_deployments, ListScriptDeploymentsParams)
SUITEBRIDGE_NOT_AVAILABLE(script_list_versions, ListScriptVersionsParams)
SUITEBRIDGE_NOT_AVAILABLE(script_create_version, CreateScriptVersionParams)
SUITEBRIDGE_NOT_AVAILABLE(script_get_version, GetScriptVersionParams)
SUITEBRIDGE_NOT_AVAILABLE(script_list_processes, ListScriptProcessesParams)
SUITEBRIDGE_NOT_AVAILABLE(script_get_metrics, GetScriptMetricsParams)
vexa::Result<tools::TextAnswer> run_script_generate_trigger_code(tools::GenerateTriggerCodeParams&&) {
  return std::unexpected(tools::not_available("script_generate_trigger_code"));
}

}  // namespace suitebridge::apps_script
