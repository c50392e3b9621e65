#include "calendar/common.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "google/time_text.hpp"

namespace suitebridge::calendar {

using nlohmann::json;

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

bool has_utc_offset(std::string_view date_time) {
  const std::size_t t = date_time.find('T');
  if (t == std::string_view::npos) return false;
  return date_time.find_first_of("Zz+-", t + 1) != std::string_view::npos;
}

vexa::Result<json> with_calendar_zone(json event, CalendarZone& zone) {
  if (!event.is_object()) return event;
  for (const char* name : {"start", "end"}) {
    const auto it = event.find(name);
    if (it == event.end() || !it->is_object() || it->contains("timeZone")) continue;
    const auto date_time = google::text_member(*it, "dateTime");
    if (!date_time || has_utc_offset(*date_time)) continue;
    auto zone_name = zone.name();
    if (!zone_name) return vexa::fail(zone_name.error());
    (*it)["timeZone"] = std::move(*zone_name);
  }
  return event;
}

std::string now_text(const google::GoogleClient& client) { return google::utc_rfc3339(client.now()); }

json time_value(const std::string& text) {
  json value = json::object();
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
  if (time == nullptr || !time->is_object()) return "?";
  const json* picked = google::member(*time, "dateTime");
  if (picked == nullptr) picked = google::member(*time, "date");
  return picked != nullptr && picked->is_string() ? picked->get<std::string>() : "?";
}

}  // namespace

std::string event_time_text(const json& event) { return time_text(event, "start") + " to " + time_text(event, "end"); }

std::string format_event(const json& event) {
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
