#pragma once
// Instants as RFC 3339 text: the UTC form that tools write (history windows, converted time stamps,
// logbook windows) and a strict reader of RFC 3339 date-times that callers give.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace domobridge::util {

// An instant: whole seconds since 1970-01-01T00:00:00Z and the nanoseconds after them (0 to
// 999,999,999), so that instants far outside the calendar's usual years are still exact.
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;

  friend auto operator<=>(const Instant&, const Instant&) = default;  // seconds first, then nanos
};

Instant instant_of(std::chrono::system_clock::time_point t);

// The proleptic Gregorian year of an instant (UTC).
std::int64_t utc_year(Instant t);

// YYYY-MM-DDTHH:MM:SS, then a fraction only when the nanoseconds are not zero (3 digits for whole
// milliseconds, 6 for whole microseconds, else 9), then "+00:00". Years outside 0000-9999 are written
// with a sign and at least four digits, as ISO 8601's expanded form does ("-0714", "+12000").
std::string utc_text(Instant t);
std::string utc_text(std::chrono::system_clock::time_point t);

// An RFC 3339 date-time: YYYY-MM-DD, then "T", "t" or a space, then HH:MM:SS with an optional
// fraction of one or more digits, then "Z", "z" or an offset +HH:MM / -HH:MM. Fields are checked
// (month days, leap years, hours below 24, offsets below 24:00); a second of 60 (a leap second) reads
// as the next second. Digits of a fraction beyond nine are ignored. Nothing else is accepted.
std::optional<Instant> parse_rfc3339(std::string_view text);

}  // namespace domobridge::util
