#pragma once
// Finding a calendar's stored event by its uid. Home Assistant lists a calendar's events only by a
// time window, and expands each recurring series into its occurrences: a read costs what its window
// holds (a daily series read from 1970 to 2100 is some 29,000 occurrences). The lookup reads a
// narrow window around now first and widens it step by step, the far past and future last, and stops
// at the first window that holds the uid. A recurring event is then traced back to its first
// occurrence, which gives the series' own start and end.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// The series' own start and end, from its first occurrence and an occurrence not edited on its own
// (none when the reads held no such one). Home Assistant lists an occurrence with its start as it is
// now and its `recurrence_id`, the start the series gave it, as local date and time in compact form
// ("20310106T090000", a date "20310106" for an all-day series, "...Z" for UTC): an occurrence moved
// on its own starts elsewhere. The series starts at its first occurrence's recurrence id, read in the
// offset that occurrence carries; its length is that of the unedited occurrence (of the first
// occurrence when there is none). None when the recurrence id is absent or not of the occurrence's
// kind.
std::optional<std::pair<EventBound, EventBound>> series_bounds(const nlohmann::ordered_json& first,
                                                               const nlohmann::ordered_json* unedited);

// The stored event as an update needs it: the event as the event list gives it (for a recurring
// event its first occurrence) and its own start and end (for a recurring event, the series').
struct StoredEvent {
  nlohmann::ordered_json event;
  std::optional<EventBound> start;
  std::optional<EventBound> end;
};

// The stored event with this uid; none when no window holds the uid. A failed read is passed on.
vexa::Result<std::optional<StoredEvent>> find_stored_event(const RestClient& rest, const std::string& entity_id,
                                                           const std::string& uid, util::Instant now);

}  // namespace domobridge::tools::calendar
