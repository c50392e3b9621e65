#include "vexa/fake/google/drive.hpp"

#include <nlohmann/json.hpp>

#include "vexa/http.hpp"

namespace vexa::fake::drive {

std::string file_path(std::string_view id) { return "/drive/v3/files/" + vexa::http::encode_path_segment(id).value(); }

void serve_item(FakeHttpServer& google, std::string_view id, std::string metadata) {
  google.on("GET", file_path(id), Reply::json(200, std::move(metadata)));
}

void serve_shortcut(FakeHttpServer& google, std::string_view id, std::string_view target) {
  const nlohmann::json shortcut = {{"id", id},
                                   {"mimeType", "application/vnd.google-apps.shortcut"},
                                   {"shortcutDetails", {{"targetId", target}}}};
  serve_item(google, id, shortcut.dump());
}

}  // namespace vexa::fake::drive
