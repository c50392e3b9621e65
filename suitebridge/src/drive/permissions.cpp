// How a Drive file or folder is shared: its permission list.
#include <nlohmann/json.hpp>

#include "drive/common.hpp"
#include "drive/tools.hpp"
#include "google/reply.hpp"
#include "vexa/log.hpp"

namespace suitebridge::drive {

namespace {

using nlohmann::json;

constexpr const char* kPermissionFields =
    "id,name,mimeType,shared,permissions(id,type,role,emailAddress,domain,expirationTime,displayName)";

// The file's name as the summaries show it.
std::string shown_name(const json& file) { return google::text_member(file, "name").value_or("Unknown"); }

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
  auto id = resolve_shortcut(client, p.file_id, kHopLimit);
  if (!id) return vexa::fail(id.error());
  auto file = client.get_with_params(file_url(client, *id), {{"fields", kPermissionFields}, {"supportsAllDrives", "true"}});
  if (!file) return vexa::fail(file.error());

  const json* permissions = google::member(*file, "permissions");
  json result;
  result["file_id"] = *id;
  result["mimeType"] = google::copied_member(*file, "mimeType");
  result["name"] = google::copied_member(*file, "name");
  result["shared"] = google::copied_member(*file, "shared", false);
  result["permissions"] = google::copied_member(*file, "permissions", json::array());
  result["permission_count"] = permissions != nullptr && permissions->is_array() ? permissions->size() : 0;
  result["summary"] = permission_listing(*file);
  return result;
}

}  // namespace suitebridge::drive
