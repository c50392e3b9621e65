// The tools whose bodies are not built yet. Each answers JSON-RPC error -32603 "<tool name> is not
// available yet". Building a tool's body in its module file removes its line here.
#include <string>

#include "tools/bodies.hpp"

namespace domobridge::tools {
namespace {

// Builds the RPC error directly as the unexpected side of an Outcome, with code -32603 and an
// empty third member. Example: not_available("ha_get_zone") fails with "ha_get_zone is not
// available yet". The tool text is copied into a std::string before the suffix is appended, so the
// pointer is read only during this call.
vexa::mcp::Outcome not_available(const char* tool) {
  return std::unexpected(vexa::mcp::RpcError{-32603, std::string(tool) + " is not available yet", {}});
}

}  // namespace

// Defines one run_<tool> body that ignores both its context and its parameter record. ## pastes
// the tool name onto the run_ prefix, and #tool turns that same name into the literal passed to
// not_available, so the message always names the tool exactly as written. Example:
// DOMO_NOT_AVAILABLE(ha_get_zone, GetZoneParams) defines run_ha_get_zone(const ToolCallContext&,
// params::GetZoneParams&&), which fails with "ha_get_zone is not available yet". The Params
// argument is looked up inside params::, so it must name a record declared there.
#define DOMO_NOT_AVAILABLE(tool, Params)                                                    \
  vexa::mcp::Outcome run_##tool(const ToolCallContext&, params::Params&&) { return not_available(#tool); }

DOMO_NOT_AVAILABLE(ha_bulk_control, BulkControlParams)
DOMO_NOT_AVAILABLE(ha_get_operation_status, GetOperationStatusParams)
DOMO_NOT_AVAILABLE(ha_config_get_automation, GetAutomationParams)
DOMO_NOT_AVAILABLE(ha_config_set_automation, SetAutomationParams)
DOMO_NOT_AVAILABLE(ha_config_remove_automation, RemoveAutomationParams)
DOMO_NOT_AVAILABLE(ha_config_get_script, GetScriptParams)
DOMO_NOT_AVAILABLE(ha_config_set_script, SetScriptParams)
DOMO_NOT_AVAILABLE(ha_config_remove_script, RemoveScriptParams)
DOMO_NOT_AVAILABLE(ha_config_get_dashboard, GetDashboardParams)
DOMO_NOT_AVAILABLE(ha_config_set_dashboard, SetDashboardParams)
DOMO_NOT_AVAILABLE(ha_config_delete_dashboard, DeleteDashboardParams)
DOMO_NOT_AVAILABLE(ha_config_list_dashboard_resources, ListResourcesParams)
DOMO_NOT_AVAILABLE(ha_config_set_dashboard_resource, SetResourceParams)
DOMO_NOT_AVAILABLE(ha_config_delete_dashboard_resource, DeleteResourceParams)
DOMO_NOT_AVAILABLE(ha_config_list_helpers, ListHelpersParams)
DOMO_NOT_AVAILABLE(ha_config_set_helper, SetHelperParams)
DOMO_NOT_AVAILABLE(ha_config_remove_helper, RemoveHelperParams)
DOMO_NOT_AVAILABLE(ha_get_helper_schema, GetHelperSchemaParams)
DOMO_NOT_AVAILABLE(ha_set_config_entry_helper, SetConfigEntryHelperParams)
DOMO_NOT_AVAILABLE(ha_config_list_areas, ListAreasParams)
DOMO_NOT_AVAILABLE(ha_config_set_area, SetAreaParams)
DOMO_NOT_AVAILABLE(ha_config_remove_area, RemoveAreaParams)
DOMO_NOT_AVAILABLE(ha_config_list_floors, ListFloorsParams)
DOMO_NOT_AVAILABLE(ha_config_set_floor, SetFloorParams)
DOMO_NOT_AVAILABLE(ha_config_remove_floor, RemoveFloorParams)
DOMO_NOT_AVAILABLE(ha_config_get_label, GetLabelParams)
DOMO_NOT_AVAILABLE(ha_config_set_label, SetLabelParams)
DOMO_NOT_AVAILABLE(ha_config_remove_label, RemoveLabelParams)
DOMO_NOT_AVAILABLE(ha_config_get_category, GetCategoryParams)
DOMO_NOT_AVAILABLE(ha_config_set_category, SetCategoryParams)
DOMO_NOT_AVAILABLE(ha_config_remove_category, RemoveCategoryParams)
DOMO_NOT_AVAILABLE(ha_config_list_groups, ListGroupsParams)
DOMO_NOT_AVAILABLE(ha_config_set_group, SetGroupParams)
DOMO_NOT_AVAILABLE(ha_config_remove_group, RemoveGroupParams)
DOMO_NOT_AVAILABLE(ha_get_zone, GetZoneParams)
DOMO_NOT_AVAILABLE(ha_set_zone, SetZoneParams)
DOMO_NOT_AVAILABLE(ha_remove_zone, RemoveZoneParams)
DOMO_NOT_AVAILABLE(ha_config_get_calendar_events, GetCalendarEventsParams)
DOMO_NOT_AVAILABLE(ha_config_set_calendar_event, SetCalendarEventParams)
DOMO_NOT_AVAILABLE(ha_config_remove_calendar_event, RemoveCalendarEventParams)
DOMO_NOT_AVAILABLE(ha_get_todo, GetTodoParams)
DOMO_NOT_AVAILABLE(ha_set_todo_item, SetTodoItemParams)
DOMO_NOT_AVAILABLE(ha_remove_todo_item, RemoveTodoItemParams)
DOMO_NOT_AVAILABLE(ha_get_history, GetHistoryParams)
DOMO_NOT_AVAILABLE(ha_get_logs, GetLogsParams)
DOMO_NOT_AVAILABLE(ha_get_automation_traces, GetAutomationTracesParams)
DOMO_NOT_AVAILABLE(ha_get_integration, GetIntegrationParams)
DOMO_NOT_AVAILABLE(ha_set_integration_enabled, SetIntegrationEnabledParams)
DOMO_NOT_AVAILABLE(ha_delete_config_entry, DeleteIntegrationParams)
DOMO_NOT_AVAILABLE(ha_get_blueprint, GetBlueprintParams)
DOMO_NOT_AVAILABLE(ha_import_blueprint, ImportBlueprintParams)
DOMO_NOT_AVAILABLE(ha_get_camera_image, GetCameraImageParams)
DOMO_NOT_AVAILABLE(ha_list_files, ListFilesParams)
DOMO_NOT_AVAILABLE(ha_read_file, ReadFileParams)
DOMO_NOT_AVAILABLE(ha_write_file, WriteFileParams)
DOMO_NOT_AVAILABLE(ha_delete_file, DeleteFileParams)
DOMO_NOT_AVAILABLE(ha_hacs_search, HacsSearchParams)
DOMO_NOT_AVAILABLE(ha_hacs_repository_info, HacsInfoParams)
DOMO_NOT_AVAILABLE(ha_hacs_add_repository, HacsAddParams)
DOMO_NOT_AVAILABLE(ha_hacs_download, HacsDownloadParams)
DOMO_NOT_AVAILABLE(ha_get_addon, GetAddonParams)
DOMO_NOT_AVAILABLE(ha_call_addon_api, CallAddonApiParams)
DOMO_NOT_AVAILABLE(ha_check_config, CheckConfigParams)
DOMO_NOT_AVAILABLE(ha_restart, RestartParams)
DOMO_NOT_AVAILABLE(ha_reload_core, ReloadCoreParams)
DOMO_NOT_AVAILABLE(ha_get_system_health, GetSystemHealthParams)
DOMO_NOT_AVAILABLE(ha_get_updates, GetUpdatesParams)
DOMO_NOT_AVAILABLE(ha_eval_template, EvalTemplateParams)
DOMO_NOT_AVAILABLE(ha_report_issue, ReportIssueParams)
DOMO_NOT_AVAILABLE(ha_install_mcp_tools, InstallMcpToolsParams)
DOMO_NOT_AVAILABLE(ha_get_entity_exposure, GetEntityExposureParams)
DOMO_NOT_AVAILABLE(ha_config_set_yaml, ConfigSetYamlParams)
DOMO_NOT_AVAILABLE(ha_backup_create, BackupCreateParams)
DOMO_NOT_AVAILABLE(ha_backup_restore, BackupRestoreParams)

}  // namespace domobridge::tools
