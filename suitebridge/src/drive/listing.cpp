// Finding Drive items: a search over all drives, and the items of one folder. Each sends one listing
// request and hands back one page with its page token.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "drive/common.hpp"
#include "drive/tools.hpp"
#include "google/reply.hpp"
#include "vexa/log.hpp"
#include "vexa/text.hpp"

namespace suitebridge::drive {

namespace {

using nlohmann::json;

// The listing request of both tools: one page of the files that match `query`.
vexa::Result<json> list_files(const GoogleClient& client, const std::string& query, std::uint32_t max_results) {
  static const std::string kListingFields = fmt::format("nextPageToken,files({})", kFileFields);
  return client.get_with_params(client.url(google::Host::DriveApi, "/drive/v3/files"),
                                {{"q", query},
                                 {"pageSize", std::to_string(max_results)},
                                 {"fields", kListingFields},
                                 {"supportsAllDrives", "true"},
                                 {"includeItemsFromAllDrives", "true"}});
}

// The reply's `files` when it is an array, else an empty one.
json file_list(const json& reply) {
  const json* files = google::member(reply, "files");
  return files != nullptr && files->is_array() ? *files : json::array();
}

std::string text_or(const json& file, std::string_view name, const char* fallback) {
  return google::text_member(file, name).value_or(fallback);
}

// "Found <n> files:" and a numbered block per file, every line ending in a line feed, the blocks set
// apart by an empty line.
std::string search_summary(const json& files) {
  std::string out = "Found " + std::to_string(files.size()) + " files:\n";
  std::size_t number = 0;
  for (const json& file : files) {
    out += "\n" + std::to_string(++number) + ". " + std::string(mime_label(text_or(file, "mimeType", ""))) + " " +
           text_or(file, "name", "Untitled") + " -- Modified: " + text_or(file, "modifiedTime", "") + "\n" +
           "   Link: " + text_or(file, "webViewLink", "") + "\n" + "   ID: " + text_or(file, "id", "") + "\n";
  }
  return out;
}

// "Contents of <folder> (<n> items):", an empty line, then a line per item (folders without a
// modified time), no line feed after the last.
std::string listing_summary(const std::string& folder_id, const json& files) {
  std::string out = "Contents of " + (folder_id == "root" ? std::string("My Drive (root)") : folder_id) + " (" +
                    std::to_string(files.size()) + " items):\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const json& file = files[i];
    const std::string type = text_or(file, "mimeType", "");
    out += "\n" + std::string(mime_label(type)) + " " + text_or(file, "name", "Untitled");
    if (type != kFolderType) out += " -- Modified: " + text_or(file, "modifiedTime", "");
    out += " -- ID: " + text_or(file, "id", "");
  }
  return out;
}

}  // namespace

vexa::Result<json> run_drive_search(const GoogleClient& client, tools::SearchDriveParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::search query={} max_results={}", vexa::text::debug_quoted(p.query), p.max_results);
  // Plain words become a full-text search, the words one literal of the query language.
  const std::string final_query = looks_like_query(p.query) ? p.query : "fullText contains " + query_literal(p.query);
  auto reply = list_files(client, final_query, p.max_results);
  if (!reply) return vexa::fail(reply.error());

  json files = file_list(*reply);
  json result;
  result["summary"] = search_summary(files);
  result["result_count"] = files.size();
  result["files"] = std::move(files);
  result["final_query"] = final_query;
  result["nextPageToken"] = google::copied_member(*reply, "nextPageToken");
  result["query"] = std::move(p.query);
  return result;
}

vexa::Result<json> run_drive_list_items(const GoogleClient& client, tools::ListDriveItemsParams&& p) {
  std::string folder_id = p.folder_id.value_or("root");
  if (folder_id != "root") {
    auto resolved = resolve_folder(client, folder_id);
    if (!resolved) return vexa::fail(resolved.error());
    folder_id = std::move(*resolved);
  }
  VLOG_DEBUG(kLogTarget, "drive::list_items folder_id={} max_results={}", folder_id, p.max_results);
  auto reply = list_files(client, query_literal(folder_id) + " in parents and trashed=false", p.max_results);
  if (!reply) return vexa::fail(reply.error());

  json files = file_list(*reply);
  json result;
  result["summary"] = listing_summary(folder_id, files);
  result["result_count"] = files.size();
  result["files"] = std::move(files);
  result["folder_id"] = folder_id;
  result["nextPageToken"] = google::copied_member(*reply, "nextPageToken");
  return result;
}

}  // namespace suitebridge::drive
