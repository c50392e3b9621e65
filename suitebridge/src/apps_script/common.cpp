/*
 * Implements the shared Apps Script helpers: project addresses on the client's Script API host,
 * page sizes clamped to what a listing takes (0 gives "1", 500 gives "100"), source file names
 * chosen by the file's type, and lenient reply reading that falls back instead of failing.
 */
#include "apps_script/common.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "google/reply.hpp"

namespace suitebridge::apps_script {

google::Url project_url(const google::GoogleClient& client, std::string_view script_id) {
  auto url = client.url(google::Host::ScriptApi, "/v1/projects");
  url.segment(script_id);
  return url;
}

std::string page_size(std::uint32_t max_results) {
  return std::to_string(std::clamp<std::uint32_t>(max_results, 1, 100));
}

std::string file_name(const std::string& name, const nlohmann::json& file) {
  return name + (google::text_member(file, "type") == "SERVER_JS" ? ".gs" : ".html");
}

std::string text_or(const nlohmann::json& value, std::string_view name, std::string_view fallback) {
  return google::text_member(value, name).value_or(std::string(fallback));
}

const nlohmann::json& array_member(const nlohmann::json& value, std::string_view name) {
  // A static empty array, so the returned reference stays valid after the call and callers can
  // loop over it without a null check.
  static const nlohmann::json kNone = nlohmann::json::array();
  const nlohmann::json* member = google::member(value, name);
  return member != nullptr && member->is_array() ? *member : kNone;
}

}  // namespace suitebridge::apps_script
