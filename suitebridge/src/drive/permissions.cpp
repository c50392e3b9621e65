// How a Drive file or folder is shared: its permission list, its link, and whether anyone with the
// link can open it. These tools only read.
#include <nlohmann/json.hpp>

#include "drive/common.hpp"
#include "drive/sharing.hpp"
#include "drive/tools.hpp"
#include "google/reply.hpp"
#include "vexa/log.hpp"

namespace suitebridge::drive {

namespace {

using nlohmann::json;

constexpr const char* kPermissionFields =
    "id,name,mimeType,shared,permissions(id,type,role,emailAddress,domain,expirationTime,displayName)";
constexpr const char* kLinkFields =
    "id,name,mimeType,webViewLink,webContentLink,shared,permissions(id,type,role,emailAddress,domain,expirationTime)";
constexpr const char* kPublicAccessFields = "id,name,mimeType,shared,webViewLink,webContentLink,permissions(id,type,role)";

// The resolved id of `file_id` and the file's metadata with `fields`.
struct File {
  std::string id;
  json metadata;
};
vexa::Result<File> read_file(const GoogleClient& client, const std::string& file_id, const char* fields) {
  auto id = resolve_shortcut(client, file_id, kHopLimit);
  if (!id) return vexa::fail(id.error());
  auto metadata = client.get_with_params(file_url(client, *id), {{"fields", fields}, {"supportsAllDrives", "true"}});
  if (!metadata) return vexa::fail(metadata.error());
  return File{std::move(*id), std::move(*metadata)};
}

// The file's name as the summaries show it.
std::string shown_name(const json& file) { return google::text_member(file, "name").value_or("Unknown"); }

// The roles that let anyone with the link open a file.
bool is_ordinary_role(std::string_view role) { return role == "reader" || role == "commenter" || role == "writer"; }

// What a role lets people do with the file; "view" for anything that is not one of the ordinary roles.
std::string_view role_verb(std::string_view role) {
  if (role == "commenter") return "comment on";
  if (role == "writer") return "edit";
  return "view";
}

// Who one permission lets in, as the permission listing words it.
std::string grantee(const json& permission, const std::string& type) {
  if (type == "anyone") return "Anyone with the link";
  if (type == "domain") return "Domain: " + google::text_member(permission, "domain").value_or("unknown");
  if (type != "user" && type != "group") return type;
  const std::string address = google::text_member(permission, "emailAddress").value_or("unknown");
  const auto name = google::text_member(permission, "displayName");
  return name ? *name + " (" + address + ")" : address;
}

// "Permissions for "<name>":" and a line per permission: "- <who> (<role>)[, expires <time>]".
std::string permission_listing(const json& file) {
  std::string out = "Permissions for \"" + shown_name(file) + "\":";
  const json* permissions = google::member(file, "permissions");
  if (permissions == nullptr || !permissions->is_array()) return out;
  for (const json& permission : *permissions) {
    const std::string type = google::text_member(permission, "type").value_or("?");
    out += "\n- " + grantee(permission, type) + " (" + google::text_member(permission, "role").value_or("?") + ")";
    if (auto expires = google::text_member(permission, "expirationTime")) out += ", expires " + *expires;
  }
  return out;
}

}  // namespace

vexa::Result<json> run_drive_get_permissions(const GoogleClient& client, tools::DriveFileIdParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::get_permissions file_id={}", p.file_id);
  auto read = read_file(client, p.file_id, kPermissionFields);
  if (!read) return vexa::fail(read.error());
  const json& file = read->metadata;

  const json* permissions = google::member(file, "permissions");
  json result;
  result["file_id"] = read->id;
  result["mimeType"] = google::copied_member(file, "mimeType");
  result["name"] = google::copied_member(file, "name");
  result["shared"] = google::copied_member(file, "shared", false);
  result["permissions"] = google::copied_member(file, "permissions", json::array());
  result["permission_count"] = permissions != nullptr && permissions->is_array() ? permissions->size() : 0;
  result["summary"] = permission_listing(file);
  return result;
}

vexa::Result<json> run_drive_get_shareable_link(const GoogleClient& client, tools::DriveFileIdParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::get_shareable_link file_id={}", p.file_id);
  auto read = read_file(client, p.file_id, kLinkFields);
  if (!read) return vexa::fail(read.error());
  const json& file = read->metadata;

  const json* shared = google::member(file, "shared");
  json result;
  result["file_id"] = read->id;
  for (const char* name : {"mimeType", "name", "webContentLink", "webViewLink"}) result[name] = google::copied_member(file, name);
  result["permissions"] = google::copied_member(file, "permissions", json::array());
  result["shared"] = google::copied_member(file, "shared", false);
  result["summary"] = "Shareable link for \"" + shown_name(file) + "\":\n" +
                      google::text_member(file, "webViewLink").value_or("") + "\nShared: " +
                      (shared != nullptr && *shared == true ? "yes" : "no");
  return result;
}

vexa::Result<json> run_drive_check_public_access(const GoogleClient& client, tools::DriveFileIdParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::check_public_access file_id={}", p.file_id);
  auto read = read_file(client, p.file_id, kPublicAccessFields);
  if (!read) return vexa::fail(read.error());
  const json& file = read->metadata;

  const json permissions = google::copied_member(file, "permissions", json::array());
  // Public: some "anyone" permission lets people in with one of the ordinary roles.
  bool is_public = false;
  if (permissions.is_array()) {
    for (const json& permission : permissions) {
      is_public = is_public || (google::text_member(permission, "type") == "anyone" &&
                                is_ordinary_role(google::text_member(permission, "role").value_or("")));
    }
  }
  json result;
  result["file_id"] = read->id;
  for (const char* name : {"mimeType", "name", "webContentLink", "webViewLink"}) result[name] = google::copied_member(file, name);
  result["shared"] = google::copied_member(file, "shared", false);
  result["has_public_access"] = is_public;
  result["public_role"] = nullptr;
  result["drive_image_url"] = nullptr;
  if (!is_public) {
    result["summary"] = "\"" + shown_name(file) + "\" does not have public (anyone-with-link) access.";
    return result;
  }
  // The role shown is that of the first "anyone" permission, whichever made the file public.
  const json* anyone = find_anyone_permission(permissions);
  const auto role = anyone != nullptr ? google::text_member(*anyone, "role") : std::nullopt;
  if (role) result["public_role"] = *role;
  const auto image = client.url(google::Host::DriveWeb, "/uc").fixed_query("export", "view").query("id", read->id);
  if (image.error() == nullptr) result["drive_image_url"] = image.text();
  result["summary"] = "\"" + shown_name(file) + "\" has public access: anyone with the link can " +
                      std::string(role_verb(role.value_or(""))) + " it.";
  return result;
}

}  // namespace suitebridge::drive
