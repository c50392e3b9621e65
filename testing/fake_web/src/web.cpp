/*
 * Registers fixed GET replies on the FakeWeb's server, building each route from owner, repository,
 * tag and file in the shapes GitHub's release API and raw-content host use.
 */
#include "vexa/fake/web.hpp"

#include <nlohmann/json.hpp>

namespace vexa::fake {

void FakeWeb::release(std::string_view owner, std::string_view repo, std::string_view tag, std::string_view body,
                      int status) {
  // ordered_json keeps tag_name before body, and dump escapes the body as a JSON string.
  const nlohmann::ordered_json answer = {{"tag_name", tag}, {"body", body}};
  server.on("GET", "/repos/" + std::string(owner) + "/" + std::string(repo) + "/releases/tags/" + std::string(tag),
            Reply::json(status, answer.dump()));
}

void FakeWeb::raw(std::string_view owner, std::string_view repo, std::string_view tag, std::string_view file,
                  std::string text, int status) {
  server.on("GET", "/" + std::string(owner) + "/" + std::string(repo) + "/" + std::string(tag) + "/" + std::string(file),
            Reply::text(status, std::move(text)));
}

void FakeWeb::core_release(std::string_view version, std::string_view body, int status) {
  // core_release("2024.12.0", ...) serves /repos/home-assistant/core/releases/tags/2024.12.0.
  release("home-assistant", "core", version, body, status);
}

void FakeWeb::page(std::string path, std::string html, int status) {
  server.on("GET", std::move(path), Reply::text(status, std::move(html), "text/html"));
}

}  // namespace vexa::fake
