// Changing an existing Drive file: a new name, new content or both; and a converted copy of a file as
// a Google Docs document.
#include <nlohmann/json.hpp>

#include "drive/common.hpp"
#include "drive/tools.hpp"
#include "drive/upload.hpp"
#include "google/reply.hpp"
#include "vexa/log.hpp"

namespace suitebridge::drive {

namespace {

using nlohmann::json;

// The content part's type for new content of a file of `type`: Google-native files take "text/plain";
// so does a file without a usable type (none, or one that could not stand in a header line).
std::string content_type_for(const std::optional<std::string>& type) {
  // With no type there is nothing to keep, so the content part is sent as plain text.
  if (!type) return "text/plain";
  // Files whose type starts with kNativeTypePrefix get their new content as plain text, not under
  // their own type.
  if (type->starts_with(kNativeTypePrefix)) return "text/plain";
  // A control byte or DEL would break the part's header line. "text/csv\r\nX: y" becomes
  // "text/plain". Only these bytes are checked here.
  for (char c : *type) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return "text/plain";
  }
  return *type;
}

// The name without its last extension: everything before the last ".", or the whole name.
std::string without_extension(const std::string& name) {
  // rfind finds the last dot: "report.v2.pdf" gives "report.v2", "notes" stays "notes", and
  // ".bashrc" gives "".
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

vexa::Result<json> run_drive_update_file(const GoogleClient& client, tools::UpdateDriveFileParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::update_file file_id={} name={} has_content={}", p.file_id,
             tools::debug_optional(p.name), p.content.has_value());
  // If neither field is given, the tool fails before any request is made.
  if (!p.name && !p.content) return vexa::fail("Must provide at least one of: name, content");
  // Both paths act on the id that resolve_shortcut returns, not on `p.file_id` itself. A failure
  // there ends the tool before anything is changed.
  auto id = resolve_shortcut(client, p.file_id, kHopLimit);
  if (!id) return vexa::fail(id.error());

  vexa::Result<json> file;
  // Name only: a metadata PATCH on the file. `*p.name` is set here, because the check above rules
  // out both fields being absent.
  if (!p.content) {
    const auto url = file_url(client, *id).fixed_query("fields", kFileFields).fixed_query("supportsAllDrives", "true");
    file = client.patch(url, json{{"name", *p.name}});
  } else {
    // Before new content is sent, the file's current mimeType is read, so the content part is
    // labelled with the type the file already has.
    auto current = client.get_with_params(file_url(client, *id), {{"fields", "mimeType"}, {"supportsAllDrives", "true"}});
    if (!current) return vexa::fail(current.error());
    // When only content changes, the metadata part is an empty object and the name is left as it
    // is.
    const json metadata = p.name ? json{{"name", *p.name}} : json::object();
    const auto url = client.url(google::Host::DriveApi, "/upload/drive/v3/files")
                         .segment(*id)
                         .fixed_query("uploadType", "multipart")
                         .fixed_query("fields", kFileFields)
                         .fixed_query("supportsAllDrives", "true");
    // A missing or non-text mimeType in the reply reaches content_type_for as no type, and so
    // becomes "text/plain".
    file = upload(client, "PATCH", url, metadata, content_type_for(google::text_member(*current, "mimeType")), *p.content);
  }
  if (!file) return vexa::fail(file.error());

  // Without content the change is "name". With content, it is "name and content" when a name was
  // given, and "content" otherwise.
  const char* change = !p.content ? "name" : p.name ? "name and content" : "content";
  json result;
  // Missing fields in the reply fall back to "unknown" for the name, the resolved id for the id,
  // and "" for the link.
  result["summary"] = std::string("Updated ") + change + " of \"" +
                      google::text_member(*file, "name").value_or("unknown") + "\"\nID: " +
                      google::text_member(*file, "id").value_or(*id) + "\nLink: " +
                      google::text_member(*file, "webViewLink").value_or("");
  // The file moves into the result only after the summary has read from it.
  result["file"] = std::move(*file);
  result["status"] = "updated";
  return result;
}

vexa::Result<json> run_drive_import_to_doc(const GoogleClient& client, tools::DriveFileIdParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::import_to_doc file_id={}", p.file_id);
  auto id = resolve_shortcut(client, p.file_id, kHopLimit);
  if (!id) return vexa::fail(id.error());
  // Only the name and type of the source are read here; the copy below does the converting.
  auto source = client.get_with_params(file_url(client, *id), {{"fields", "id,name,mimeType"}, {"supportsAllDrives", "true"}});
  if (!source) return vexa::fail(source.error());
  const std::string source_name = google::text_member(*source, "name").value_or("Imported Document");
  const std::string source_type = google::text_member(*source, "mimeType").value_or("unknown");
  // "Budget.xlsx" gives the document the name "Budget".
  const std::string document_name = without_extension(source_name);

  const auto url = file_url(client, *id)
                       .path("/copy")
                       .fixed_query("fields", "id,name,mimeType,webViewLink")
                       .fixed_query("supportsAllDrives", "true");
  // A copy whose request body names kDocumentType as its mimeType. The source file stays as it is,
  // and the reply describes the new file.
  auto document = client.post(url, json{{"mimeType", kDocumentType}, {"name", document_name}});
  if (!document) return vexa::fail(document.error());

  json result;
  // The type comes from the copy's reply, or "unknown" when the reply has no text for it.
  result["converted_mimeType"] = google::text_member(*document, "mimeType").value_or("unknown");
  result["source_file_id"] = *id;
  result["source_mimeType"] = source_type;
  result["source_name"] = source_name;
  result["status"] = "imported";
  result["summary"] = "Imported \"" + source_name + "\" (" + source_type + ") as Google Doc \"" +
                      google::text_member(*document, "name").value_or(document_name) + "\"\nNew ID: " +
                      google::text_member(*document, "id").value_or("unknown") + "\nLink: " +
                      google::text_member(*document, "webViewLink").value_or("");
  // The document moves in last, because the summary above reads its name, id and link.
  result["document"] = std::move(*document);
  return result;
}

}  // namespace suitebridge::drive
