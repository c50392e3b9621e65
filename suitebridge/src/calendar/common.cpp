/*
 * Builds Calendar API addresses, turns user-given dates and times into the list bounds and event
 * times the API takes, and renders events as short text digests. Times without a UTC offset are
 * resolved against a time zone: `CalendarZone` fetches the calendar's zone through the client on
 * first need and caches it, and `EventZone` prefers a zone already stored on the event.
 * `with_zone_offset` asks ICU for the zone's offset at a wall-clock time and appends it as ±HH:MM.
 * The calendar is fetched only when some given time lacks an offset.
 */
#include "calendar/common.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/ucal.h>

#include "google/dates.hpp"
#include "google/reply.hpp"
#include "google/time_text.hpp"

namespace suitebridge::calendar {

using nlohmann::json;

// The result has the form /calendar/v3/calendars/{calendar}/events; `event_url` appends the event
// id as one more segment.
google::Url events_url(const google::GoogleClient& client, std::string_view calendar_id) {
  auto url = client.url(google::Host::CalendarApi, "/calendar/v3/calendars");
  url.segment(calendar_id).path("/events");
  return url;
}

google::Url event_url(const google::GoogleClient& client, std::string_view calendar_id, std::string_view event_id) {
  auto url = events_url(client, calendar_id);
  url.segment(event_id);
  return url;
}

google::Url calendar_url(const google::GoogleClient& client, std::string_view calendar_id) {
  auto url = client.url(google::Host::CalendarApi, "/calendar/v3/calendars");
  url.segment(calendar_id);
  return url;
}

// Only a success is cached. A failed fetch or an empty zone leaves `name_` unset, so the next call
// fetches again.
vexa::Result<std::string> CalendarZone::name() {
  if (name_) return *name_;
  auto calendar = client_.get(calendar_url(client_, calendar_id_));
  if (!calendar) return vexa::fail(calendar.error());
  auto zone = google::text_member(*calendar, "timeZone");
  if (!zone || zone->empty()) {
    return vexa::fail("Calendar '" + std::string(calendar_id_) +
                      "' has no time zone: give times with an offset from UTC (such as 2025-03-01T09:00:00+01:00)");
  }
  name_ = std::move(*zone);
  return *name_;
}

// Only the characters after 'T' are searched, so the date's hyphens do not count.
// "2025-03-01T09:00:00Z" and "2025-03-01T09:00:00-05:00" give true; "2025-03-01" gives false.
bool has_utc_offset(std::string_view date_time) {
  const std::size_t t = date_time.find('T');
  if (t == std::string_view::npos) return false;
  return date_time.find_first_of("Zz+-", t + 1) != std::string_view::npos;
}

// Example: 2025-03-01 gives "2025-03-01T00:00:00", with no offset.
std::string day_start(const std::chrono::year_month_day& day) {
  return fmt::format("{:04}-{:02}-{:02}T00:00:00", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

namespace {

// The offset from UTC (in milliseconds) of the time zone `zone` at the wall-clock time `wall_ms` (the
// milliseconds since 1970-01-01T00:00 of that wall clock), or nothing when ICU does not know the zone.
// A wall-clock time that a change of offset skips is read with the offset before the change; one that
// occurs twice, with the offset after it. ICU's C functions are used, which the program loads on first
// use (libs/icu_loader).
std::optional<int32_t> zone_offset_ms(std::string_view zone, double wall_ms) {
  // Zone names are ASCII; any other name is not a zone.
  std::u16string id;
  // Each ASCII byte widens to one UTF-16 unit; any byte at or above 0x80 rejects the name.
  for (char c : zone) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    id.push_back(static_cast<char16_t>(c));
  }
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCalendar, decltype(&ucal_close)> calendar(
      ucal_open(id.data(), static_cast<int32_t>(id.size()), "", UCAL_GREGORIAN, &status), ucal_close);
  if (U_FAILURE(status) || !calendar) return std::nullopt;
  // ICU stands in "Etc/Unknown" for a name it does not know.
  UChar found[64];
  // The id that ICU actually loaded is read back into a 64-unit buffer.
  const int32_t length = ucal_getTimeZoneID(calendar.get(), found, 64, &status);
  if (U_FAILURE(status) || std::u16string_view(found, static_cast<std::size_t>(length)) == u"" UCAL_UNKNOWN_ZONE_ID) {
    return std::nullopt;
  }
  int32_t raw = 0;
  int32_t daylight = 0;
  ucal_setMillis(calendar.get(), wall_ms, &status);
  // The zone's offset is the standard offset plus daylight saving: raw 3600000 and daylight 0 give
  // +1 hour.
  ucal_getTimeZoneOffsetFromLocal(calendar.get(), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER, &raw, &daylight, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return raw + daylight;
}

}  // namespace

vexa::Result<std::string> with_zone_offset(std::string_view local, std::string_view zone) {
  // Accepted forms: YYYY-MM-DDTHH:MM, an optional :SS with seconds up to 60, then an optional
  // fraction of at least one digit, and nothing after.
  constexpr const char* kForm = "expected a date and time such as 2025-03-01T09:00:00";
  const auto day = google::date_alone(local.substr(0, 10));
  const auto hour = google::digits_at(local, 11, 2);
  const auto minute = google::digits_at(local, 14, 2);
  if (!day || local.size() < 16 || local[10] != 'T' || local[13] != ':' || !hour || !minute || *hour > 23 ||
      *minute > 59) {
    return vexa::fail(kForm);
  }
  int second = 0;
  std::size_t rest = 16;
  if (rest < local.size() && local[rest] == ':') {
    const auto seconds = google::digits_at(local, rest + 1, 2);
    if (!seconds || *seconds > 60) return vexa::fail(kForm);
    second = *seconds;
    rest += 3;
    if (rest < local.size() && local[rest] == '.') {
      std::size_t end = rest + 1;
      while (end < local.size() && local[end] >= '0' && local[end] <= '9') ++end;
      if (end == rest + 1) return vexa::fail(kForm);
      rest = end;
    }
  }
  // Anything left over, an offset or a "Z" included, rejects the text.
  if (rest != local.size()) return vexa::fail(kForm);
  // Seconds are written even where the caller left them out: Google's timestamps need them.
  std::string text(local);
  if (local.size() == 16) text.append(":00", 3);

  // Days since 1970-01-01 times 86 400 000, plus the time of day in milliseconds. For example,
  // 1970-01-02T01:00:00 gives 86400000 + 3600000 = 90000000. Fraction digits do not enter the sum.
  const double wall_ms =
      static_cast<double>(std::chrono::sys_days(*day).time_since_epoch().count()) * 86400000.0 +
      ((*hour * 60.0 + *minute) * 60.0 + second) * 1000.0;
  const auto offset = zone_offset_ms(zone, wall_ms);
  if (!offset) return vexa::fail("unknown time zone '" + std::string(zone) + "'");
  // Example: -16200000 ms is -270 minutes, printed as "-04:30". +3600000 gives "+01:00", so
  // "2025-03-01T09:00" becomes "2025-03-01T09:00:00+01:00".
  const int32_t minutes = *offset / 60000;
  const int32_t magnitude = minutes < 0 ? -minutes : minutes;
  return fmt::format("{}{}{:02}:{:02}", text, minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

vexa::Result<GivenTime> given_time(std::string_view field, const std::string& text, Edge edge) {
  if (auto checked = google::check_date(field, text); !checked) return vexa::fail(checked.error());
  // A date and time is returned as given; only `with_offset` is worked out, by `has_utc_offset`.
  if (text.find('T') != std::string::npos) return GivenTime{text, has_utc_offset(text)};
  if (auto day = google::date_alone(text)) {
    // An end date means the whole day is included: "2025-03-01" as an end gives
    // "2025-03-02T00:00:00".
    if (edge == Edge::End) *day = std::chrono::sys_days(*day) + std::chrono::days(1);
    return GivenTime{day_start(*day), false};
  }
  return vexa::fail(fmt::format("Invalid {} '{}': give a date (2025-03-01) or a date and time "
                                "(2025-03-01T09:00:00, with or without an offset such as +01:00)",
                                field, text));
}

vexa::Result<std::string> list_bound(std::string_view field, const std::string& text, Edge edge, CalendarZone& zone) {
  auto given = given_time(field, text, edge);
  if (!given) return vexa::fail(given.error());
  // A bound with its own offset passes through, and the calendar is never fetched for it.
  if (given->with_offset) return std::move(given->date_time);
  auto zone_name = zone.name();
  if (!zone_name) return vexa::fail(zone_name.error());
  auto bound = with_zone_offset(given->date_time, *zone_name);
  if (!bound) return vexa::fail(vexa::Error(fmt::format("Invalid {} '{}': {}", field, text, bound.error().message)));
  return bound;
}

vexa::Result<std::string> EventZone::name(Edge side) {
  const char* own = side == Edge::Start ? "start" : "end";
  const char* other = side == Edge::Start ? "end" : "start";
  // The side's own timeZone wins, then the other side's, then the calendar's. So an event that
  // stores a zone only on its end uses that zone for its start too.
  if (stored_ != nullptr) {
    for (const char* name : {own, other}) {
      const json* time = google::member(*stored_, name);
      auto zone = time != nullptr ? google::text_member(*time, "timeZone") : std::nullopt;
      if (zone && !zone->empty()) return std::move(*zone);
    }
  }
  return calendar_.name();
}

vexa::Result<json> with_time_zone(json event, EventZone& zone) {
  if (!event.is_object()) return event;
  for (const auto& [name, side] : {std::pair{"start", Edge::Start}, std::pair{"end", Edge::End}}) {
    const auto it = event.find(name);
    // A timeZone already present is kept. All-day sides without dateTime and times that carry an
    // offset are skipped, so a zone is looked up only when one is needed.
    if (it == event.end() || !it->is_object() || it->contains("timeZone")) continue;
    const auto date_time = google::text_member(*it, "dateTime");
    if (!date_time || has_utc_offset(*date_time)) continue;
    auto zone_name = zone.name(side);
    if (!zone_name) return vexa::fail(zone_name.error());
    (*it)["timeZone"] = std::move(*zone_name);
  }
  return event;
}

vexa::Result<void> check_event_dates(const json& event) {
  // Both "date" and "dateTime" of both sides are checked, and the first failing value ends the
  // check.
  for (const char* name : {"start", "end"}) {
    const json* time = google::member(event, name);
    if (time == nullptr) continue;
    for (const char* member : {"date", "dateTime"}) {
      const auto text = google::text_member(*time, member);
      if (!text) continue;
      if (auto checked = google::check_date(name, *text); !checked) return vexa::fail(checked.error());
    }
  }
  return {};
}

std::string now_text(const google::GoogleClient& client) { return google::utc_rfc3339(client.now()); }

vexa::Result<ListWindow> list_window(const google::GoogleClient& client, CalendarZone& zone,
                                     std::string_view start_field, const std::optional<std::string>& start,
                                     std::string_view end_field, const std::optional<std::string>& end) {
  // The lower bound defaults to the client's current time in UTC; without an end, the upper bound
  // stays open.
  ListWindow window{now_text(client), std::nullopt};
  if (start) {
    auto bound = list_bound(start_field, *start, Edge::Start, zone);
    if (!bound) return vexa::fail(bound.error());
    window.time_min = std::move(*bound);
  }
  if (end) {
    auto bound = list_bound(end_field, *end, Edge::End, zone);
    if (!bound) return vexa::fail(bound.error());
    window.time_max = std::move(*bound);
  }
  return window;
}

json time_value(const std::string& text) {
  json value = json::object();
  // A 'T' decides the member: "2025-03-01" gives {"date": ...}, while "2025-03-01T09:00:00" gives
  // {"dateTime": ...}.
  value[text.find('T') != std::string::npos ? "dateTime" : "date"] = text;
  return value;
}

json normalize_event_times(const json& event) {
  json copy = event;
  if (!copy.is_object()) return copy;
  for (const char* name : {"start", "end"}) {
    auto it = copy.find(name);
    if (it == copy.end()) continue;
    if (it->is_string()) {
      *it = time_value(it->get<std::string>());
      continue;
    }
    const auto date_time = google::text_member(*it, "dateTime");
    // A dateTime without 'T' is moved to date: {"dateTime": "2025-03-01"} becomes {"date":
    // "2025-03-01"}.
    if (date_time && date_time->find('T') == std::string::npos) {
      it->erase("dateTime");
      (*it)["date"] = *date_time;
    }
  }
  return copy;
}

namespace {

// One side of an event's time span as the digests show it.
std::string time_text(const json& event, const char* side) {
  const json* time = google::member(event, side);
  // "dateTime" is preferred over "date", and anything missing or not a string shows as "?".
  if (time == nullptr || !time->is_object()) return "?";
  const json* picked = google::member(*time, "dateTime");
  if (picked == nullptr) picked = google::member(*time, "date");
  return picked != nullptr && picked->is_string() ? picked->get<std::string>() : "?";
}

}  // namespace

std::string event_time_text(const json& event) { return time_text(event, "start") + " to " + time_text(event, "end"); }

std::string format_event(const json& event) {
  // Example: "Standup -- 2025-03-01T09:00:00Z to 2025-03-01T09:15:00Z", followed by "\n
  // Location: ..." and the other labelled lines only for non-empty values.
  std::string out = google::text_member(event, "summary").value_or("(No title)") + " -- " + event_time_text(event);
  static constexpr std::pair<const char*, const char*> kLines[] = {
      {"location", "Location"}, {"status", "Status"}, {"id", "ID"}};
  for (const auto& [name, label] : kLines) {
    const auto value = google::text_member(event, name);
    if (value && !value->empty()) out += std::string("\n   ") + label + ": " + *value;
  }
  return out;
}

}  // namespace suitebridge::calendar
