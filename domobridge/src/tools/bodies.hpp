#pragma once
// The tool bodies: one function per tool, called by the tool's route adapter with the bound parameter
// record. Each answers the tool's call result (the JSON-RPC `result` member as text) or a JSON-RPC error.
// Bodies live in their tool module's file; not_available.cpp answers for those that are not built yet.
#include "tools/catalog.hpp"
#include "tools/params.hpp"
#include "vexa/mcp/types.hpp"

namespace domobridge::tools {

// In catalogue order.
vexa::mcp::Outcome run_ha_search_entities(const ToolCallContext& ctx, params::SearchEntitiesParams&& params);
vexa::mcp::Outcome run_ha_get_overview(const ToolCallContext& ctx, params::GetOverviewParams&& params);
vexa::mcp::Outcome run_ha_deep_search(const ToolCallContext& ctx, params::DeepSearchParams&& params);
vexa::mcp::Outcome run_ha_get_state(const ToolCallContext& ctx, params::GetStateParams&& params);
vexa::mcp::Outcome run_ha_call_service(const ToolCallContext& ctx, params::CallServiceParams&& params);
vexa::mcp::Outcome run_ha_bulk_control(const ToolCallContext& ctx, params::BulkControlParams&& params);
vexa::mcp::Outcome run_ha_get_operation_status(const ToolCallContext& ctx, params::GetOperationStatusParams&& params);
vexa::mcp::Outcome run_ha_config_get_automation(const ToolCallContext& ctx, params::GetAutomationParams&& params);
vexa::mcp::Outcome run_ha_config_set_automation(const ToolCallContext& ctx, params::SetAutomationParams&& params);
vexa::mcp::Outcome run_ha_config_remove_automation(const ToolCallContext& ctx, params::RemoveAutomationParams&& params);
vexa::mcp::Outcome run_ha_config_get_script(const ToolCallContext& ctx, params::GetScriptParams&& params);
vexa::mcp::Outcome run_ha_config_set_script(const ToolCallContext& ctx, params::SetScriptParams&& params);
vexa::mcp::Outcome run_ha_config_remove_script(const ToolCallContext& ctx, params::RemoveScriptParams&& params);
vexa::mcp::Outcome run_ha_config_get_dashboard(const ToolCallContext& ctx, params::GetDashboardParams&& params);
vexa::mcp::Outcome run_ha_config_set_dashboard(const ToolCallContext& ctx, params::SetDashboardParams&& params);
vexa::mcp::Outcome run_ha_config_delete_dashboard(const ToolCallContext& ctx, params::DeleteDashboardParams&& params);
vexa::mcp::Outcome run_ha_config_list_dashboard_resources(const ToolCallContext& ctx, params::ListResourcesParams&& params);
vexa::mcp::Outcome run_ha_config_set_dashboard_resource(const ToolCallContext& ctx, params::SetResourceParams&& params);
vexa::mcp::Outcome run_ha_config_delete_dashboard_resource(const ToolCallContext& ctx, params::DeleteResourceParams&& params);
vexa::mcp::Outcome run_ha_config_list_helpers(const ToolCallContext& ctx, params::ListHelpersParams&& params);
vexa::mcp::Outcome run_ha_config_set_helper(const ToolCallContext& ctx, params::SetHelperParams&& params);
vexa::mcp::Outcome run_ha_config_remove_helper(const ToolCallContext& ctx, params::RemoveHelperParams&& params);
vexa::mcp::Outcome run_ha_get_helper_schema(const ToolCallContext& ctx, params::GetHelperSchemaParams&& params);
vexa::mcp::Outcome run_ha_set_config_entry_helper(const ToolCallContext& ctx, params::SetConfigEntryHelperParams&& params);
vexa::mcp::Outcome run_ha_set_entity(const ToolCallContext& ctx, params::SetEntityParams&& params);
vexa::mcp::Outcome run_ha_get_entity(const ToolCallContext& ctx, params::GetEntityParams&& params);
vexa::mcp::Outcome run_ha_remove_entity(const ToolCallContext& ctx, params::RemoveEntityParams&& params);
vexa::mcp::Outcome run_ha_get_device(const ToolCallContext& ctx, params::GetDeviceParams&& params);
vexa::mcp::Outcome run_ha_update_device(const ToolCallContext& ctx, params::UpdateDeviceParams&& params);
vexa::mcp::Outcome run_ha_remove_device(const ToolCallContext& ctx, params::RemoveDeviceParams&& params);
vexa::mcp::Outcome run_ha_config_list_areas(const ToolCallContext& ctx, params::ListAreasParams&& params);
vexa::mcp::Outcome run_ha_config_set_area(const ToolCallContext& ctx, params::SetAreaParams&& params);
vexa::mcp::Outcome run_ha_config_remove_area(const ToolCallContext& ctx, params::RemoveAreaParams&& params);
vexa::mcp::Outcome run_ha_config_list_floors(const ToolCallContext& ctx, params::ListFloorsParams&& params);
vexa::mcp::Outcome run_ha_config_set_floor(const ToolCallContext& ctx, params::SetFloorParams&& params);
vexa::mcp::Outcome run_ha_config_remove_floor(const ToolCallContext& ctx, params::RemoveFloorParams&& params);
vexa::mcp::Outcome run_ha_config_get_label(const ToolCallContext& ctx, params::GetLabelParams&& params);
vexa::mcp::Outcome run_ha_config_set_label(const ToolCallContext& ctx, params::SetLabelParams&& params);
vexa::mcp::Outcome run_ha_config_remove_label(const ToolCallContext& ctx, params::RemoveLabelParams&& params);
vexa::mcp::Outcome run_ha_config_get_category(const ToolCallContext& ctx, params::GetCategoryParams&& params);
vexa::mcp::Outcome run_ha_config_set_category(const ToolCallContext& ctx, params::SetCategoryParams&& params);
vexa::mcp::Outcome run_ha_config_remove_category(const ToolCallContext& ctx, params::RemoveCategoryParams&& params);
vexa::mcp::Outcome run_ha_config_list_groups(const ToolCallContext& ctx, params::ListGroupsParams&& params);
vexa::mcp::Outcome run_ha_config_set_group(const ToolCallContext& ctx, params::SetGroupParams&& params);
vexa::mcp::Outcome run_ha_config_remove_group(const ToolCallContext& ctx, params::RemoveGroupParams&& params);
vexa::mcp::Outcome run_ha_get_zone(const ToolCallContext& ctx, params::GetZoneParams&& params);
vexa::mcp::Outcome run_ha_set_zone(const ToolCallContext& ctx, params::SetZoneParams&& params);
vexa::mcp::Outcome run_ha_remove_zone(const ToolCallContext& ctx, params::RemoveZoneParams&& params);
vexa::mcp::Outcome run_ha_config_get_calendar_events(const ToolCallContext& ctx, params::GetCalendarEventsParams&& params);
vexa::mcp::Outcome run_ha_config_set_calendar_event(const ToolCallContext& ctx, params::SetCalendarEventParams&& params);
vexa::mcp::Outcome run_ha_config_remove_calendar_event(const ToolCallContext& ctx, params::RemoveCalendarEventParams&& params);
vexa::mcp::Outcome run_ha_get_todo(const ToolCallContext& ctx, params::GetTodoParams&& params);
vexa::mcp::Outcome run_ha_set_todo_item(const ToolCallContext& ctx, params::SetTodoItemParams&& params);
vexa::mcp::Outcome run_ha_remove_todo_item(const ToolCallContext& ctx, params::RemoveTodoItemParams&& params);
vexa::mcp::Outcome run_ha_get_history(const ToolCallContext& ctx, params::GetHistoryParams&& params);
vexa::mcp::Outcome run_ha_get_logs(const ToolCallContext& ctx, params::GetLogsParams&& params);
vexa::mcp::Outcome run_ha_get_automation_traces(const ToolCallContext& ctx, params::GetAutomationTracesParams&& params);
vexa::mcp::Outcome run_ha_get_integration(const ToolCallContext& ctx, params::GetIntegrationParams&& params);
vexa::mcp::Outcome run_ha_set_integration_enabled(const ToolCallContext& ctx, params::SetIntegrationEnabledParams&& params);
vexa::mcp::Outcome run_ha_delete_config_entry(const ToolCallContext& ctx, params::DeleteIntegrationParams&& params);
vexa::mcp::Outcome run_ha_list_services(const ToolCallContext& ctx, params::ListServicesParams&& params);
vexa::mcp::Outcome run_ha_get_blueprint(const ToolCallContext& ctx, params::GetBlueprintParams&& params);
vexa::mcp::Outcome run_ha_import_blueprint(const ToolCallContext& ctx, params::ImportBlueprintParams&& params);
vexa::mcp::Outcome run_ha_get_camera_image(const ToolCallContext& ctx, params::GetCameraImageParams&& params);
vexa::mcp::Outcome run_ha_list_files(const ToolCallContext& ctx, params::ListFilesParams&& params);
vexa::mcp::Outcome run_ha_read_file(const ToolCallContext& ctx, params::ReadFileParams&& params);
vexa::mcp::Outcome run_ha_write_file(const ToolCallContext& ctx, params::WriteFileParams&& params);
vexa::mcp::Outcome run_ha_delete_file(const ToolCallContext& ctx, params::DeleteFileParams&& params);
vexa::mcp::Outcome run_ha_hacs_search(const ToolCallContext& ctx, params::HacsSearchParams&& params);
vexa::mcp::Outcome run_ha_hacs_repository_info(const ToolCallContext& ctx, params::HacsInfoParams&& params);
vexa::mcp::Outcome run_ha_hacs_add_repository(const ToolCallContext& ctx, params::HacsAddParams&& params);
vexa::mcp::Outcome run_ha_hacs_download(const ToolCallContext& ctx, params::HacsDownloadParams&& params);
vexa::mcp::Outcome run_ha_get_addon(const ToolCallContext& ctx, params::GetAddonParams&& params);
vexa::mcp::Outcome run_ha_call_addon_api(const ToolCallContext& ctx, params::CallAddonApiParams&& params);
vexa::mcp::Outcome run_ha_check_config(const ToolCallContext& ctx, params::CheckConfigParams&& params);
vexa::mcp::Outcome run_ha_restart(const ToolCallContext& ctx, params::RestartParams&& params);
vexa::mcp::Outcome run_ha_reload_core(const ToolCallContext& ctx, params::ReloadCoreParams&& params);
vexa::mcp::Outcome run_ha_get_system_health(const ToolCallContext& ctx, params::GetSystemHealthParams&& params);
vexa::mcp::Outcome run_ha_get_updates(const ToolCallContext& ctx, params::GetUpdatesParams&& params);
vexa::mcp::Outcome run_ha_eval_template(const ToolCallContext& ctx, params::EvalTemplateParams&& params);
vexa::mcp::Outcome run_ha_report_issue(const ToolCallContext& ctx, params::ReportIssueParams&& params);
vexa::mcp::Outcome run_ha_install_mcp_tools(const ToolCallContext& ctx, params::InstallMcpToolsParams&& params);
vexa::mcp::Outcome run_ha_get_entity_exposure(const ToolCallContext& ctx, params::GetEntityExposureParams&& params);
vexa::mcp::Outcome run_ha_config_set_yaml(const ToolCallContext& ctx, params::ConfigSetYamlParams&& params);
vexa::mcp::Outcome run_ha_backup_create(const ToolCallContext& ctx, params::BackupCreateParams&& params);
vexa::mcp::Outcome run_ha_backup_restore(const ToolCallContext& ctx, params::BackupRestoreParams&& params);

}  // namespace domobridge::tools
