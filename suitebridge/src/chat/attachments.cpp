// Downloading a message attachment's bytes, handed back inline as base64.
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "chat/tools.hpp"
#include "vexa/base64.hpp"
#include "google/attachment_limit.hpp"
#include "google/reply.hpp"

namespace suitebridge::chat {

namespace {

using nlohmann::json;

// The media resource name of an attachment stored in Chat (`attachmentDataRef.resourceName`).
std::optional<std::string> media_name(const json& metadata) {
  // A missing `attachmentDataRef`, or one without a text `resourceName`, gives no media name, and
  // the caller turns that into no_media_error.
  const json* ref = google::member(metadata, "attachmentDataRef");
  return ref != nullptr ? google::text_member(*ref, "resourceName") : std::nullopt;
}

// Why an attachment without Chat media cannot be downloaded here: a Drive file names its file id.
vexa::Error no_media_error(const json& metadata, const std::string& shown_name) {
  const json* drive = google::member(metadata, "driveDataRef");
  // Only a text `driveFileId` picks the Drive message; a `driveDataRef` without one falls through
  // to the generic "no data stored" error.
  if (auto file_id = drive != nullptr ? google::text_member(*drive, "driveFileId") : std::nullopt) {
    return vexa::Error(fmt::format("Attachment '{}' is a Google Drive file (Drive file ID: {}); read it with the "
                                   "Drive tools, such as drive_get_file_content",
                                   shown_name, *file_id));
  }
  return vexa::Error(fmt::format("Attachment '{}' has no data stored in Google Chat (no attachmentDataRef)", shown_name));
}

}  // namespace

vexa::Result<json> run_chat_download_attachment(const GoogleClient& client, tools::DownloadChatAttachmentParams&& p) {
  auto metadata_url = client.url(google::Host::ChatApi, "/v1");
  metadata_url.resource(p.attachment_name, "spaces/*/messages/*/attachments/*");
  if (const vexa::Error* bad = metadata_url.error()) return vexa::fail(*bad);
  auto metadata = client.get(metadata_url);
  if (!metadata) return vexa::fail(metadata.error().context("Failed to get attachment metadata"));

  // These fallbacks are also what the summary and the too-large error show when the metadata lacks
  // the members.
  const std::string name = google::text_member(*metadata, "contentName").value_or("attachment");
  const std::string content_type = google::text_member(*metadata, "contentType").value_or("application/octet-stream");
  const auto media = media_name(*metadata);
  if (!media) return vexa::fail(no_media_error(*metadata, name));
  auto media_url = client.url(google::Host::ChatApi, "/v1/media");
  // `alt=media` asks the Chat API for the raw bytes instead of the JSON description of the media
  // resource.
  media_url.resource(*media, "**").fixed_query("alt", "media");
  if (const vexa::Error* bad = media_url.error()) return vexa::fail(*bad);
  auto bytes = client.get_bytes(media_url, google::kMaxAttachmentBytes);
  // The TooLarge case is tested before the generic failure, so an oversized file gets the
  // attachment_too_large message without the download context.
  if (!bytes && bytes.error().kind == vexa::ErrorKind::TooLarge) return vexa::fail(google::attachment_too_large(name));
  if (!bytes) return vexa::fail(bytes.error().context("Failed to download attachment bytes"));

  json result;
  // The KB figure is integer division, so 1500 bytes shows as "1 KB" and anything under 1024 bytes
  // as "0 KB"; `sizeBytes` keeps the exact count.
  result["summary"] = fmt::format("Downloaded attachment '{}' ({}, {} KB)", name, content_type, bytes->size() / 1024);
  result["name"] = name;
  result["contentType"] = content_type;
  result["sizeBytes"] = bytes->size();
  result["dataBase64"] = vexa::base64::encode(*bytes);
  return result;
}

}  // namespace suitebridge::chat
