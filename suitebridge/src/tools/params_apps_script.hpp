/*
 * Declares one parameter record per Apps Script tool by pairing an X-macro field list with
 * SUITEBRIDGE_RECORD. Each list is a macro that takes a macro parameter X and calls it once per
 * field with four arguments, so the X that the record machinery passes in decides what each field
 * becomes. The lists for project, deployment, version and metrics lookups hold the same single
 * script_id entry but are separate lists, so editing one leaves the others unchanged. Action
 * values such as "create" or "delete" appear only inside description text, and no list ties
 * deployment_id or version_number to the action that needs them.
 */
#pragma once
// Parameter records of the Apps Script tools, in the order of their first use.
// Each list names: field, type word, presence, description (see tools/record.hpp).
#include "tools/record.hpp"

namespace suitebridge::tools {

// Apps Script

#define LIST_SCRIPT_PROJECTS_PARAMS(X) \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
// The record receives the list macro's name rather than its expansion, because a function-like
// macro name not followed by parentheses is not expanded, so the record macro can then invoke it
// with its own X. Here max_results uses the unsigned U32 type word and defaults_to(10), and the
// description restates that 10 by hand, so a change to the default must be made in both places;
// ListScriptProcessesParams repeats the same pairing. Every optional field in these lists has an
// Opt-prefixed type word, while defaulted and required fields do not.
SUITEBRIDGE_RECORD(ListScriptProjectsParams, LIST_SCRIPT_PROJECTS_PARAMS)

// Shared by script_get_project, script_delete_project, script_get_content.
#define SCRIPT_PROJECT_ID_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)")
SUITEBRIDGE_RECORD(ScriptProjectIdParams, SCRIPT_PROJECT_ID_PARAMS)

#define CREATE_SCRIPT_PROJECT_PARAMS(X) \
  X(title, String, required, R"(Project title)") \
  X(parent_id, OptString, optional, R"(Parent ID (spreadsheet/doc/form ID to bind to, optional))")
SUITEBRIDGE_RECORD(CreateScriptProjectParams, CREATE_SCRIPT_PROJECT_PARAMS)

#define UPDATE_SCRIPT_CONTENT_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)") \
  X(files, JsonList, required, R"(Script files)")
SUITEBRIDGE_RECORD(UpdateScriptContentParams, UPDATE_SCRIPT_CONTENT_PARAMS)

#define RUN_SCRIPT_FUNCTION_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)") \
  X(function, String, required, R"(Function name)") \
  X(parameters, JsonList, defaults_to({}), R"(Parameters (optional))") \
  X(dev_mode, Bool, defaults_to(false), R"(Dev mode (default false))")
SUITEBRIDGE_RECORD(RunScriptFunctionParams, RUN_SCRIPT_FUNCTION_PARAMS)

#define MANAGE_SCRIPT_DEPLOYMENT_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)") \
  X(action, String, required, R"(Action: "create", "update", "delete")") \
  X(deployment_id, OptString, optional, R"(Deployment ID (for update/delete))") \
  X(version_number, OptI64, optional, R"(Version number (for create/update))") \
  X(description, OptString, optional, R"(Description)")
SUITEBRIDGE_RECORD(ManageScriptDeploymentParams, MANAGE_SCRIPT_DEPLOYMENT_PARAMS)

#define LIST_SCRIPT_DEPLOYMENTS_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)")
SUITEBRIDGE_RECORD(ListScriptDeploymentsParams, LIST_SCRIPT_DEPLOYMENTS_PARAMS)

#define LIST_SCRIPT_VERSIONS_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)")
SUITEBRIDGE_RECORD(ListScriptVersionsParams, LIST_SCRIPT_VERSIONS_PARAMS)

#define CREATE_SCRIPT_VERSION_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)") \
  X(description, OptString, optional, R"(Version description)")
SUITEBRIDGE_RECORD(CreateScriptVersionParams, CREATE_SCRIPT_VERSION_PARAMS)

#define GET_SCRIPT_VERSION_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)") \
  X(version_number, I64, required, R"(Version number)")
SUITEBRIDGE_RECORD(GetScriptVersionParams, GET_SCRIPT_VERSION_PARAMS)

#define LIST_SCRIPT_PROCESSES_PARAMS(X) \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
SUITEBRIDGE_RECORD(ListScriptProcessesParams, LIST_SCRIPT_PROCESSES_PARAMS)

#define GET_SCRIPT_METRICS_PARAMS(X) \
  X(script_id, String, required, R"(Script project ID)")
SUITEBRIDGE_RECORD(GetScriptMetricsParams, GET_SCRIPT_METRICS_PARAMS)

#define GENERATE_TRIGGER_CODE_PARAMS(X) \
  X(trigger_type, String, required, R"(Trigger type: "time", "spreadsheet", "document", "form", "calendar")") \
  X(function_name, String, required, R"(Function name to trigger)") \
  X(config, OptJson, optional, R"(Trigger-specific config)")
SUITEBRIDGE_RECORD(GenerateTriggerCodeParams, GENERATE_TRIGGER_CODE_PARAMS)

}  // namespace suitebridge::tools
