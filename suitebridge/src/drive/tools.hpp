#pragma once
// The Drive tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; the bodies not built yet are in not_available*.cpp of this folder.
#include "tools/frame.hpp"
#include "tools/params_drive_sheets_slides.hpp"

namespace suitebridge::drive {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_drive_search(const GoogleClient&, tools::SearchDriveParams&&);
vexa::Result<nlohmann::json> run_drive_get_file_content(const GoogleClient&, tools::GetDriveFileContentParams&&);
vexa::Result<nlohmann::json> run_drive_get_download_url(const GoogleClient&, tools::DriveFileIdParams&&);
vexa::Result<nlohmann::json> run_drive_create_file(const GoogleClient&, tools::CreateDriveFileParams&&);
vexa::Result<nlohmann::json> run_drive_create_folder(const GoogleClient&, tools::CreateDriveFolderParams&&);
vexa::Result<nlohmann::json> run_drive_import_to_doc(const GoogleClient&, tools::DriveFileIdParams&&);
vexa::Result<nlohmann::json> run_drive_get_shareable_link(const GoogleClient&, tools::DriveFileIdParams&&);
vexa::Result<nlohmann::json> run_drive_list_items(const GoogleClient&, tools::ListDriveItemsParams&&);
vexa::Result<nlohmann::json> run_drive_copy_file(const GoogleClient&, tools::CopyDriveFileParams&&);
vexa::Result<nlohmann::json> run_drive_update_file(const GoogleClient&, tools::UpdateDriveFileParams&&);
vexa::Result<nlohmann::json> run_drive_manage_access(const GoogleClient&, tools::ManageDriveAccessParams&&);
vexa::Result<nlohmann::json> run_drive_set_permissions(const GoogleClient&, tools::SetDrivePermissionsParams&&);
vexa::Result<nlohmann::json> run_drive_get_permissions(const GoogleClient&, tools::DriveFileIdParams&&);
vexa::Result<nlohmann::json> run_drive_check_public_access(const GoogleClient&, tools::DriveFileIdParams&&);

}  // namespace suitebridge::drive
