#pragma once
// Dates as callers write them (YYYY-MM-DD, alone or in front of a time of day), checked before they are
// sent: a day that does not exist (2026-02-31, 2025-02-29, month 13) is refused here, naming the
// argument, rather than sent for Google to refuse or to read as another day. The Calendar and Tasks
// tools share this one check.
//
//   google::date_alone("2024-02-29")               // that day
//   google::date_alone("2025-02-29")               // nothing: 2025 is no leap year
//   google::check_date("due", "2026-02-31")        // Invalid due '2026-02-31': 2026-02 has no day 31 (it has 28 days)
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "vexa/error.hpp"

namespace suitebridge::google {

// The number that the `n` bytes of `text` at `at` write in decimal, or nothing when they are not all
// ASCII digits (or run past the end).
[[nodiscard]] std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t n);

// The day a text names when it is a date alone: YYYY-MM-DD, a month 01 to 12 and a day within that
// month (29 February only in a leap year).
[[nodiscard]] std::optional<std::chrono::year_month_day> date_alone(std::string_view text);

// Refuses a text that starts with the shape of a date (four digits, "-", two digits, "-", two digits)
// whose month or day does not exist: "Invalid {field} '{text}': there is no month 13 (months are 01 to
// 12)" or "Invalid {field} '{text}': 2026-02 has no day 31 (it has 28 days)". A text of another shape is
// not judged here (its tool says what it takes).
[[nodiscard]] vexa::Result<void> check_date(std::string_view field, std::string_view text);

}  // namespace suitebridge::google
