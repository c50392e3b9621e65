// The helper, integration and registry configuration tools whose bodies are not built yet.
#include "tools/not_available.hpp"

namespace domobridge::tools {

// One line per tool, naming the tool and the parameter struct its body receives: twenty-two tools,
// grouped as integrations, areas, floors, zones, YAML, labels, categories and groups.
DOMO_NOT_AVAILABLE(ha_get_integration, GetIntegrationParams)
DOMO_NOT_AVAILABLE(ha_set_integration_enabled, SetIntegrationEnabledParams)
DOMO_NOT_AVAILABLE(ha_delete_config_entry, DeleteIntegrationParams)
DOMO_NOT_AVAILABLE(ha_config_list_areas, ListAreasParams)
DOMO_NOT_AVAILABLE(ha_config_set_area, SetAreaParams)
DOMO_NOT_AVAILABLE(ha_config_remove_area, RemoveAreaParams)
DOMO_NOT_AVAILABLE(ha_config_list_floors, ListFloorsParams)
DOMO_NOT_AVAILABLE(ha_config_set_floor, SetFloorParams)
DOMO_NOT_AVAILABLE(ha_config_remove_floor, RemoveFloorParams)
DOMO_NOT_AVAILABLE(ha_get_zone, GetZoneParams)
DOMO_NOT_AVAILABLE(ha_set_zone, SetZoneParams)
DOMO_NOT_AVAILABLE(ha_remove_zone, RemoveZoneParams)
DOMO_NOT_AVAILABLE(ha_config_set_yaml, ConfigSetYamlParams)
DOMO_NOT_AVAILABLE(ha_config_get_label, GetLabelParams)
DOMO_NOT_AVAILABLE(ha_config_set_label, SetLabelParams)
DOMO_NOT_AVAILABLE(ha_config_remove_label, RemoveLabelParams)
DOMO_NOT_AVAILABLE(ha_config_get_category, GetCategoryParams)
DOMO_NOT_AVAILABLE(ha_config_set_category, SetCategoryParams)
DOMO_NOT_AVAILABLE(ha_config_remove_category, RemoveCategoryParams)
DOMO_NOT_AVAILABLE(ha_config_list_groups, ListGroupsParams)
DOMO_NOT_AVAILABLE(ha_config_set_group, SetGroupParams)
DOMO_NOT_AVAILABLE(ha_config_remove_group, RemoveGroupParams)

}  // namespace domobridge::tools
