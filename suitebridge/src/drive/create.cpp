// New Drive items: a file with content (one multipart upload), a folder, and a copy of a file.
#include <nlohmann/json.hpp>

#include "drive/common.hpp"
#include "drive/tools.hpp"
#include "drive/upload.hpp"
#include "google/reply.hpp"
#include "vexa/log.hpp"
#include "vexa/text.hpp"

namespace suitebridge::drive {

namespace {

using nlohmann::json;

// The metadata of a new item: its name, and the resolved parent folder when one is given. Nothing is
// created when the parent cannot be resolved or is not a folder.
vexa::Result<json> new_item(const GoogleClient& client, const std::string& name,
                            const std::optional<std::string>& parent_folder_id) {
  json metadata = {{"name", name}};
  if (parent_folder_id) {
    auto parent = resolve_folder(client, *parent_folder_id);
    if (!parent) return vexa::fail(parent.error());
    metadata["parents"] = json::array({std::move(*parent)});
  }
  return metadata;
}

// "<what>: "<name>"", then the new item's id and link lines.
std::string created_summary(std::string_view what, const std::string& name, const json& reply) {
  return std::string(what) + ": \"" + name + "\"\nID: " + google::text_member(reply, "id").value_or("unknown") +
         "\nLink: " + google::text_member(reply, "webViewLink").value_or("");
}

}  // namespace

vexa::Result<json> run_drive_create_file(const GoogleClient& client, tools::CreateDriveFileParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::create_file name={} mime_type={} parent={}", vexa::text::debug_quoted(p.name),
             vexa::text::debug_quoted(p.mime_type), tools::debug_optional(p.parent_folder_id));
  // The type stands in a header line of the upload: a line break in it would forge the body.
  if (!is_valid_mime_type(p.mime_type)) {
    return vexa::fail("Invalid mime_type " + vexa::text::debug_quoted(p.mime_type) +
                      ": expected a MIME type of the form type/subtype, such as \"text/plain\", without control characters");
  }
  auto metadata = new_item(client, p.name, p.parent_folder_id);
  if (!metadata) return vexa::fail(metadata.error());
  (*metadata)["mimeType"] = p.mime_type;

  const auto url = client.url(google::Host::DriveApi, "/upload/drive/v3/files")
                       .fixed_query("uploadType", "multipart")
                       .fixed_query("fields", kFileFields)
                       .fixed_query("supportsAllDrives", "true");
  auto file = upload(client, "POST", url, *metadata, p.mime_type, p.content);
  if (!file) return vexa::fail(file.error());
  json result;
  result["summary"] = created_summary("Created", p.name, *file);
  result["file"] = std::move(*file);
  result["status"] = "created";
  return result;
}

vexa::Result<json> run_drive_create_folder(const GoogleClient& client, tools::CreateDriveFolderParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::create_folder name={} parent={}", vexa::text::debug_quoted(p.name),
             tools::debug_optional(p.parent_folder_id));
  auto metadata = new_item(client, p.name, p.parent_folder_id);
  if (!metadata) return vexa::fail(metadata.error());
  (*metadata)["mimeType"] = kFolderType;

  const auto url = client.url(google::Host::DriveApi, "/drive/v3/files")
                       .fixed_query("fields", "id,name,mimeType,webViewLink")
                       .fixed_query("supportsAllDrives", "true");
  auto folder = client.post(url, *metadata);
  if (!folder) return vexa::fail(folder.error());
  json result;
  result["summary"] = created_summary("Created folder", p.name, *folder);
  result["folder"] = std::move(*folder);
  result["status"] = "created";
  return result;
}

vexa::Result<json> run_drive_copy_file(const GoogleClient& client, tools::CopyDriveFileParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::copy_file file_id={} new_name={} parent={}", p.file_id,
             vexa::text::debug_quoted(p.new_name), tools::debug_optional(p.parent_folder_id));
  // A shortcut is copied as the item it points at.
  auto source = resolve_shortcut(client, p.file_id, kHopLimit);
  if (!source) return vexa::fail(source.error());
  auto metadata = new_item(client, p.new_name, p.parent_folder_id);
  if (!metadata) return vexa::fail(metadata.error());

  const auto url = file_url(client, *source)
                       .path("/copy")
                       .fixed_query("fields", "id,name,mimeType,webViewLink,parents")
                       .fixed_query("supportsAllDrives", "true");
  auto copy = client.post(url, *metadata);
  if (!copy) return vexa::fail(copy.error());
  json result;
  result["summary"] = created_summary("Copied to", p.new_name, *copy);
  result["file"] = std::move(*copy);
  result["source_file_id"] = std::move(*source);
  result["status"] = "copied";
  return result;
}

}  // namespace suitebridge::drive
