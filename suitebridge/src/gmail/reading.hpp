#pragma once
// The thread view that the two thread tools share.
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::gmail {

// The thread `thread_id` (format "full") as {summary, threadId, messages: message views}. Fails with
// "Failed to get Gmail thread" when the request fails, or with the address's own error, unsent, when the
// id cannot be a path segment.
[[nodiscard]] vexa::Result<nlohmann::json> format_thread(const google::GoogleClient& client, std::string_view thread_id);

}  // namespace suitebridge::gmail
