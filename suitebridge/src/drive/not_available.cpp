// Drive tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "drive/tools.hpp"

namespace suitebridge::drive {

SUITEBRIDGE_NOT_AVAILABLE(drive_search, SearchDriveParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_get_file_content, GetDriveFileContentParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_get_download_url, DriveFileIdParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_create_file, CreateDriveFileParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_create_folder, CreateDriveFolderParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_import_to_doc, DriveFileIdParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_get_shareable_link, DriveFileIdParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_list_items, ListDriveItemsParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_copy_file, CopyDriveFileParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_update_file, UpdateDriveFileParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_manage_access, ManageDriveAccessParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_set_permissions, SetDrivePermissionsParams)
SUITEBRIDGE_NOT_AVAILABLE(drive_check_public_access, DriveFileIdParams)

}  // namespace suitebridge::drive
