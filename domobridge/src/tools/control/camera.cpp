#include "vexa/base64.hpp"
#include "tools/control/camera.hpp"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/helpers.hpp"
#include "util/text.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::camera {

namespace {

using Json = nlohmann::ordered_json;

vexa::mcp::Outcome rpc_error(std::string message) {
  return std::unexpected(vexa::mcp::RpcError{-32603, std::move(message), {}});
}

// A refused entity id: its error object as the one text item, flagged as an error.
vexa::mcp::Outcome refused(const Json& error) { return tool_json_result(error, true); }

// The error object for an id that is not a camera's, or none.
std::optional<Json> check_entity_id(const std::string& id) {
  if (id.find('.') == std::string::npos) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Invalid entity_id format: " + id + ". Expected format: camera.entity_name",
                          {"Use format: camera.<name> (e.g., 'camera.front_door')"});
  }
  const std::string domain(util::domain_of(id));
  if (domain != "camera") {
    return error_response(ToolErrorCode::ENTITY_DOMAIN_MISMATCH,
                          "Entity " + id + " is not a camera entity. Domain is '" + domain + "', expected 'camera'.",
                          {"Use a camera entity ID (e.g., 'camera.front_door')",
                           "Use ha_search_entities(domain_filter='camera') to find available cameras"});
  }
  return std::nullopt;
}

// The message of a fetch that failed, decided from the status kept on the error: the path in its
// text holds the caller's id, which may itself read "404".
std::string fetch_failure(const std::string& id, const vexa::Error& error) {
  if (util::is_auth_failure(error)) return "Invalid authentication token for camera access";
  if (util::is_not_found(error))
    return "Camera entity not found: " + id + ". Use ha_search_entities() to find available cameras.";
  return "Failed to retrieve camera image from " + id + ": " + error.message +
         ". Ensure the camera is online and accessible.";
}

}  // namespace

std::string_view mime_type(const std::string* content_type) {
  if (!content_type) return "image/jpeg";
  std::string lower;
  for (unsigned char c : *content_type) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return "image/jpeg";
    lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
  }
  if (lower.find("png") != std::string::npos) return "image/png";
  if (lower.find("gif") != std::string::npos) return "image/gif";
  return "image/jpeg";
}

std::string base64(std::string_view bytes) { return vexa::base64::encode(bytes); }

}  // namespace domobridge::tools::camera

namespace domobridge::tools {

vexa::mcp::Outcome run_ha_get_camera_image(const ToolHandles& h, params::GetCameraImageParams&& p) {
  using camera::Json;
  const std::string& id = p.entity_id;
  if (auto error = camera::check_entity_id(id)) return camera::refused(*error);

  // The id goes into the path as one encoded segment, so that it cannot name another endpoint.
  auto path = rest_path("/api/camera_proxy", {id});
  if (!path) return camera::rpc_error(camera::fetch_failure(id, path.error()));
  std::vector<std::pair<std::string, std::string>> query;
  if (p.width) query.emplace_back("width", std::to_string(*p.width));
  if (p.height) query.emplace_back("height", std::to_string(*p.height));
  const std::string target = vexa::http::append_query(*path, query);

  auto answer = h.rest.get_raw(target, camera::kMaxImageBytes);
  if (!answer) return camera::rpc_error(camera::fetch_failure(id, answer.error()));
  if (answer->status < 200 || answer->status > 299) {
    const auto error = vexa::Error::http(answer->status, "HTTP " + std::to_string(answer->status) + " from GET " + target);
    return camera::rpc_error(camera::fetch_failure(id, error));
  }
  if (answer->body_cut) {
    return camera::rpc_error("Camera " + id + " returned an image larger than " +
                             std::to_string(camera::kMaxImageBytes / (1024 * 1024)) +
                             " MiB, too large to send. Request a smaller image with width and height.");
  }
  if (answer->body.empty()) {
    return camera::rpc_error("Camera " + id +
                             " returned empty image data. The camera may be offline or unavailable.");
  }

  const std::string_view mime = camera::mime_type(answer->header("content-type"));
  Json image = Json::object();
  image["type"] = "image";
  image["data"] = camera::base64(answer->body);
  image["mimeType"] = mime;

  Json description = Json::object();
  description["entity_id"] = id;
  description["content_type"] = mime;
  description["size_bytes"] = answer->body.size();
  description["width"] = p.width ? Json(*p.width) : Json(nullptr);
  description["height"] = p.height ? Json(*p.height) : Json(nullptr);
  Json text = Json::object();
  text["type"] = "text";
  text["text"] = vexa::json::dump(description, true);

  Json result = Json::object();
  result["content"] = Json::array({std::move(image), std::move(text)});
  result["isError"] = false;
  return vexa::json::dump(result);
}

}  // namespace domobridge::tools
