#pragma once
// Apps Script projects for the fake Google: the paths of a project and of its runs, a project served
// with its content, and Drive files that a project deletion looks at first.
//
//   vexa::fake::apps_script::serve_project(google, "s1", R"({"scriptId":"s1","title":"T"})", R"({"files":[]})");
//   google.on("POST", vexa::fake::apps_script::run_path("s1"), Reply::json(200, R"({"done":true})"));
//   vexa::fake::apps_script::serve_drive_file(google, "s1", "application/vnd.google-apps.script");
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::apps_script {

inline constexpr const char* kScriptType = "application/vnd.google-apps.script";

// "/v1/projects/" + the id as one percent-encoded segment.
[[nodiscard]] std::string project_path(std::string_view script_id);
// "/v1/scripts/" + the id as one segment + ":run".
[[nodiscard]] std::string run_path(std::string_view script_id);

// Answers GET of the project with `project` and GET of its content with `content` (JSON texts).
void serve_project(FakeHttpServer& google, std::string_view script_id, std::string project, std::string content);

// A Drive file of type `mime_type`: GET of its metadata answers {"mimeType": mime_type}, DELETE
// answers 204 with an empty body.
void serve_drive_file(FakeHttpServer& google, std::string_view id, std::string_view mime_type);

}  // namespace vexa::fake::apps_script
