// Calendars and their events: listing and creating calendars, reading events (by search or by id),
// and creating, updating, deleting and answering events.
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "calendar/common.hpp"
#include "calendar/tools.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"

namespace suitebridge::calendar {

namespace {

using nlohmann::json;
using google::text_member;

// A query that reads as an event id: ten or more bytes of lower-case ASCII letters, digits, "_" and "-".
bool looks_like_event_id(std::string_view text) {
  if (text.size() < 10) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

// Whether the event carries conference data, which Google only keeps when the request says it may.
bool has_conference_data(const json& event) { return event.is_object() && event.contains("conferenceData"); }

// `url` with "conferenceDataVersion=1" when the event carries conference data.
google::Url with_conference_version(google::Url url, const json& event) {
  if (has_conference_data(event)) url.fixed_query("conferenceDataVersion", "1");
  return url;
}

bool absent(const std::optional<json>& value) { return !value || value->is_null(); }

vexa::Result<json> create_event(const GoogleClient& client, const tools::ManageCalendarEventParams& p) {
  if (absent(p.event)) return vexa::fail("event data is required for create action");
  const json event = normalize_event_times(*p.event);
  if (auto checked = check_event_dates(event); !checked) return vexa::fail(checked.error());
  CalendarZone calendar_zone(client, p.calendar_id);
  EventZone zone(calendar_zone);
  auto zoned = with_time_zone(event, zone);
  if (!zoned) return vexa::fail(zoned.error());
  const json body = std::move(*zoned);
  auto created = client.post(with_conference_version(events_url(client, p.calendar_id), body), body);
  if (!created) return vexa::fail(created.error());
  json result;
  result["action"] = "create";
  result["summary"] = "Created event '" + text_member(*created, "summary").value_or("Untitled") + "' on " +
                      event_time_text(*created) + "\nID: " + text_member(*created, "id").value_or("") +
                      "\nLink: " + text_member(*created, "htmlLink").value_or("");
  result["event"] = std::move(*created);
  return result;
}

// Reads the stored event, writes the patch's members over it (whole members: a nested object of the
// patch replaces the stored one) and stores the result with PUT. A time of the patch without an offset
// is read in the stored event's own zone (the calendar's when it names none).
vexa::Result<json> update_event(const GoogleClient& client, const tools::ManageCalendarEventParams& p) {
  if (!p.event_id) return vexa::fail("event_id is required for update action");
  if (absent(p.event)) return vexa::fail("event data is required for update action");
  const json event = normalize_event_times(*p.event);
  if (auto checked = check_event_dates(event); !checked) return vexa::fail(checked.error());
  auto stored = client.get(event_url(client, p.calendar_id, *p.event_id));
  if (!stored) return vexa::fail(stored.error());
  CalendarZone calendar_zone(client, p.calendar_id);
  EventZone zone(calendar_zone, &*stored);
  auto zoned = with_time_zone(event, zone);
  if (!zoned) return vexa::fail(zoned.error());
  const json& patch = *zoned;
  json merged = std::move(*stored);
  if (merged.is_object() && patch.is_object()) {
    for (const auto& [name, value] : patch.items()) merged[name] = value;
  }
  auto updated = client.put(with_conference_version(event_url(client, p.calendar_id, *p.event_id), merged), merged);
  if (!updated) return vexa::fail(updated.error());
  json result;
  result["action"] = "update";
  result["summary"] = "Updated event '" + text_member(*updated, "summary").value_or("Untitled") + "' on " +
                      event_time_text(*updated) + "\nID: " + *p.event_id;
  result["event"] = std::move(*updated);
  return result;
}

vexa::Result<json> delete_event(const GoogleClient& client, const tools::ManageCalendarEventParams& p) {
  if (!p.event_id) return vexa::fail("event_id is required for delete action");
  auto deleted = client.delete_(event_url(client, p.calendar_id, *p.event_id));
  if (!deleted) return vexa::fail(deleted.error());
  json result;
  result["action"] = "delete";
  result["deleted"] = true;
  result["eventId"] = *p.event_id;
  result["summary"] = "Deleted event ID: " + *p.event_id;
  return result;
}

// Answers an invitation: the caller's own attendee entries (`self` true) get the new response status;
// the other attendees are sent back as they were.
vexa::Result<json> rsvp_event(const GoogleClient& client, const tools::ManageCalendarEventParams& p) {
  if (!p.event_id) return vexa::fail("event_id is required for rsvp action");
  if (!p.rsvp_status) return vexa::fail("rsvp_status is required for rsvp action");
  const std::string& status = *p.rsvp_status;
  if (status != "accepted" && status != "declined" && status != "tentative" && status != "needsAction") {
    return vexa::fail("Invalid rsvp_status '" + status + "'. Must be one of: accepted, declined, tentative, needsAction");
  }
  auto stored = client.get(event_url(client, p.calendar_id, *p.event_id));
  if (!stored) return vexa::fail(stored.error());
  json attendees = google::copied_member(*stored, "attendees", json::array());
  if (!attendees.is_array()) attendees = json::array();
  for (json& attendee : attendees) {
    if (const json* self = google::member(attendee, "self"); self != nullptr && *self == true) {
      attendee["responseStatus"] = status;
    }
  }
  auto url = event_url(client, p.calendar_id, *p.event_id);
  url.fixed_query("sendUpdates", "all");
  auto answered = client.patch(url, json{{"attendees", std::move(attendees)}});
  if (!answered) return vexa::fail(answered.error());
  json result;
  result["action"] = "rsvp";
  result["rsvpStatus"] = status;
  result["summary"] = "RSVP '" + status + "' to event '" + text_member(*answered, "summary").value_or("Untitled") +
                      "' (ID: " + *p.event_id + ")";
  result["event"] = std::move(*answered);
  return result;
}

}  // namespace

vexa::Result<json> run_calendar_list(const GoogleClient& client, tools::ListCalendarsParams&&) {
  auto reply = client.get(client.url(google::Host::CalendarApi, "/calendar/v3/users/me/calendarList"));
  if (!reply) return vexa::fail(reply.error());
  json items = google::copied_member(*reply, "items", json::array());
  std::string digest = "Your calendars:";
  if (items.is_array()) {
    for (const json& item : items) {
      const json* primary = google::member(item, "primary");
      digest += "\n- " + text_member(item, "summary").value_or("Untitled") +
                (primary != nullptr && *primary == true ? " (primary)" : "") + " (" +
                text_member(item, "id").value_or("") + ")";
    }
  }
  json result;
  result["calendars"] = std::move(items);
  result["summary"] = std::move(digest);
  return result;
}

vexa::Result<json> run_calendar_create(const GoogleClient& client, tools::CreateCalendarParams&& p) {
  json body;
  body["summary"] = p.summary;
  if (p.description) body["description"] = *p.description;
  if (p.timezone) body["timeZone"] = *p.timezone;
  auto reply = client.post(client.url(google::Host::CalendarApi, "/calendar/v3/calendars"), body);
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["calendarId"] = google::copied_member(*reply, "id");
  result["summary"] = google::copied_member(*reply, "summary");
  result["timeZone"] = google::copied_member(*reply, "timeZone");
  result["text_summary"] = "Created calendar '" + text_member(*reply, "summary").value_or("") + "'\nID: " +
                           text_member(*reply, "id").value_or("") + "\nTimezone: " +
                           text_member(*reply, "timeZone").value_or("");
  return result;
}

vexa::Result<json> run_calendar_get_events(const GoogleClient& client, tools::GetCalendarEventsParams&& p) {
  // A query that reads as an event id is tried as one first; when there is no such event (404) the
  // query is searched for as words instead.
  if (p.query) {
    const std::string_view candidate = vexa::text::trim_white_space(*p.query);
    if (looks_like_event_id(candidate)) {
      auto event = client.get(event_url(client, p.calendar_id, candidate));
      if (event) {
        json result;
        result["summary"] = format_event(*event);
        result["event"] = std::move(*event);
        return result;
      }
      if (event.error().http_status != 404) return vexa::fail(event.error());
    }
  }

  // Bounds without an offset are read in this calendar's time zone, fetched only when one needs it.
  CalendarZone zone(client, p.calendar_id);
  auto window = list_window(client, zone, "time_min", p.time_min, "time_max", p.time_max);
  if (!window) return vexa::fail(window.error());
  google::QueryPairs pairs = {{"maxResults", std::to_string(p.max_results)},
                              {"singleEvents", "true"},
                              {"orderBy", "startTime"},
                              {"timeMin", std::move(window->time_min)}};
  if (window->time_max) pairs.emplace_back("timeMax", std::move(*window->time_max));
  if (p.query) pairs.emplace_back("q", *p.query);
  auto reply = client.get_with_params(events_url(client, p.calendar_id), pairs);
  if (!reply) return vexa::fail(reply.error());
  json items = google::copied_member(*reply, "items", json::array());
  std::string digest = "Events (" + std::to_string(items.is_array() ? items.size() : 0) + "):";
  if (items.is_array()) {
    for (std::size_t i = 0; i < items.size(); ++i) digest += "\n" + std::to_string(i + 1) + ". " + format_event(items[i]);
  }
  json result;
  result["events"] = std::move(items);
  result["summary"] = std::move(digest);
  return result;
}

vexa::Result<json> run_calendar_manage_event(const GoogleClient& client, tools::ManageCalendarEventParams&& p) {
  if (p.action == "create") return create_event(client, p);
  if (p.action == "update") return update_event(client, p);
  if (p.action == "delete") return delete_event(client, p);
  if (p.action == "rsvp") return rsvp_event(client, p);
  return vexa::fail("Invalid event action '" + p.action + "'. Must be one of: create, update, delete, rsvp");
}

}  // namespace suitebridge::calendar
