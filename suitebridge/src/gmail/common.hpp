#pragma once
// What the Gmail tool bodies share: the addresses under the signed-in user's base, the bounds they keep,
// and small readers of replies.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"

namespace suitebridge::gmail {

using google::GoogleClient;
using google::Host;

// The collections under the Gmail API's base for the signed-in user, /gmail/v1/users/me.
inline constexpr google::Literal kMessages = "/gmail/v1/users/me/messages";
inline constexpr google::Literal kThreads = "/gmail/v1/users/me/threads";
inline constexpr google::Literal kDrafts = "/gmail/v1/users/me/drafts";
inline constexpr google::Literal kLabels = "/gmail/v1/users/me/labels";
inline constexpr google::Literal kFilters = "/gmail/v1/users/me/settings/filters";

// The Gmail API answers at most this many messages per list request.
inline constexpr std::uint32_t kMaxSearchResults = 500;
// The most ids one call of a batch reader takes: each id is one request, 100 ms after the one before,
// and its answer may be tens of kilobytes.
inline constexpr std::size_t kMaxBatchIds = 100;
// Gmail refuses a label change of more messages than this in one request.
inline constexpr std::size_t kMaxModifyIds = 1000;
// The pauses before each request of a search (after the list) and of a batch reader, but the first.
inline constexpr std::chrono::milliseconds kSearchPause{50};
inline constexpr std::chrono::milliseconds kBatchPause{100};

// The value as a non-negative integer, when it is one.
[[nodiscard]] std::optional<std::uint64_t> non_negative(const nlohmann::json* value);

// The action word of a manage tool as it is matched: Unicode lower case.
[[nodiscard]] std::string action_word(std::string_view action);

// A reply with "summary" set; a reply of JSON null counts as an empty object.
[[nodiscard]] nlohmann::json reply_with_summary(nlohmann::json reply, std::string summary);

// The texts joined by `separator`.
[[nodiscard]] std::string joined(const std::vector<std::string>& texts, std::string_view separator);

}  // namespace suitebridge::gmail
