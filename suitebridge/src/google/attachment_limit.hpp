#pragma once
// The bound of an attachment handed back inline as base64 (Chat and Gmail attachments): as base64, four
// thirds of its bytes, it stays well under the 10 MiB that MCP clients accept in one message.
#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vexa/error.hpp"

namespace suitebridge::google {

inline constexpr std::size_t kMaxAttachmentBytes = std::size_t{5} * 1024 * 1024;

// "Attachment '<name>' is larger than 5242880 bytes (5 MiB), more than one answer can carry"
[[nodiscard]] inline vexa::Error attachment_too_large(std::string_view name) {
  return vexa::Error(fmt::format("Attachment '{}' is larger than {} bytes (5 MiB), more than one answer can carry",
                                 name, kMaxAttachmentBytes));
}

}  // namespace suitebridge::google
