/*
 * Formats a clock instant as UTC RFC 3339 text, choosing the shortest of three fraction widths
 * that shows the instant exactly.
 */
#include "google/time_text.hpp"

#include <chrono>
#include <cstdint>

#include <fmt/format.h>

namespace suitebridge::google {

std::string utc_rfc3339(Clock::time_point instant) {
  using namespace std::chrono;
  // Everything after this works in nanoseconds, so the fraction never needs more than nine digits.
  const auto nanos = time_point_cast<nanoseconds>(instant);
  // `floor`, unlike a cast, keeps an instant before 1970 on the day it falls in, so `nanos - day`
  // stays non-negative.
  const auto day = floor<days>(nanos);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> time{nanos - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                time.hours().count(), time.minutes().count(), time.seconds().count());
  const std::int64_t fraction = time.subseconds().count();
  // 250 ms is 250,000,000 ns, which gives ".250". 1,500,000 ns is not whole milliseconds but is
  // whole microseconds, giving ".001500". A zero fraction adds nothing.
  if (fraction % 1'000'000 == 0 && fraction != 0) {
    out += fmt::format(".{:03}", fraction / 1'000'000);
  } else if (fraction % 1'000 == 0 && fraction != 0) {
    out += fmt::format(".{:06}", fraction / 1'000);
  } else if (fraction != 0) {
    out += fmt::format(".{:09}", fraction);
  }
  return out + "+00:00";
}

}  // namespace suitebridge::google
