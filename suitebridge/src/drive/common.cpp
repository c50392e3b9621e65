#include "drive/common.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "google/reply.hpp"

namespace suitebridge::drive {

namespace {

constexpr const char* kShortcutFields = "id,mimeType,shortcutDetails(targetId,targetMimeType)";

}  // namespace

google::Url file_url(const google::GoogleClient& client, std::string_view id) {
  return client.url(google::Host::DriveApi, "/drive/v3/files").segment(id);
}

std::string query_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

vexa::Result<std::string> resolve_shortcut(const google::GoogleClient& client, std::string_view id,
                                           std::uint32_t hop_limit) {
  std::string current(id);
  for (std::uint32_t hops = 0;; ++hops) {
    if (hops >= hop_limit) {
      return vexa::fail(fmt::format("Shortcut resolution exceeded {} hops starting from '{}'", hop_limit, id));
    }
    auto item = client.get_with_params(file_url(client, current),
                                       {{"fields", kShortcutFields}, {"supportsAllDrives", "true"}});
    if (!item) return vexa::fail(item.error());
    if (google::text_member(*item, "mimeType") != kShortcutType) return current;
    auto target = google::text_member(google::copied_member(*item, "shortcutDetails"), "targetId");
    if (!target) return vexa::fail(fmt::format("Shortcut '{}' is missing shortcutDetails.targetId", current));
    current = std::move(*target);
  }
}

}  // namespace suitebridge::drive
