#pragma once
// What the Calendar tool bodies share: the addresses of calendars and events, the current time as the
// start of a listing, and the time functions that read and describe event times.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"

namespace suitebridge::calendar {

// /calendar/v3/calendars/{calendarId}/events on the Calendar API host, the id one percent-encoded
// segment (ids such as "en.usa#holiday@group.v.calendar.google.com" hold "#" and "@").
[[nodiscard]] google::Url events_url(const google::GoogleClient& client, std::string_view calendar_id);
// /calendar/v3/calendars/{calendarId}/events/{eventId}, each id one segment.
[[nodiscard]] google::Url event_url(const google::GoogleClient& client, std::string_view calendar_id,
                                    std::string_view event_id);

// /calendar/v3/calendars/{calendarId}: the calendar itself (its `timeZone`).
[[nodiscard]] google::Url calendar_url(const google::GoogleClient& client, std::string_view calendar_id);

// The time zone of one calendar (`timeZone` of calendars.get), fetched on first use and then kept for
// the call. Google refuses a `dateTime` without an offset unless a `timeZone` says where it is.
class CalendarZone {
 public:
  CalendarZone(const google::GoogleClient& client, std::string_view calendar_id)
      : client_(client), calendar_id_(calendar_id) {}
  // The zone's name ("Europe/Paris"); the fetch's error unchanged, or an error when the calendar names none.
  [[nodiscard]] vexa::Result<std::string> name();

 private:
  const google::GoogleClient& client_;
  std::string_view calendar_id_;
  std::optional<std::string> name_;
};

// Whether a date-time text names its offset from UTC ("Z", "+01:00", "-05:00" after the time).
[[nodiscard]] bool has_utc_offset(std::string_view date_time);

// The day's start as a wall-clock time: "2025-03-01T00:00:00".
[[nodiscard]] std::string day_start(const std::chrono::year_month_day& day);

// A wall-clock time (YYYY-MM-DDTHH:MM, then optionally :SS and a fraction) read in the time zone
// `zone` ("Europe/Paris"), as an RFC 3339 timestamp with the zone's offset at that time:
// "2025-01-01T00:00:00+01:00". Fails on a text of another form and on a zone that is not known.
[[nodiscard]] vexa::Result<std::string> with_zone_offset(std::string_view local, std::string_view zone);

// Which end of a span a time given by the caller is: a date alone stands for its whole day, so as a
// start it is that day's start and as an end the next day's start.
enum class Edge { Start, End };

// A start or end as the caller gave it: a time with its offset, or a wall-clock time that still needs
// the calendar's zone.
struct GivenTime {
  std::string date_time;
  bool with_offset = false;
};
// `text` as a time given for `field`: a text with a "T" as it is (its offset noted), a date alone as the
// start of its day (or of the next day, for an end). Any other text, and a date that does not exist
// (google/dates.hpp), is refused, naming the field.
[[nodiscard]] vexa::Result<GivenTime> given_time(std::string_view field, const std::string& text, Edge edge);

// A bound of a listing (`timeMin`, `timeMax`): Google takes them only with an offset, so a date or a
// time without one is read in the calendar's time zone and written with that zone's offset at that
// time ("2025-01-01T00:00:00+01:00"); a time with an offset goes as it is and fetches nothing.
[[nodiscard]] vexa::Result<std::string> list_bound(std::string_view field, const std::string& text, Edge edge,
                                                   CalendarZone& zone);

// The time zone in which a start or end given without an offset is read. An event being changed keeps
// its own zone: the stored event's `timeZone` of that side, else of its other side (an event made in
// another zone than its calendar's keeps its hours). A new event, or a stored one that names no zone,
// takes the calendar's, fetched only when asked for.
class EventZone {
 public:
  explicit EventZone(CalendarZone& calendar, const nlohmann::json* stored = nullptr)
      : calendar_(calendar), stored_(stored) {}
  // The zone's name for the `start` (Edge::Start) or `end` (Edge::End) of the event.
  [[nodiscard]] vexa::Result<std::string> name(Edge side);

 private:
  CalendarZone& calendar_;
  const nlohmann::json* stored_;
};

// `event` (a copy of it) whose `start` and `end` objects with a `dateTime` text without an offset and no
// `timeZone` get the zone `zone` names for that side; nothing is fetched when no time needs it.
[[nodiscard]] vexa::Result<nlohmann::json> with_time_zone(nlohmann::json event, EventZone& zone);

// Refuses an event whose `start` or `end` (the `date` or `dateTime` text of the time object) names a day
// that does not exist, naming the side: "Invalid start '2026-02-31': 2026-02 has no day 31 (it has 28
// days)". Values of other shapes are left for Google to judge.
[[nodiscard]] vexa::Result<void> check_event_dates(const nlohmann::json& event);

// The client's current time as the `timeMin` of a listing: UTC, "+00:00", a fraction only when there is one.
[[nodiscard]] std::string now_text(const google::GoogleClient& client);

// The window of a listing: `timeMin` from the given start, or now when none is given, and `timeMax` from
// the given end when there is one, both read by `list_bound` (`start_field` and `end_field` name them in
// a refusal).
struct ListWindow {
  std::string time_min;
  std::optional<std::string> time_max;
};
[[nodiscard]] vexa::Result<ListWindow> list_window(const google::GoogleClient& client, CalendarZone& zone,
                                                   std::string_view start_field, const std::optional<std::string>& start,
                                                   std::string_view end_field, const std::optional<std::string>& end);

// A Calendar time object of a text: {"dateTime": text} when the text holds an upper-case "T", else
// {"date": text} (an all-day time). The text is not checked.
[[nodiscard]] nlohmann::json time_value(const std::string& text);

// A copy of `event` whose `start` and `end` are Calendar time objects: a text becomes `time_value` of
// it, and an object whose `dateTime` holds only a date gets that date as `date` instead (its other
// members stay), so a date-only time means an all-day event. Anything else is left as it is.
[[nodiscard]] nlohmann::json normalize_event_times(const nlohmann::json& event);

// "{start} to {end}": each the time object's `dateTime`, else its `date`, when that is a text; "?" otherwise.
[[nodiscard]] std::string event_time_text(const nlohmann::json& event);

// The digest of one event: "{title} -- {when}", then "   Location: ", "   Status: " and "   ID: " lines
// for the members that are non-empty texts.
[[nodiscard]] std::string format_event(const nlohmann::json& event);

}  // namespace suitebridge::calendar
