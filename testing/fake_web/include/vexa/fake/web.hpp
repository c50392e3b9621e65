#pragma once
// GitHub and Home Assistant's website as ha_get_updates meets them, and an add-on's own API, on one
// loopback HTTP fake without any token check. Every request is recorded with its headers (User-Agent,
// Accept, X-Ingress-Path ...); replies may carry any status and headers, be delayed or hang.
//
//   vexa::fake::FakeWeb web;                                    // http://127.0.0.1:<port>
//   web.release("owner", "repo", "v1.2", "## Notes");           // GitHub's release by tag
//   web.raw("owner", "repo", "v1.2", "CHANGELOG.md", text);      // the raw-content host
//   web.core_release("2024.12.0", "https://.../blog/...");       // Core's release with that body
//   web.page("/blog/2024/12/04/release-202412/", html);
//   web.server.on("GET", "/api/status", vexa::fake::Reply::json(200, R"({"ok":true})"));  // an add-on
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake {

class FakeWeb {
 public:
  // "http://127.0.0.1:<port>": every outside host of the program under test.
  [[nodiscard]] std::string base_url() const { return server.base_url(); }

  // GET /repos/<owner>/<repo>/releases/tags/<tag> answers {"tag_name": tag, "body": body} with `status`.
  void release(std::string_view owner, std::string_view repo, std::string_view tag, std::string_view body,
               int status = 200);
  // GET /<owner>/<repo>/<tag>/<file> answers the text.
  void raw(std::string_view owner, std::string_view repo, std::string_view tag, std::string_view file,
           std::string text, int status = 200);
  // Core's release of this version (owner home-assistant, repository core).
  void core_release(std::string_view version, std::string_view body, int status = 200);
  // GET <path> answers the HTML page.
  void page(std::string path, std::string html, int status = 200);

  FakeHttpServer server;
};

}  // namespace vexa::fake
