#include "vexa/base64.hpp"
#include "tools/control/camera.hpp"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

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

namespace {

std::uint32_t byte_at(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
std::uint32_t big_endian16(std::string_view b, std::size_t i) { return byte_at(b, i) << 8 | byte_at(b, i + 1); }
std::uint32_t big_endian32(std::string_view b, std::size_t i) { return big_endian16(b, i) << 16 | big_endian16(b, i + 2); }
std::uint32_t little_endian16(std::string_view b, std::size_t i) { return byte_at(b, i) | byte_at(b, i + 1) << 8; }
std::uint32_t little_endian24(std::string_view b, std::size_t i) {
  return little_endian16(b, i) | byte_at(b, i + 2) << 16;
}

std::optional<ImageSize> nonzero(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return ImageSize{width, height};
}

std::optional<ImageSize> png_size(std::string_view b) {
  // Signature, then the IHDR chunk first: length, "IHDR", width, height.
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  return nonzero(big_endian32(b, 16), big_endian32(b, 20));
}

std::optional<ImageSize> gif_size(std::string_view b) {
  if (b.size() < 10) return std::nullopt;
  return nonzero(little_endian16(b, 6), little_endian16(b, 8));
}

// Start of frame markers: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool is_start_of_frame(std::uint32_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments up to the first frame header, which holds height then width.
std::optional<ImageSize> jpeg_size(std::string_view b) {
  std::size_t at = 2;
  while (at < b.size()) {
    if (byte_at(b, at) != 0xFF) return std::nullopt;
    while (at < b.size() && byte_at(b, at) == 0xFF) ++at;  // fill bytes
    if (at >= b.size()) return std::nullopt;
    const std::uint32_t marker = byte_at(b, at++);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;            // image data before any frame header
    if (at + 2 > b.size()) return std::nullopt;
    const std::uint32_t length = big_endian16(b, at);
    if (length < 2) return std::nullopt;
    if (is_start_of_frame(marker)) {
      if (length < 7 || at + 7 > b.size()) return std::nullopt;
      return nonzero(big_endian16(b, at + 5), big_endian16(b, at + 3));
    }
    at += length;
  }
  return std::nullopt;
}

std::optional<ImageSize> webp_size(std::string_view b) {
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8 ") {
    // Frame tag (3 bytes), start code 9D 01 2A, then 14-bit width and height.
    if (b.substr(23, 3) != "\x9D\x01\x2A") return std::nullopt;
    return nonzero(little_endian16(b, 26) & 0x3FFF, little_endian16(b, 28) & 0x3FFF);
  }
  if (chunk == "VP8L") {
    // Signature 0x2F, then width - 1 and height - 1 in 14 bits each.
    if (byte_at(b, 20) != 0x2F) return std::nullopt;
    const std::uint32_t bits = little_endian16(b, 21) | little_endian16(b, 23) << 16;
    return nonzero((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") {
    // Flags and reserved bytes, then canvas width - 1 and height - 1 in 24 bits each.
    return nonzero(little_endian24(b, 24) + 1, little_endian24(b, 27) + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> image_size(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return png_size(bytes);
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return gif_size(bytes);
  if (bytes.starts_with("\xFF\xD8")) return jpeg_size(bytes);
  if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return webp_size(bytes);
  return std::nullopt;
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
  // Home Assistant keeps the aspect ratio when it scales a snapshot, so the size asked for is not
  // the size sent: report the image's own size, and the size asked for only when it cannot be read.
  if (const auto size = camera::image_size(answer->body)) {
    description["width"] = size->width;
    description["height"] = size->height;
  } else {
    description["width"] = p.width ? Json(*p.width) : Json(nullptr);
    description["height"] = p.height ? Json(*p.height) : Json(nullptr);
  }
  Json text = Json::object();
  text["type"] = "text";
  text["text"] = vexa::json::dump(description, true);

  Json result = Json::object();
  result["content"] = Json::array({std::move(image), std::move(text)});
  result["isError"] = false;
  return vexa::json::dump(result);
}

}  // namespace domobridge::tools
