// Apps Script projects: listing them (a Drive listing of script files), creating, reading, rewriting
// and deleting them, and running one of their functions.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps_script/common.hpp"
#include "apps_script/tools.hpp"
#include "drive/common.hpp"
#include "google/reply.hpp"
#include "google/words.hpp"
#include "vexa/json_text.hpp"

namespace suitebridge::apps_script {

namespace {

using nlohmann::json;

// The types of a project's files and the words an assistant writes for them: a server code file is a
// ".gs" file of JavaScript in the editor. ENUM_TYPE_UNSPECIFIED is never a file's type.
constexpr std::string_view kFileTypeValues[] = {"SERVER_JS", "HTML", "JSON"};
constexpr google::Synonym kFileTypeSynonyms[] = {
    {"js", "SERVER_JS"}, {"javascript", "SERVER_JS"}, {"gs", "SERVER_JS"}, {"htm", "HTML"}};
constexpr google::WordField kFileType{"file type", kFileTypeValues, kFileTypeSynonyms};

// The files with each `type` text given as Apps Script's own value; a type that is not one of the
// accepted words (or not a text) fails before anything is sent. Other members stay as they are.
vexa::Result<std::vector<json>> with_file_types(std::vector<json> files) {
  for (json& file : files) {
    if (!file.is_object()) continue;
    const auto type = file.find("type");
    if (type == file.end()) continue;
    const std::string word = type->is_string() ? type->get<std::string>() : vexa::json::dump(*type);
    auto value = google::accepted_word(kFileType, word);
    if (!value) return vexa::fail(value.error());
    *type = std::move(*value);
  }
  return files;
}

constexpr std::size_t kProjectPreviewBytes = 200;
constexpr std::size_t kContentPreviewBytes = 500;
constexpr std::size_t kResultPreviewBytes = 100;

// "Script Projects (n):" and two lines per project: its name and date, then its id.
std::string project_listing(const json& reply) {
  const json& files = array_member(reply, "files");
  std::string out = fmt::format("Script Projects ({}):", files.size());
  std::size_t i = 0;
  for (const json& file : files) {
    const std::string modified = text_or(file, "modifiedTime", "");
    out += fmt::format("\n{}. {} -- Modified: {}\n   ID: {}", ++i, text_or(file, "name", "(untitled)"),
                       tools::date_part(modified), text_or(file, "id", ""));
  }
  return out;
}

// The web address of a link, or the empty text when an id from a reply cannot be a path segment.
std::string link_text(const google::Url& url) { return url.error() == nullptr ? url.text() : std::string(); }

}  // namespace

vexa::Result<json> run_script_list_projects(const GoogleClient& client, tools::ListScriptProjectsParams&& p) {
  static const std::string kScriptsQuery =
      "mimeType=" + drive::query_literal(drive::kScriptType) + " and trashed=false";
  auto reply = client.get_with_params(client.url(google::Host::DriveApi, "/drive/v3/files"),
                                      {{"q", kScriptsQuery},
                                       {"pageSize", page_size(p.max_results)},
                                       {"fields", "nextPageToken,files(id,name,createdTime,modifiedTime)"},
                                       {"orderBy", "modifiedTime desc"}});
  if (!reply) return vexa::fail(reply.error());
  std::string summary = project_listing(*reply);
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_script_create_project(const GoogleClient& client, tools::CreateScriptProjectParams&& p) {
  json body = {{"title", p.title}};
  if (p.parent_id) body["parentId"] = *p.parent_id;
  auto reply = client.post(client.url(google::Host::ScriptApi, "/v1/projects"), body);
  if (!reply) return vexa::fail(reply.error());

  const std::string script_id = text_or(*reply, "scriptId", "unknown");
  auto edit = client.url(google::Host::ScriptWeb, "/d");
  edit.segment(script_id).path("/edit");
  const std::string edit_url = link_text(edit);
  json result;
  result["summary"] = fmt::format("Created project '{}'\nID: {}\nURL: {}", p.title, script_id, edit_url);
  result["script_id"] = script_id;
  result["title"] = p.title;
  result["edit_url"] = edit_url;
  result["raw"] = std::move(*reply);
  return result;
}

vexa::Result<json> run_script_get_project(const GoogleClient& client, tools::ScriptProjectIdParams&& p) {
  auto project = client.get(project_url(client, p.script_id));
  if (!project) return vexa::fail(project.error());
  auto content = client.get(project_url(client, p.script_id).path("/content"));
  if (!content) return vexa::fail(content.error());

  const std::string title = text_or(*project, "title", "Untitled");
  const json* creator = google::member(*project, "creator");
  const std::string creator_email = creator != nullptr ? text_or(*creator, "email", "Unknown") : "Unknown";
  const std::string update_time = text_or(*project, "updateTime", "Unknown");

  json files = json::array();
  std::string file_lines;
  for (const json& file : array_member(*content, "files")) {
    json summary;
    summary["name"] = text_or(file, "name", "Untitled");
    summary["type"] = text_or(file, "type", "Unknown");
    summary["source_preview"] = tools::preview(text_or(file, "source", ""), kProjectPreviewBytes);
    // The extension follows the summary's type, so a file without a type is shown as ".html".
    file_lines += "\n  - " + file_name(summary["name"].get<std::string>(), summary);
    files.push_back(std::move(summary));
  }

  json result;
  result["summary"] = fmt::format("Project: {} ({} files)\nCreator: {} -- Modified: {}", title, files.size(),
                                  creator_email, update_time) +
                      file_lines;
  result["title"] = title;
  result["script_id"] = text_or(*project, "scriptId", "Unknown");
  result["creator"] = creator_email;
  result["create_time"] = text_or(*project, "createTime", "Unknown");
  result["update_time"] = update_time;
  result["files"] = std::move(files);
  result["metadata"] = std::move(*project);
  result["content"] = std::move(*content);
  return result;
}

vexa::Result<json> run_script_get_content(const GoogleClient& client, tools::ScriptProjectIdParams&& p) {
  auto content = client.get(project_url(client, p.script_id).path("/content"));
  if (!content) return vexa::fail(content.error());
  const json& files = array_member(*content, "files");
  std::string summary = fmt::format("Project content ({} files):", files.size());
  for (const json& file : files) {
    summary += "\n\n--- " + file_name(text_or(file, "name", "unknown"), file) + " ---\n" +
               tools::preview(text_or(file, "source", ""), kContentPreviewBytes);
  }
  return tools::with_summary(std::move(*content), std::move(summary));
}

vexa::Result<json> run_script_update_content(const GoogleClient& client, tools::UpdateScriptContentParams&& p) {
  std::string names;
  for (const json& file : p.files) {
    if (auto name = google::text_member(file, "name")) names += (names.empty() ? "" : ", ") + *name;
  }
  const std::size_t count = p.files.size();
  auto files = with_file_types(std::move(p.files));
  if (!files) return vexa::fail(files.error());
  auto reply = client.put(project_url(client, p.script_id).path("/content"), json{{"files", std::move(*files)}});
  if (!reply) return vexa::fail(reply.error());
  return tools::with_summary(std::move(*reply),
                             fmt::format("Updated {} file(s) in project '{}': {}", count, p.script_id, names));
}

// Drive deletes any file by id, folders with everything in them, for good. So the file is looked at
// first, and only an Apps Script project is deleted.
vexa::Result<json> run_script_delete_project(const GoogleClient& client, tools::ScriptProjectIdParams&& p) {
  auto file = client.get(drive::file_url(client, p.script_id).fixed_query("fields", "mimeType"));
  if (!file) return vexa::fail(file.error());
  const auto type = google::text_member(*file, "mimeType");
  if (type != drive::kScriptType) {
    return vexa::fail(fmt::format("'{}' is not an Apps Script project (its type is {}); nothing was deleted. "
                                  "Use script_list_projects to find the project's ID.",
                                  p.script_id, type ? *type : std::string("unknown")));
  }
  auto deleted = client.delete_(drive::file_url(client, p.script_id));
  if (!deleted) return vexa::fail(deleted.error());
  json result;
  result["summary"] = fmt::format("Deleted script project '{}'", p.script_id);
  result["status"] = "deleted";
  result["script_id"] = p.script_id;
  return result;
}

// Sent once: the client never repeats a request that may have been written, so a run is never doubled.
vexa::Result<json> run_script_run_function(const GoogleClient& client, tools::RunScriptFunctionParams&& p) {
  json body = {{"function", p.function}, {"devMode", p.dev_mode}};
  if (!p.parameters.empty()) body["parameters"] = std::move(p.parameters);
  auto url = client.url(google::Host::ScriptApi, "/v1/scripts");
  url.segment(p.script_id).path(":run");
  auto reply = client.post(url, body);
  if (!reply) return vexa::fail(reply.error());

  json result;
  result["function"] = p.function;
  if (const json* error = google::member(*reply, "error")) {
    const std::string message = text_or(*error, "message", "Unknown error");
    result["summary"] = fmt::format("Executed '{}' -- Error: {}", p.function, message);
    result["status"] = "error";
    result["error"] = message;
    result["details"] = *error;
    return result;
  }
  json value = nullptr;
  if (const json* response = google::member(*reply, "response")) {
    if (const json* returned = google::member(*response, "result")) value = *returned;
  }
  const std::string shown = value.is_null() ? "null" : tools::preview(vexa::json::dump(value), kResultPreviewBytes);
  result["summary"] = fmt::format("Executed '{}' -- Result: {}", p.function, shown);
  result["status"] = "success";
  result["result"] = std::move(value);
  result["raw"] = std::move(*reply);
  return result;
}

}  // namespace suitebridge::apps_script
