// The automation, script, blueprint, trace and dashboard tools whose bodies are not built yet.
#include "tools/not_available.hpp"

namespace domobridge::tools {

DOMO_NOT_AVAILABLE(ha_config_get_dashboard, GetDashboardParams)
DOMO_NOT_AVAILABLE(ha_config_set_dashboard, SetDashboardParams)
DOMO_NOT_AVAILABLE(ha_config_delete_dashboard, DeleteDashboardParams)
DOMO_NOT_AVAILABLE(ha_config_list_dashboard_resources, ListResourcesParams)
DOMO_NOT_AVAILABLE(ha_config_set_dashboard_resource, SetResourceParams)
DOMO_NOT_AVAILABLE(ha_config_delete_dashboard_resource, DeleteResourceParams)

}  // namespace domobridge::tools
