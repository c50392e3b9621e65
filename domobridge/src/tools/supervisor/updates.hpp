#pragma once
// ha_get_updates: the pending updates of Home Assistant's update entities by category; for one
// entity its release notes (Home Assistant, the entity's GitHub release or changelog, Core's GitHub
// release); and for Home Assistant Core the notes and backward-incompatible changes of every monthly
// release up to the latest.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"
#include "vexa/http.hpp"

namespace domobridge {
struct OutsideServices;
}

namespace domobridge::tools::updates {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view kLogTarget = "domobridge::tools::updates";
inline constexpr std::string_view kUserAgent = "Domobridge-Server";
// A changelog text of this many bytes or fewer counts as not found.
inline constexpr std::size_t kMaxShortChangelog = 50;
// The most monthly releases one Core history looks up.
inline constexpr std::size_t kMaxHistoryVersions = 12;

// A GET of an outside service (GitHub, Home Assistant's website) with the User-Agent
// "Domobridge-Server", and "Accept: application/vnd.github+json" for GitHub's API. At most
// `body_limit` bytes of the answer are kept: a longer body is cut on a character boundary and marked
// `body_cut`.
vexa::Result<vexa::http::Response> get_outside(const vexa::http::Client& client, const std::string& url,
                                               bool github_api, std::size_t body_limit,
                                               const util::CancelFlag& cancelled);

// One of "core", "os", "supervisor", "hacs", "addons", "devices", "other".
std::string classify_update(std::string_view entity_id, const Json& attributes);

// The listing of ha_get_updates over all entity states.
Json list_updates(const Json& states, bool include_skipped);

// The one-entity mode of ha_get_updates; never fails.
Json get_updates(const ToolHandles& h, const Json& states, std::string_view entity_id, bool include_release_notes);

// "2024.11.3" -> {2024, 11, 3}; nothing for any other form ("2024.1.0b3", "v1", "1..2", "").
std::optional<std::vector<std::uint32_t>> parse_version(std::string_view text);

// The monthly releases after `installed` up to `latest` ("2024.12.0", "2025.1.0" ...), at most
// kMaxHistoryVersions of them.
std::vector<std::string> versions_to_check(std::string_view installed, std::string_view latest);

// Plain text of HTML: tags dropped, p and br as line breaks, li as "- " items, spaces and blank
// lines collapsed, trimmed. Character references stay as they are.
std::string html_to_plain_text(std::string_view html);

// The changes listed under the backward-incompatible section of a release blog page.
Json blog_breaking_changes(std::string_view page);

// The change lines marked "(breaking-change)" of a GitHub release body, each with its integration.
Json body_breaking_changes(std::string_view body);

// One monthly Core release: the blog result ({"entries", "count", "source_url", "release_notes"})
// when its GitHub release names a blog page that can be read, else the body result ({"entries",
// "count", "source_url"}) when its body lists changes, else nothing.
std::optional<Json> fetch_core_version_notes(const vexa::http::Client& client, const OutsideServices& outside,
                                             const std::string& version, const util::CancelFlag& cancelled);

// {"entries", "count", "versions_checked", "release_notes"} of the monthly Core releases after
// `installed` up to `latest`, fetched at once and gathered in version order. Never fails.
Json collect_core_release_notes(const OutsideServices& outside, std::string_view installed, std::string_view latest,
                                const util::CancelFlag& cancelled = {});

}  // namespace domobridge::tools::updates
