#pragma once
// The Apps Script tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; the bodies not built yet are in not_available*.cpp of this folder.
#include "tools/frame.hpp"
#include "tools/params_apps_script.hpp"

namespace suitebridge::apps_script {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_script_list_projects(const GoogleClient&, tools::ListScriptProjectsParams&&);
vexa::Result<nlohmann::json> run_script_get_project(const GoogleClient&, tools::ScriptProjectIdParams&&);
vexa::Result<nlohmann::json> run_script_create_project(const GoogleClient&, tools::CreateScriptProjectParams&&);
vexa::Result<nlohmann::json> run_script_delete_project(const GoogleClient&, tools::ScriptProjectIdParams&&);
vexa::Result<nlohmann::json> run_script_get_content(const GoogleClient&, tools::ScriptProjectIdParams&&);
vexa::Result<nlohmann::json> run_script_update_content(const GoogleClient&, tools::UpdateScriptContentParams&&);
vexa::Result<nlohmann::json> run_script_run_function(const GoogleClient&, tools::RunScriptFunctionParams&&);
vexa::Result<nlohmann::json> run_script_manage_deployment(const GoogleClient&, tools::ManageScriptDeploymentParams&&);
vexa::Result<nlohmann::json> run_script_list_deployments(const GoogleClient&, tools::ListScriptDeploymentsParams&&);
vexa::Result<nlohmann::json> run_script_list_versions(const GoogleClient&, tools::ListScriptVersionsParams&&);
vexa::Result<nlohmann::json> run_script_create_version(const GoogleClient&, tools::CreateScriptVersionParams&&);
vexa::Result<nlohmann::json> run_script_get_version(const GoogleClient&, tools::GetScriptVersionParams&&);
vexa::Result<nlohmann::json> run_script_list_processes(const GoogleClient&, tools::ListScriptProcessesParams&&);
vexa::Result<nlohmann::json> run_script_get_metrics(const GoogleClient&, tools::GetScriptMetricsParams&&);
// Needs no Google client; its answer is the generated code as one text item.
vexa::Result<tools::TextAnswer> run_script_generate_trigger_code(tools::GenerateTriggerCodeParams&&);

}  // namespace suitebridge::apps_script
