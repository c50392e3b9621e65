// Searching the newest messages of the caller's spaces for a text, whatever its letter case.
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "chat/common.hpp"
#include "chat/tools.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"

namespace suitebridge::chat {

namespace {

using nlohmann::json;

// Spaces are walked in groups of this many; the stop rules are looked at before each group.
constexpr std::size_t kGroupSize = 5;
// The walk ends when more spaces than this failed to answer.
constexpr std::size_t kErrorLimit = 5;

struct NamedSpace {
  std::string name;
  std::string display_name;
};

// A listed space with a text `name`, and its display name ("Unknown" when it has none).
std::optional<NamedSpace> named_space(const json& space) {
  auto name = google::text_member(space, "name");
  if (!name) return std::nullopt;
  return NamedSpace{std::move(*name), google::text_member(space, "displayName").value_or("Unknown")};
}

}  // namespace

vexa::Result<json> run_chat_search(const GoogleClient& client, tools::SearchChatParams&& p) {
  auto listing = client.get_with_params(client.url(google::Host::ChatApi, "/v1/spaces"), {{"pageSize", "50"}});
  if (!listing) return vexa::fail(listing.error().context("Failed to list spaces for search"));
  const json* listed = google::member(*listing, "spaces");
  const json spaces = listed != nullptr && listed->is_array() ? *listed : json::array();
  const std::string needle = vexa::text::to_lower(p.query);
  const std::size_t limit = p.max_results;

  json found = json::array();
  std::size_t errors = 0;
  for (std::size_t group = 0; group < spaces.size(); group += kGroupSize) {
    if (found.size() >= limit || errors > kErrorLimit) break;
    const std::size_t group_end = std::min(group + kGroupSize, spaces.size());
    for (std::size_t k = group; k < group_end && found.size() < limit && errors <= kErrorLimit; ++k) {
      const auto space = named_space(spaces[k]);
      if (!space) continue;
      auto reply = client.get_with_params(messages_url(client, space->name),
                                          {{"pageSize", "50"}, {"orderBy", "createTime desc"}});
      if (!reply) {
        ++errors;  // a space that cannot be read is skipped; too many end the walk
        continue;
      }
      const json* messages = google::member(*reply, "messages");
      if (messages == nullptr || !messages->is_array()) continue;
      for (const json& message : *messages) {
        if (found.size() >= limit) break;
        const std::string text = vexa::text::to_lower(google::text_member(message, "text").value_or(""));
        if (text.find(needle) == std::string::npos) continue;
        json copy = message;
        if (copy.is_object()) copy["_spaceName"] = space->display_name;
        found.push_back(std::move(copy));
      }
    }
  }

  std::string summary = fmt::format("Found {} messages matching '{}':", found.size(), p.query);
  for (std::size_t i = 0; i < found.size(); ++i) {
    const json& message = found[i];
    summary += fmt::format("\n{}. Space: {} -- {}: {}", i + 1,
                           google::text_member(message, "_spaceName").value_or("Unknown"), sender_name(message),
                           text_preview(message, 80));
  }
  json result;
  result["messages"] = std::move(found);
  result["query"] = p.query;
  result["resultCount"] = result["messages"].size();
  result["summary"] = std::move(summary);
  if (errors > kErrorLimit) {
    result["warning"] = fmt::format("Search aborted early after {} space errors. Results may be partial.", errors);
  }
  return result;
}

}  // namespace suitebridge::chat
