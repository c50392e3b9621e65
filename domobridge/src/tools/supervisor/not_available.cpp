// The Supervisor add-on, HACS, update and backup tools whose bodies are not built yet.
#include "tools/not_available.hpp"

namespace domobridge::tools {

DOMO_NOT_AVAILABLE(ha_hacs_search, HacsSearchParams)
DOMO_NOT_AVAILABLE(ha_hacs_repository_info, HacsInfoParams)
DOMO_NOT_AVAILABLE(ha_hacs_add_repository, HacsAddParams)
DOMO_NOT_AVAILABLE(ha_hacs_download, HacsDownloadParams)
DOMO_NOT_AVAILABLE(ha_get_addon, GetAddonParams)
DOMO_NOT_AVAILABLE(ha_call_addon_api, CallAddonApiParams)
DOMO_NOT_AVAILABLE(ha_get_updates, GetUpdatesParams)
DOMO_NOT_AVAILABLE(ha_backup_create, BackupCreateParams)
DOMO_NOT_AVAILABLE(ha_backup_restore, BackupRestoreParams)

}  // namespace domobridge::tools
