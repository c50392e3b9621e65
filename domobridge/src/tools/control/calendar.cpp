#include "tools/control/calendar.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "client/commands/calendar.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/control/entity_ids.hpp"
#include "util/json_members.hpp"
#include "util/time_text.hpp"

namespace domobridge::tools::calendar {

namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> check_entity_id(const std::string& entity_id) {
  if (has_domain_prefix(entity_id, "calendar")) return std::nullopt;
  return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                               "Invalid calendar entity ID: " + entity_id + ". Must start with 'calendar.'",
                               "Use ha_search_entities(query='calendar', domain_filter='calendar') to find calendar "
                               "entities");
}

Json text_or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The window the stored event of an update is looked for in: Home Assistant lists events only by a
// window, and the event's time is what the call may not know.
constexpr std::string_view kStoredEventsFrom = "1970-01-01T00:00:00+00:00";
constexpr std::string_view kStoredEventsUntil = "2100-01-01T00:00:00+00:00";

// An event's start or end as the event list gives it: {"dateTime": ...} or {"date": ...}.
std::optional<std::string> event_time(const Json& event, const char* key) {
  const Json* when = util::member(event, key);
  if (!when) return std::nullopt;
  if (when->is_string()) return when->get<std::string>();
  for (const char* form : {"dateTime", "date"}) {
    const std::string_view text = util::text_member(*when, form);
    if (!text.empty()) return std::string(text);
  }
  return std::nullopt;
}

// The stored event with this uid (its first occurrence), or none.
vexa::Result<std::optional<Json>> stored_event(const ToolHandles& h, const std::string& entity_id,
                                               const std::string& uid) {
  auto path = rest_path("/api/calendars", {entity_id});
  if (!path) return vexa::fail(std::move(path.error()));
  auto events = h.rest.get(*path, {{"start", std::string(kStoredEventsFrom)}, {"end", std::string(kStoredEventsUntil)}});
  if (!events) return vexa::fail(std::move(events.error()));
  for (const Json& event : util::as_list(*events))
    if (util::text_member(event, "uid") == uid) return std::optional<Json>(event);
  return std::optional<Json>();
}

// Home Assistant's event update replaces the event's content and needs its summary, start and end:
// the stored event gives the start and end the call leaves out. An error object when it is not found.
vexa::Result<std::optional<Json>> fill_from_stored(const ToolHandles& h, const params::SetCalendarEventParams& p,
                                                   ha::commands::CalendarEventChanges& changes) {
  if (changes.dtstart && changes.dtend) return std::optional<Json>();
  auto stored = stored_event(h, p.entity_id, *p.uid);
  if (!stored) return vexa::fail(std::move(stored.error()));
  if (!*stored) {
    Json details = Json::object();
    details["entity_id"] = p.entity_id;
    details["uid"] = *p.uid;
    return std::optional<Json>(error_response(
        ToolErrorCode::RESOURCE_NOT_FOUND, "Event '" + *p.uid + "' not found in " + p.entity_id,
        {"Use ha_config_get_calendar_events() to find the event's uid, or give both its start and end"}, details));
  }
  if (!changes.dtstart) changes.dtstart = event_time(**stored, "start");
  if (!changes.dtend) changes.dtend = event_time(**stored, "end");
  return std::optional<Json>();
}

}  // namespace

}  // namespace domobridge::tools::calendar

namespace domobridge::tools {

BodyResult run_ha_config_get_calendar_events(const ToolHandles& h, params::GetCalendarEventsParams&& p) {
  using calendar::Json;
  if (auto error = calendar::check_entity_id(p.entity_id)) return *error;
  const auto now = h.clock.wall_now();
  const std::string start = p.start.value_or(util::utc_text(now));
  const std::string end = p.end.value_or(util::utc_text(now + calendar::kDefaultWindow));

  auto path = rest_path("/api/calendars", {p.entity_id});
  if (!path) return std::unexpected(std::move(path.error()));
  auto answer = h.rest.get(*path, {{"start", start}, {"end", end}});
  if (!answer) return std::unexpected(std::move(answer.error()));

  const Json events = answer->is_array() ? std::move(*answer) : Json::array();
  const std::size_t count = std::min(p.max_results, events.size());
  Json taken = Json::array();
  for (std::size_t i = 0; i < count; ++i) taken.push_back(events[i]);
  Json range = Json::object();
  range["start"] = start;
  range["end"] = end;
  Json out = Json::object();
  out["entity_id"] = p.entity_id;
  out["events"] = std::move(taken);
  out["count"] = count;
  out["total_available"] = events.size();
  out["time_range"] = std::move(range);
  out["message"] = "Retrieved " + std::to_string(count) + " event(s) from " + p.entity_id;
  return success_response(std::move(out));
}

BodyResult run_ha_config_set_calendar_event(const ToolHandles& h, params::SetCalendarEventParams&& p) {
  using calendar::Json;
  if (auto error = calendar::check_entity_id(p.entity_id)) return *error;

  // Home Assistant creates events with the calendar's create_event service; it has no service that
  // changes an event, which is done with the calendar/event/update command instead.
  vexa::Result<Json> result;
  if (p.uid) {
    ha::commands::CalendarEventChanges changes;
    changes.summary = p.summary;
    changes.dtstart = p.start_date_time ? p.start_date_time : p.start_date;
    changes.dtend = p.end_date_time ? p.end_date_time : p.end_date;
    changes.description = p.description;
    changes.location = p.location;
    auto refusal = calendar::fill_from_stored(h, p, changes);
    if (!refusal) return std::unexpected(std::move(refusal.error()));
    if (*refusal) return std::move(**refusal);
    result = h.ws.command(ha::commands::calendar_event_update(p.entity_id, *p.uid, changes));
  } else {
    Json data = Json::object();
    data["entity_id"] = p.entity_id;
    data["summary"] = p.summary;
    if (p.start_date_time) data["start_date_time"] = *p.start_date_time;
    if (p.end_date_time) data["end_date_time"] = *p.end_date_time;
    if (p.start_date) data["start_date"] = *p.start_date;
    if (p.end_date) data["end_date"] = *p.end_date;
    if (p.description) data["description"] = *p.description;
    if (p.location) data["location"] = *p.location;
    result = h.rest.call_service("calendar", "create_event", data);
  }
  if (!result) return std::unexpected(std::move(result.error()));

  Json event = Json::object();
  event["summary"] = p.summary;
  event["start_date_time"] = calendar::text_or_null(p.start_date_time);
  event["end_date_time"] = calendar::text_or_null(p.end_date_time);
  event["start_date"] = calendar::text_or_null(p.start_date);
  event["end_date"] = calendar::text_or_null(p.end_date);
  event["description"] = calendar::text_or_null(p.description);
  event["location"] = calendar::text_or_null(p.location);
  const bool updated = p.uid.has_value();
  Json out = Json::object();
  out["entity_id"] = p.entity_id;
  out["event"] = std::move(event);
  out["result"] = std::move(*result);
  out["service"] = updated ? "update_event" : "create_event";
  out["message"] = "Successfully " + std::string(updated ? "updated" : "created") + " event '" + p.summary + "' in " +
                   p.entity_id;
  return success_response(std::move(out));
}

BodyResult run_ha_config_remove_calendar_event(const ToolHandles& h, params::RemoveCalendarEventParams&& p) {
  using calendar::Json;
  if (auto error = calendar::check_entity_id(p.entity_id)) return *error;
  // Home Assistant has no service that deletes an event: the calendar/event/delete command does.
  auto result =
      h.ws.command(ha::commands::calendar_event_delete(p.entity_id, p.uid, p.recurrence_id, p.recurrence_range));
  if (!result) return std::unexpected(std::move(result.error()));
  Json out = Json::object();
  out["entity_id"] = p.entity_id;
  out["uid"] = p.uid;
  out["recurrence_id"] = calendar::text_or_null(p.recurrence_id);
  out["recurrence_range"] = calendar::text_or_null(p.recurrence_range);
  out["result"] = std::move(*result);
  out["message"] = "Successfully deleted event '" + p.uid + "' from " + p.entity_id;
  return success_response(std::move(out));
}

}  // namespace domobridge::tools
