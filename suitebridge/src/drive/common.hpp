#pragma once
// What the Drive tool bodies share: their log target, the address of an item, the quoting of texts in
// Drive queries, and the resolution of shortcuts.
#include <cstdint>
#include <string>
#include <string_view>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::drive {

// Every Drive body logs one DEBUG event here naming its operation and arguments.
inline constexpr const char* kLogTarget = "suitebridge::drive";

inline constexpr std::string_view kShortcutType = "application/vnd.google-apps.shortcut";
// The hop limit that every shortcut resolution uses.
inline constexpr std::uint32_t kHopLimit = 5;

// The metadata address of one item: /drive/v3/files/{id} on the Drive API host, the id one segment.
[[nodiscard]] google::Url file_url(const google::GoogleClient& client, std::string_view id);

// `text` as a literal of Drive's query language: in single quotes, each backslash written "\\" and
// each single quote "\'" (the backslash first, so that an escape cannot be undone by the text), so
// `fullText contains ` + query_literal(query) searches for the text whatever it holds.
[[nodiscard]] std::string query_literal(std::string_view text);

// Follows Drive shortcuts from `id` to the first item that is not one, with at most `hop_limit`
// metadata requests; the id given back is always one that was requested (the start or a target),
// never the `id` member of a reply. Fails with the request's error, "Shortcut '<id>' is missing
// shortcutDetails.targetId", or "Shortcut resolution exceeded <limit> hops starting from '<start>'".
[[nodiscard]] vexa::Result<std::string> resolve_shortcut(const google::GoogleClient& client, std::string_view id,
                                                         std::uint32_t hop_limit);

}  // namespace suitebridge::drive
