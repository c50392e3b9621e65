#pragma once
// ha_get_history: recorded state changes ("history/history_during_period") or long-term statistics
// ("recorder/statistics_during_period") of one or more entities over a time window, with time stamps
// written in UTC and the answer wrapped with the installation's time-zone note.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class WsPool;
}  // namespace domobridge

namespace domobridge::tools::history {

using Json = nlohmann::ordered_json;

// The largest relative count accepted by parse_time_param ("1000000d").
inline constexpr std::uint64_t kMaxRelativeCount = 1'000'000;

// A time parameter: absent or blank gives none; "<count><unit>" with the unit d, h, w or m (months of
// 30 days) gives `now` minus that span in the UTC form; an RFC 3339 date-time gives the trimmed text
// unchanged; anything else gives none.
std::optional<std::string> parse_time_param(const std::optional<std::string>& value,
                                            std::chrono::system_clock::time_point now);

// The entity ids of `entity_id`: a JSON array text of strings (taken as they are; an array that does
// not parse gives none), or a comma-separated list, trimmed, without empty pieces.
std::vector<std::string> parse_entity_ids(const std::optional<std::string>& value);

// A time stamp as Home Assistant may send it: a text stays as it is, a number of seconds since the
// Unix epoch becomes its UTC form, anything else (or an instant out of range) is null.
Json timestamp_to_iso(const Json* value);

// The body of ha_get_history.
vexa::Result<Json> get_history(WsPool& ws, const RestClient& rest, const params::GetHistoryParams& p,
                               const util::Clock& clock);

}  // namespace domobridge::tools::history
