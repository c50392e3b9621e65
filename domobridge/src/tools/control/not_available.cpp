// The device control, history, system and utility tools whose bodies are not built yet.
#include "tools/not_available.hpp"

namespace domobridge::tools {

DOMO_NOT_AVAILABLE(ha_report_issue, ReportIssueParams)
DOMO_NOT_AVAILABLE(ha_install_mcp_tools, InstallMcpToolsParams)
DOMO_NOT_AVAILABLE(ha_list_files, ListFilesParams)
DOMO_NOT_AVAILABLE(ha_read_file, ReadFileParams)
DOMO_NOT_AVAILABLE(ha_write_file, WriteFileParams)
DOMO_NOT_AVAILABLE(ha_delete_file, DeleteFileParams)
vexa::mcp::Outcome run_ha_get_camera_image(const ToolHandles&, params::GetCameraImageParams&&) {
  return std::unexpected(vexa::mcp::RpcError{-32603, "ha_get_camera_image is not available yet", {}});
}
DOMO_NOT_AVAILABLE(ha_get_todo, GetTodoParams)
DOMO_NOT_AVAILABLE(ha_set_todo_item, SetTodoItemParams)
DOMO_NOT_AVAILABLE(ha_remove_todo_item, RemoveTodoItemParams)
DOMO_NOT_AVAILABLE(ha_get_entity_exposure, GetEntityExposureParams)
DOMO_NOT_AVAILABLE(ha_config_get_calendar_events, GetCalendarEventsParams)
DOMO_NOT_AVAILABLE(ha_config_set_calendar_event, SetCalendarEventParams)
DOMO_NOT_AVAILABLE(ha_config_remove_calendar_event, RemoveCalendarEventParams)

}  // namespace domobridge::tools
