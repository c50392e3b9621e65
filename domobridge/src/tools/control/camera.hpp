#pragma once
// ha_get_camera_image: a camera snapshot through Home Assistant's camera proxy, answered as an MCP
// image item followed by a text item that describes it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace domobridge::tools::camera {

// The largest image the tool takes in. As base64 it grows by a third, and the answer must stay
// well under the 10 MiB a client accepts in one message.
inline constexpr std::size_t kMaxImageBytes = std::size_t(5) * 1024 * 1024;

// The image's MIME type from the answer's content-type header (null when there was none):
// "image/png" or "image/gif" when the header names them, else "image/jpeg".
std::string_view mime_type(const std::string* content_type);

// An image's own width and height in pixels.
struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The size written in the image's header, whatever type the answer claimed: JPEG (its first
// frame header), PNG (IHDR), GIF (logical screen) and WebP (VP8, VP8L, VP8X). None when the bytes
// are none of these, are cut short, or give a size of zero.
std::optional<ImageSize> image_size(std::string_view bytes);

// Bytes in base64 with the standard alphabet and "=" padding.
std::string base64(std::string_view bytes);

}  // namespace domobridge::tools::camera
