/*
 * Registers canned Apps Script and Drive routes on a FakeHttpServer. Path builders percent-encode
 * the script id as one segment, and the serve functions attach fixed JSON replies to GET routes,
 * plus a 204 DELETE for a Drive file whose metadata carries only its MIME type.
 */
#include "vexa/fake/google/apps_script.hpp"

#include <nlohmann/json.hpp>

#include "vexa/fake/google/drive.hpp"
#include "vexa/http.hpp"

namespace vexa::fake::apps_script {

std::string project_path(std::string_view script_id) {
  return "/v1/projects/" + vexa::http::encode_path_segment(script_id).value();
}

std::string run_path(std::string_view script_id) {
  return "/v1/scripts/" + vexa::http::encode_path_segment(script_id).value() + ":run";
}

void serve_project(FakeHttpServer& google, std::string_view script_id, std::string project, std::string content) {
  google.on("GET", project_path(script_id), Reply::json(200, std::move(project)));
  // The content route is the project path plus "/content", so both routes share the one encoding
  // of the id.
  google.on("GET", project_path(script_id) + "/content", Reply::json(200, std::move(content)));
}

void serve_drive_file(FakeHttpServer& google, std::string_view id, std::string_view mime_type) {
  drive::serve_item(google, id, nlohmann::json{{"mimeType", mime_type}}.dump());
  google.on("DELETE", drive::file_path(id), Reply::empty(204));
}

}  // namespace vexa::fake::apps_script
