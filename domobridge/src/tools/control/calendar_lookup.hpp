#pragma once
// Finding a calendar's stored event by its uid. Home Assistant lists a calendar's events only by a
// time window, and expands each recurring series into its occurrences: a read costs what its window
// holds (a daily series read from 1970 to 2100 is some 29,000 occurrences). The lookup reads a
// narrow window around now first and widens it step by step, the far past and future last, and stops
// at the first window that holds the uid. A recurring event is then traced back to its first
// occurrence, whose start and end are the series' own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/time_text.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
}

namespace domobridge::tools::calendar {

// One bound of an event as the event list gives it: {"dateTime": ...} or {"date": ...} (a plain
// text is a date when it holds no time).
struct EventBound {
  std::string text;
  bool all_day = false;
};

// The event's "start" or "end"; none when it has no readable one.
std::optional<EventBound> event_bound(const nlohmann::ordered_json& event, const char* key);

// A read of the events that overlap [from, until).
struct Window {
  util::Instant from;
  util::Instant until;
};

// The windows the uid is looked for in, in this order: two weeks on each side of `now` (whole
// seconds), then rings reaching 2 months, 6 months, 2 years and 5 years from it and each further ring
// 10 years wider, the past side before the future side; all kept within 1970 and 2100.
std::vector<Window> lookup_windows(util::Instant now);

// The width of the windows that trace a series back: one period of its rule (FREQ times INTERVAL, a
// month counted as 31 days and a year as 366) and a day, at least two weeks; in seconds.
std::int64_t probe_seconds(std::string_view rrule);

// The stored event with this uid as the event list gives it, for a recurring event its first
// occurrence; none when no window holds the uid. A failed read is passed on.
vexa::Result<std::optional<nlohmann::ordered_json>> find_stored_event(const RestClient& rest,
                                                                      const std::string& entity_id,
                                                                      const std::string& uid, util::Instant now);

}  // namespace domobridge::tools::calendar
