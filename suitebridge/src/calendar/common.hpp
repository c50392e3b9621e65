#pragma once
// What the Calendar tool bodies share: the addresses of calendars and events, the current time as the
// start of a listing, and the time functions that read and describe event times.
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

// The client's current time as the `timeMin` of a listing: UTC, "+00:00", a fraction only when there is one.
[[nodiscard]] std::string now_text(const google::GoogleClient& client);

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
