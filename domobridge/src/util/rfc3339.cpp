/*
 * Formats a system-clock time as UTC text: it splits the nanoseconds since the epoch into a day
 * and a time of day, writes the zero-padded date and clock fields, then adds the shortest exact
 * fraction and the numeric +00:00 offset.
 */
#include "util/rfc3339.hpp"

#include <fmt/format.h>

namespace domobridge::util {

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(time.time_since_epoch());
  // floor rounds down rather than toward zero, so a time before 1970 falls on the previous day and
  // its time of day stays non-negative.
  const auto day = floor<days>(ns);
  const year_month_day date{sys_days(day)};
  const hh_mm_ss clock{ns - day};
  const long long fraction = clock.subseconds().count();

  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int(date.year()), unsigned(date.month()),
                                unsigned(date.day()), clock.hours().count(), clock.minutes().count(),
                                clock.seconds().count());
  // For example, 250,000,000 ns divides by 1,000,000, so it is written as ".250".
  if (fraction % 1000000000 == 0) {
    // whole seconds: no fraction
  } else if (fraction % 1000000 == 0) {
    out += fmt::format(".{:03}", fraction / 1000000);
  } else if (fraction % 1000 == 0) {
    out += fmt::format(".{:06}", fraction / 1000);
  } else {
    out += fmt::format(".{:09}", fraction);
  }
  out += "+00:00";
  return out;
}

}  // namespace domobridge::util
