#pragma once
// Multipart uploads of Drive files (creation and content updates): one JSON part of metadata, one part
// of content, under a boundary that is new and random for every upload.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::drive {

// "boundary_" and a fresh random UUID of version 4 as 32 lower-case hex digits, from the operating
// system's secure random source; fails only when that source does.
[[nodiscard]] vexa::Result<std::string> new_boundary();

// The multipart/related body: "--" boundary, the JSON part (`metadata_json`), "--" boundary, the
// content part of `content_type`, and the closing "--" boundary "--" with no line break after it.
[[nodiscard]] std::string multipart_body(std::string_view boundary, std::string_view metadata_json,
                                         std::string_view content_type, std::string_view content);

// Whether `mime_type` can stand in a part header: "type/subtype" of token characters, optionally
// followed by parameters (";" ...), printable ASCII only, so no line break or control byte.
[[nodiscard]] bool is_valid_mime_type(std::string_view mime_type);

// Sends `metadata` and `content` as one multipart upload (`method` POST to create, PATCH to update)
// to `url`, with the Content-Type "multipart/related; boundary=..."; the reply as JSON.
[[nodiscard]] vexa::Result<nlohmann::json> upload(const google::GoogleClient& client, std::string_view method,
                                                  const google::Url& url, const nlohmann::json& metadata,
                                                  std::string_view content_type, std::string_view content);

}  // namespace suitebridge::drive
