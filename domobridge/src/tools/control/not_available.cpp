// The device control, history, system and utility tools whose bodies are not built yet.
#include "tools/not_available.hpp"

namespace domobridge::tools {

DOMO_NOT_AVAILABLE(ha_bulk_control, BulkControlParams)
DOMO_NOT_AVAILABLE(ha_get_operation_status, GetOperationStatusParams)
DOMO_NOT_AVAILABLE(ha_get_history, GetHistoryParams)
DOMO_NOT_AVAILABLE(ha_get_logs, GetLogsParams)
DOMO_NOT_AVAILABLE(ha_get_system_health, GetSystemHealthParams)
DOMO_NOT_AVAILABLE(ha_check_config, CheckConfigParams)
DOMO_NOT_AVAILABLE(ha_restart, RestartParams)
DOMO_NOT_AVAILABLE(ha_reload_core, ReloadCoreParams)
DOMO_NOT_AVAILABLE(ha_eval_template, EvalTemplateParams)

}  // namespace domobridge::tools
