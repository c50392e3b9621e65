#pragma once
// Instants as the RFC 3339 text that tools send to Google for "now" (the start of an event listing).
#include <string>

#include "google/client.hpp"

namespace suitebridge::google {

// YYYY-MM-DDTHH:MM:SS in UTC, then a fraction only when the instant has one (3 digits for whole
// milliseconds, 6 for whole microseconds, else 9), then "+00:00": 2023-11-14T22:13:20+00:00,
// 2023-11-14T22:13:20.250+00:00. Years outside 0000-9999 do not occur for a clock's "now".
[[nodiscard]] std::string utc_rfc3339(Clock::time_point instant);

}  // namespace suitebridge::google
