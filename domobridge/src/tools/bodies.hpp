/*
 * Declares the per-tool bodies that catalog rows reach by pasting "run_" before the tool name.
 * Each body takes its parameter record by rvalue reference because the route moves the freshly
 * bound record in, so the body owns it. The record type in each signature must be the one the
 * catalog row pairs with that tool, and that type need not share the tool's name. The grouping
 * here is only for reading; tools/list follows the order of the catalog table.
 */
#pragma once
// The tool bodies: one function per tool, called by the route (tools/catalog.cpp) with the call's
// handles and the bound parameter record. A body answers its tool result as a JSON value, or an error
// that the route answers with JSON-RPC error -32603 and the error's message; the camera tool, whose
// result is an image, answers the MCP result itself. Each subsystem keeps its bodies in its folder
// under tools/.
#include <nlohmann/json_fwd.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "vexa/error.hpp"
#include "vexa/mcp/types.hpp"

namespace domobridge::tools {

using BodyResult = vexa::Result<nlohmann::ordered_json>;

// Entity search and discovery (tools/search/)
BodyResult run_ha_search_entities(const ToolHandles& h, params::SearchEntitiesParams&& p);
// Like every body here, its name must equal "run_" followed by the catalog's tool name exactly,
// because the DOMO_TOOL macro builds the reference by token pasting.
BodyResult run_ha_get_overview(const ToolHandles& h, params::GetOverviewParams&& p);
BodyResult run_ha_deep_search(const ToolHandles& h, params::DeepSearchParams&& p);
BodyResult run_ha_get_state(const ToolHandles& h, params::GetStateParams&& p);
// The catalog description marks this tool DESTRUCTIVE and points to ha_get_operation_status for
// following the operations it starts.
BodyResult run_ha_call_service(const ToolHandles& h, params::CallServiceParams&& p);
BodyResult run_ha_list_services(const ToolHandles& h, params::ListServicesParams&& p);
BodyResult run_ha_get_entity(const ToolHandles& h, params::GetEntityParams&& p);
BodyResult run_ha_set_entity(const ToolHandles& h, params::SetEntityParams&& p);
// The record type is the one the ha_remove_entity row pairs with it; a different type here fails
// route's call at compile time.
BodyResult run_ha_remove_entity(const ToolHandles& h, params::RemoveEntityParams&& p);
BodyResult run_ha_get_device(const ToolHandles& h, params::GetDeviceParams&& p);
BodyResult run_ha_update_device(const ToolHandles& h, params::UpdateDeviceParams&& p);
BodyResult run_ha_remove_device(const ToolHandles& h, params::RemoveDeviceParams&& p);

// Device control, history, system and utility tools (tools/control/)
BodyResult run_ha_bulk_control(const ToolHandles& h, params::BulkControlParams&& p);
// The catalog description ties this tool to operation IDs returned by ha_bulk_control and
// ha_call_service, and points callers to ha_get_state for current entity states.
BodyResult run_ha_get_operation_status(const ToolHandles& h, params::GetOperationStatusParams&& p);
BodyResult run_ha_get_history(const ToolHandles& h, params::GetHistoryParams&& p);
BodyResult run_ha_get_logs(const ToolHandles& h, params::GetLogsParams&& p);
BodyResult run_ha_get_system_health(const ToolHandles& h, params::GetSystemHealthParams&& p);
BodyResult run_ha_check_config(const ToolHandles& h, params::CheckConfigParams&& p);
// Per its catalog description, this tool requires confirm=true and checks the configuration before
// restarting. It shares the BodyResult path, so a failure surfaces as -32603.
BodyResult run_ha_restart(const ToolHandles& h, params::RestartParams&& p);
BodyResult run_ha_reload_core(const ToolHandles& h, params::ReloadCoreParams&& p);
BodyResult run_ha_eval_template(const ToolHandles& h, params::EvalTemplateParams&& p);
BodyResult run_ha_report_issue(const ToolHandles& h, params::ReportIssueParams&& p);
BodyResult run_ha_install_mcp_tools(const ToolHandles& h, params::InstallMcpToolsParams&& p);
BodyResult run_ha_list_files(const ToolHandles& h, params::ListFilesParams&& p);
BodyResult run_ha_read_file(const ToolHandles& h, params::ReadFileParams&& p);
// The catalog descriptions of the four file tools state that they depend on the domobridge_tools
// component.
BodyResult run_ha_write_file(const ToolHandles& h, params::WriteFileParams&& p);
// The catalog description marks this tool DESTRUCTIVE and requires confirm=true.
BodyResult run_ha_delete_file(const ToolHandles& h, params::DeleteFileParams&& p);
// The only body that returns an MCP Outcome instead of a JSON value. The catalog's Outcome
// overload of answer passes it through unchanged, so this body chooses its own content and error
// codes.
vexa::mcp::Outcome run_ha_get_camera_image(const ToolHandles& h, params::GetCameraImageParams&& p);
BodyResult run_ha_get_todo(const ToolHandles& h, params::GetTodoParams&& p);
BodyResult run_ha_set_todo_item(const ToolHandles& h, params::SetTodoItemParams&& p);
BodyResult run_ha_remove_todo_item(const ToolHandles& h, params::RemoveTodoItemParams&& p);
BodyResult run_ha_get_entity_exposure(const ToolHandles& h, params::GetEntityExposureParams&& p);
// The "config_" prefix is part of the tool name, so it appears in the body's name too; the record
// type, GetCalendarEventsParams, does not carry it.
BodyResult run_ha_config_get_calendar_events(const ToolHandles& h, params::GetCalendarEventsParams&& p);
BodyResult run_ha_config_set_calendar_event(const ToolHandles& h, params::SetCalendarEventParams&& p);
BodyResult run_ha_config_remove_calendar_event(const ToolHandles& h, params::RemoveCalendarEventParams&& p);

// Automations, scripts, blueprints, traces and dashboards (tools/automation/)
BodyResult run_ha_config_get_automation(const ToolHandles& h, params::GetAutomationParams&& p);
BodyResult run_ha_config_set_automation(const ToolHandles& h, params::SetAutomationParams&& p);
BodyResult run_ha_config_remove_automation(const ToolHandles& h, params::RemoveAutomationParams&& p);
BodyResult run_ha_config_get_script(const ToolHandles& h, params::GetScriptParams&& p);
BodyResult run_ha_config_set_script(const ToolHandles& h, params::SetScriptParams&& p);
BodyResult run_ha_config_remove_script(const ToolHandles& h, params::RemoveScriptParams&& p);
BodyResult run_ha_get_blueprint(const ToolHandles& h, params::GetBlueprintParams&& p);
BodyResult run_ha_import_blueprint(const ToolHandles& h, params::ImportBlueprintParams&& p);
// traces.hpp declares traces::get_automation_traces with the same handles and record type, taking
// the record by const reference instead of by rvalue.
BodyResult run_ha_get_automation_traces(const ToolHandles& h, params::GetAutomationTracesParams&& p);
BodyResult run_ha_config_get_dashboard(const ToolHandles& h, params::GetDashboardParams&& p);
BodyResult run_ha_config_set_dashboard(const ToolHandles& h, params::SetDashboardParams&& p);
BodyResult run_ha_config_delete_dashboard(const ToolHandles& h, params::DeleteDashboardParams&& p);
BodyResult run_ha_config_list_dashboard_resources(const ToolHandles& h, params::ListResourcesParams&& p);
BodyResult run_ha_config_set_dashboard_resource(const ToolHandles& h, params::SetResourceParams&& p);
BodyResult run_ha_config_delete_dashboard_resource(const ToolHandles& h, params::DeleteResourceParams&& p);

// Helpers, integrations and registry configuration (tools/config/)
BodyResult run_ha_config_list_helpers(const ToolHandles& h, params::ListHelpersParams&& p);
BodyResult run_ha_config_set_helper(const ToolHandles& h, params::SetHelperParams&& p);
BodyResult run_ha_config_remove_helper(const ToolHandles& h, params::RemoveHelperParams&& p);
BodyResult run_ha_get_helper_schema(const ToolHandles& h, params::GetHelperSchemaParams&& p);
BodyResult run_ha_set_config_entry_helper(const ToolHandles& h, params::SetConfigEntryHelperParams&& p);
BodyResult run_ha_get_integration(const ToolHandles& h, params::GetIntegrationParams&& p);
BodyResult run_ha_set_integration_enabled(const ToolHandles& h, params::SetIntegrationEnabledParams&& p);
// The tool name says "config entry" but the record it is paired with is DeleteIntegrationParams,
// matching its catalog row.
BodyResult run_ha_delete_config_entry(const ToolHandles& h, params::DeleteIntegrationParams&& p);
BodyResult run_ha_config_list_areas(const ToolHandles& h, params::ListAreasParams&& p);
BodyResult run_ha_config_set_area(const ToolHandles& h, params::SetAreaParams&& p);
BodyResult run_ha_config_remove_area(const ToolHandles& h, params::RemoveAreaParams&& p);
BodyResult run_ha_config_list_floors(const ToolHandles& h, params::ListFloorsParams&& p);
BodyResult run_ha_config_set_floor(const ToolHandles& h, params::SetFloorParams&& p);
BodyResult run_ha_config_remove_floor(const ToolHandles& h, params::RemoveFloorParams&& p);
BodyResult run_ha_get_zone(const ToolHandles& h, params::GetZoneParams&& p);
BodyResult run_ha_set_zone(const ToolHandles& h, params::SetZoneParams&& p);
BodyResult run_ha_remove_zone(const ToolHandles& h, params::RemoveZoneParams&& p);
// The catalog description marks this tool DESTRUCTIVE and requires the domobridge_tools component,
// followed by a reload or restart.
BodyResult run_ha_config_set_yaml(const ToolHandles& h, params::ConfigSetYamlParams&& p);
BodyResult run_ha_config_get_label(const ToolHandles& h, params::GetLabelParams&& p);
BodyResult run_ha_config_set_label(const ToolHandles& h, params::SetLabelParams&& p);
BodyResult run_ha_config_remove_label(const ToolHandles& h, params::RemoveLabelParams&& p);
BodyResult run_ha_config_get_category(const ToolHandles& h, params::GetCategoryParams&& p);
BodyResult run_ha_config_set_category(const ToolHandles& h, params::SetCategoryParams&& p);
BodyResult run_ha_config_remove_category(const ToolHandles& h, params::RemoveCategoryParams&& p);
BodyResult run_ha_config_list_groups(const ToolHandles& h, params::ListGroupsParams&& p);
BodyResult run_ha_config_set_group(const ToolHandles& h, params::SetGroupParams&& p);
BodyResult run_ha_config_remove_group(const ToolHandles& h, params::RemoveGroupParams&& p);

// Supervisor add-ons, HACS, updates and backups (tools/supervisor/)
BodyResult run_ha_hacs_search(const ToolHandles& h, params::HacsSearchParams&& p);
BodyResult run_ha_hacs_repository_info(const ToolHandles& h, params::HacsInfoParams&& p);
BodyResult run_ha_hacs_add_repository(const ToolHandles& h, params::HacsAddParams&& p);
BodyResult run_ha_hacs_download(const ToolHandles& h, params::HacsDownloadParams&& p);
BodyResult run_ha_get_addon(const ToolHandles& h, params::GetAddonParams&& p);
BodyResult run_ha_call_addon_api(const ToolHandles& h, params::CallAddonApiParams&& p);
BodyResult run_ha_get_updates(const ToolHandles& h, params::GetUpdatesParams&& p);
BodyResult run_ha_backup_create(const ToolHandles& h, params::BackupCreateParams&& p);
// The catalog description marks this tool DESTRUCTIVE and requires confirm=true.
BodyResult run_ha_backup_restore(const ToolHandles& h, params::BackupRestoreParams&& p);

}  // namespace domobridge::tools
