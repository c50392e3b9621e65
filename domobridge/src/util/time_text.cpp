/*
 * Converts between instants (whole seconds and nanoseconds since the Unix epoch) and RFC 3339
 * text, using only integer calendar arithmetic. Seconds are split into a day number and a second
 * of the day with floor division, so instants before 1970 still land on the right day.
 * days_from_civil and civil_from_days map day numbers to proleptic Gregorian dates and back.
 * utc_text builds the date, time and optional fraction from those parts. parse_rfc3339 checks
 * fixed-position fields and a zone, then turns local time into UTC seconds by subtracting the
 * offset.
 */
#include "util/time_text.hpp"

#include <fmt/format.h>

namespace domobridge::util {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward negative infinity, where C++ division truncates toward zero. For floor_div(-1,
// 86400), q starts at 0, the remainder is nonzero and the signs differ, so q becomes -1: one
// second before the epoch is on day -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm, on 64-bit integers).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and the leap day
  // ends the year. Trace for 1970-01-01: y=1969, era 4, yoe 369, doy 306, doe 135080, and
  // 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil civil_from_days(std::int64_t z) {
  // 719468 moves day 0 to 0000-03-01, the start of a 400-year era of 146097 days, so era and doe
  // need no negative remainders.
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // A month of January or February (m <= 2) belongs to the next year of the March-based count, so
  // one is added back.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12 to index the table; parse_rfc3339 checks the month range before it calls
  // this.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` ASCII digits at `pos`.
std::optional<unsigned> digits(std::string_view text, std::size_t pos, std::size_t count) {
  // Bounds the whole field at once, so the loop never reads past the text.
  if (pos + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + unsigned(text[i] - '0');
  }
  return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Instant instant_of(std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  // Keeps nanos non-negative: -1 ns becomes seconds -1 and nanos 999,999,999.
  const std::int64_t seconds = floor_div(ns, 1'000'000'000);
  return {seconds, static_cast<std::uint32_t>(ns - seconds * 1'000'000'000)};
}

std::int64_t utc_year(Instant t) { return civil_from_days(floor_div(t.seconds, kSecondsPerDay)).year; }

std::string utc_text(Instant t) {
  const std::int64_t days = floor_div(t.seconds, kSecondsPerDay);
  // Always 0 to 86399: for seconds -1, days is -1 and second_of_day is 86399, which gives
  // 1969-12-31T23:59:59.
  const std::int64_t second_of_day = t.seconds - days * kSecondsPerDay;
  const Civil date = civil_from_days(days);
  std::string out;
  if (date.year >= 0 && date.year <= 9999) {
    out = fmt::format("{:04}", date.year);
  } else {
    // The year is converted to unsigned before it is negated, so the magnitude is printed without
    // a sign of its own. Year -714 gives "-0714".
    out = fmt::format("{}{:04}", date.year < 0 ? '-' : '+',
                      date.year < 0 ? -static_cast<unsigned long long>(date.year) : static_cast<unsigned long long>(date.year));
  }
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", date.month, date.day, second_of_day / 3600,
                     second_of_day / 60 % 60, second_of_day % 60);
  // Uses the shortest of three widths that loses no digit: 500,000,000 gives ".500", 2,000 gives
  // ".000002" and 123 gives ".000000123".
  if (t.nanos != 0) {
    if (t.nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", t.nanos / 1'000'000);
    } else if (t.nanos % 1000 == 0) {
      out += fmt::format(".{:06}", t.nanos / 1000);
    } else {
      out += fmt::format(".{:09}", t.nanos);
    }
  }
  return out + "+00:00";
}

std::string utc_text(std::chrono::system_clock::time_point t) { return utc_text(instant_of(t)); }

std::optional<Instant> parse_rfc3339(std::string_view text) {
  // YYYY-MM-DD
  auto year = digits(text, 0, 4);
  auto month = digits(text, 5, 2);
  auto day = digits(text, 8, 2);
  // text[4] and text[7] are read only after digits() has succeeded at offset 8, which means the
  // text has at least ten characters.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (text.size() < 11 || (text[10] != 'T' && text[10] != 't' && text[10] != ' ')) return std::nullopt;
  // HH:MM:SS
  auto hour = digits(text, 11, 2);
  auto minute = digits(text, 14, 2);
  auto second = digits(text, 17, 2);
  if (!hour || !minute || !second || text[13] != ':' || text[16] != ':') return std::nullopt;
  // Allows a second of 60. The sum below makes 23:59:60Z the same instant as 00:00:00Z of the next
  // day.
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::size_t pos = 19;
  std::uint32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t begin = pos;
    // The first fraction digit is worth 100,000,000 ns. After the ninth digit the scale is 0, so
    // any later digits add nothing.
    std::uint32_t scale = 100'000'000;
    while (pos < text.size() && is_digit(text[pos])) {
      nanos += std::uint32_t(text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == begin) return std::nullopt;
  }
  // A zone designator is required, so a text that ends after the time or the fraction is refused.
  if (pos >= text.size()) return std::nullopt;
  std::int64_t offset = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    auto oh = digits(text, pos + 1, 2);
    auto om = digits(text, pos + 4, 2);
    // The text[pos + 3] check comes after both digits() calls, and by then the text is known to
    // reach pos + 6.
    if (!oh || !om || text[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset = (text[pos] == '-' ? -1 : 1) * std::int64_t(*oh * 3600 + *om * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  // The offset is subtracted to reach UTC: 10:00:00+02:00 gives 08:00:00 UTC.
  const std::int64_t seconds = days_from_civil(*year, *month, *day) * kSecondsPerDay + *hour * 3600 +
                               *minute * 60 + *second - offset;
  return Instant{seconds, nanos};
}

}  // namespace domobridge::util
