/*
 * Registers fake Drive v3 routes for items, shortcuts, folders, files with content, exports and
 * permission lists, and builds Drive-format errors. Every path is derived from file_path, which
 * passes ids through path_segment, so all routes agree on how an id appears in a path. A file
 * registered with serve_file answers one GET path two ways: with its content when the query has
 * alt=media, and with its metadata otherwise.
 */
#include "vexa/fake/google/drive.hpp"

#include <nlohmann/json.hpp>

#include "vexa/fake/google/paths.hpp"

namespace vexa::fake::drive {

namespace {

// Only an exact alt=media pair counts; alt=json or no alt at all selects the metadata.
bool asks_for_media(const RecordedRequest& request) {
  for (const auto& [name, value] : request.query_pairs()) {
    if (name == "alt" && value == "media") return true;
  }
  return false;
}

// Statuses without a listed reason read backendError.
std::string_view reason(int status) {
  switch (status) {
    case 400: return "badRequest";
    case 401: return "authError";
    case 403: return "forbidden";
    case 404: return "notFound";
    default: return "backendError";
  }
}

}  // namespace

std::string file_path(std::string_view id) { return "/drive/v3/files/" + path_segment(id); }

std::string permissions_path(std::string_view id) { return file_path(id) + "/permissions"; }

std::string permission_path(std::string_view id, std::string_view permission_id) {
  return permissions_path(id) + "/" + path_segment(permission_id);
}

void serve_item(FakeHttpServer& google, std::string_view id, std::string metadata) {
  google.on("GET", file_path(id), Reply::json(200, std::move(metadata)));
}

// The shortcut points at `target` through shortcutDetails; the target itself is not registered
// here.
void serve_shortcut(FakeHttpServer& google, std::string_view id, std::string_view target) {
  const nlohmann::json shortcut = {{"id", id},
                                   {"mimeType", "application/vnd.google-apps.shortcut"},
                                   {"shortcutDetails", {{"targetId", target}}}};
  serve_item(google, id, shortcut.dump());
}

void serve_folder(FakeHttpServer& google, std::string_view id) {
  serve_item(google, id, nlohmann::json{{"id", id}, {"mimeType", kFolderType}}.dump());
}

void serve_file(FakeHttpServer& google, std::string_view id, std::string metadata, std::string content,
                std::string content_type) {
  // The media reply is built once, at registration, and copied out on each matching request.
  google.on("GET", file_path(id),
            [metadata = std::move(metadata), media = Reply::text(200, std::move(content), std::move(content_type))](
                const RecordedRequest& request) { return asks_for_media(request) ? media : Reply::json(200, metadata); });
}

void serve_export(FakeHttpServer& google, std::string_view id, std::string body, std::string content_type) {
  google.on("GET", file_path(id) + "/export", Reply::text(200, std::move(body), std::move(content_type)));
}

// `permissions` is spliced in as raw text, so the body is valid JSON only if it is already a JSON
// value's text, such as an array.
void serve_permissions(FakeHttpServer& google, std::string_view id, std::string_view permissions) {
  google.on("GET", permissions_path(id),
            Reply::json(200, R"({"permissions":)" + std::string(permissions) + "}"));
}

// The top-level message and the single errors entry carry the same `message`, and the domain is
// always global.
Reply error_reply(int status, std::string_view message) {
  const nlohmann::json body = {
      {"error",
       {{"code", status},
        {"message", message},
        {"errors", nlohmann::json::array({{{"domain", "global"}, {"reason", reason(status)}, {"message", message}}})}}}};
  return Reply::json(status, body.dump());
}

}  // namespace vexa::fake::drive
