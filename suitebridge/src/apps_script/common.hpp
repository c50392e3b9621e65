#pragma once
// What the Apps Script tool bodies share: the address of a project, the page size of listings, how a
// source file is named in summaries, and lenient reading of reply members with fallbacks.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"

namespace suitebridge::apps_script {

// /v1/projects/{scriptId} on the Apps Script API host, the id one segment.
[[nodiscard]] google::Url project_url(const google::GoogleClient& client, std::string_view script_id);

// max_results as a page size of a listing: raised to 1 and capped at 100, in decimal.
[[nodiscard]] std::string page_size(std::uint32_t max_results);

// "{name}.gs" for a file whose `type` is exactly "SERVER_JS", "{name}.html" for every other file.
[[nodiscard]] std::string file_name(const std::string& name, const nlohmann::json& file);

// The member's text, or `fallback` when it is absent or not a text.
[[nodiscard]] std::string text_or(const nlohmann::json& value, std::string_view name, std::string_view fallback);

// The member when it is an array, else an empty array.
[[nodiscard]] const nlohmann::json& array_member(const nlohmann::json& value, std::string_view name);

}  // namespace suitebridge::apps_script
