#include "tools/control/calendar.hpp"

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "client/commands/calendar.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/control/calendar_lookup.hpp"
#include "tools/control/entity_ids.hpp"
#include "util/helpers.hpp"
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

// The start or end the caller gives: the date-time where both forms are given.
std::optional<EventBound> given_bound(const std::optional<std::string>& date_time,
                                      const std::optional<std::string>& date) {
  if (date_time) return EventBound{*date_time, false};
  if (date) return EventBound{*date, true};
  return std::nullopt;
}

const char* bound_parameter(bool start, bool all_day) {
  if (start) return all_day ? "start_date" : "start_date_time";
  return all_day ? "end_date" : "end_date_time";
}

Json calendar_not_found(const std::string& entity_id) {
  return error_response(ToolErrorCode::ENTITY_NOT_FOUND, "Calendar '" + entity_id + "' not found",
                        {"Use ha_search_entities(query='calendar', domain_filter='calendar') to find calendar entities"},
                        Json{{"entity_id", entity_id}});
}

// A failed read or change of a calendar's events. Home Assistant answers a calendar it does not have
// with a bare status 400 (event list), the code "not_found" (WebSocket commands) or, for a service,
// success; its missing state says which it was. Any other failure is passed on unchanged.
vexa::Result<Json> calendar_failure(const RestClient& rest, const std::string& entity_id, vexa::Error failure) {
  const bool may_be_missing = (failure.kind == vexa::ErrorKind::Http && failure.http_status == 400) ||
                              failure.remote_code == "not_found";
  if (may_be_missing && util::has_no_state(rest, entity_id)) return calendar_not_found(entity_id);
  return std::unexpected(std::move(failure));
}

Json event_not_found(const params::SetCalendarEventParams& p) {
  Json details = Json::object();
  details["entity_id"] = p.entity_id;
  details["uid"] = *p.uid;
  return error_response(ToolErrorCode::RESOURCE_NOT_FOUND, "Event '" + *p.uid + "' not found in " + p.entity_id,
                        {"Use ha_config_get_calendar_events() to find the event's uid"}, details);
}

// Home Assistant needs a start and an end of one kind. The bound a call leaves out comes from the
// stored event; when that one is of the other kind (an all-day event given a start time, a timed
// event given a start date), the call is refused before anything is sent, naming the parameter to
// give instead.
std::optional<Json> mixed_kind_refusal(const params::SetCalendarEventParams& p, const std::optional<EventBound>& start,
                                       const std::optional<EventBound>& end, const StoredEvent& stored) {
  const bool start_given = start.has_value();
  const std::optional<EventBound>& given = start_given ? start : end;
  const std::optional<EventBound>& kept = start_given ? stored.end : stored.start;
  if (!given || !kept || kept->all_day == given->all_day) return std::nullopt;
  const std::string given_name = bound_parameter(start_given, given->all_day);
  const std::string needed = bound_parameter(!start_given, given->all_day);
  const std::string other_form = bound_parameter(start_given, kept->all_day);
  Json details = Json::object();
  details["parameter"] = needed;
  details["entity_id"] = p.entity_id;
  details["uid"] = *p.uid;
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        given_name + " was given without " + (start_given ? "an end" : "a start") + ", and event '" +
                            *p.uid + "' stores its " + (start_given ? "end" : "start") + " as a " +
                            (kept->all_day ? "date" : "date-time") + " (" + kept->text + "): give " + needed +
                            " as well, since Home Assistant needs a start and an end of one kind",
                        {"Give " + needed + " with " + given_name + ", or use " + other_form +
                         " to keep the event's kind"},
                        details);
}

// The change sent for an update. Home Assistant's event update replaces the event's content and needs
// its summary, start and end: the stored event gives the bounds the call leaves out (for a recurring
// event the series' own, since a later start would move the series and drop the occurrences before
// it, and an occurrence's own times, where it was moved on its own, would move the whole series). An
// error object when the event is not found or the kinds mix.
vexa::Result<std::variant<ha::commands::CalendarEventChanges, Json>> update_changes(
    const ToolHandles& h, const params::SetCalendarEventParams& p) {
  std::optional<EventBound> start = given_bound(p.start_date_time, p.start_date);
  std::optional<EventBound> end = given_bound(p.end_date_time, p.end_date);
  if (!start || !end) {
    auto stored = find_stored_event(h.rest, p.entity_id, *p.uid, util::instant_of(h.clock.wall_now()));
    if (!stored) {
      auto failure = calendar_failure(h.rest, p.entity_id, std::move(stored.error()));
      if (failure) return std::move(*failure);
      return vexa::fail(std::move(failure.error()));
    }
    if (!*stored) return event_not_found(p);
    if (auto refusal = mixed_kind_refusal(p, start, end, **stored)) return std::move(*refusal);
    if (!start) start = (*stored)->start;
    if (!end) end = (*stored)->end;
  }
  ha::commands::CalendarEventChanges changes;
  changes.summary = p.summary;
  if (start) changes.dtstart = start->text;
  if (end) changes.dtend = end->text;
  changes.description = p.description;
  changes.location = p.location;
  return changes;
}

// Home Assistant's own refusal of an update of a uid the calendar does not hold: the code "failed"
// with the local calendar's text for the uid sent (no recurrence id is sent, hence "None").
bool refused_as_unknown(const vexa::Error& refusal, const std::string& uid) {
  const std::string unknown = "Error while updating event: No existing item with uid/recurrence_id: " + uid + "/None";
  return refusal.remote_code == "failed" && refusal.remote_message == unknown;
}

// An update that names both bounds is sent without looking the event up. When Home Assistant refuses
// it otherwise than as an unknown uid, the event is looked for, so that an unknown uid gets the same
// answer whichever times were given.
std::optional<Json> unknown_event_answer(const ToolHandles& h, const params::SetCalendarEventParams& p,
                                         const vexa::Error& refusal) {
  const bool looked_up = !given_bound(p.start_date_time, p.start_date) || !given_bound(p.end_date_time, p.end_date);
  if (looked_up || refusal.remote_code.empty()) return std::nullopt;
  auto stored = find_stored_event(h.rest, p.entity_id, *p.uid, util::instant_of(h.clock.wall_now()));
  if (stored && !*stored) return event_not_found(p);
  return std::nullopt;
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
  if (!answer) return calendar::calendar_failure(h.rest, p.entity_id, std::move(answer.error()));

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
    auto changes = calendar::update_changes(h, p);
    if (!changes) return std::unexpected(std::move(changes.error()));
    if (auto* refusal = std::get_if<Json>(&*changes)) return std::move(*refusal);
    const auto& event = std::get<ha::commands::CalendarEventChanges>(*changes);
    result = h.ws.command(ha::commands::calendar_event_update(p.entity_id, *p.uid, event));
    if (!result && result.error().remote_code == "not_found")
      return calendar::calendar_failure(h.rest, p.entity_id, std::move(result.error()));
    if (!result && calendar::refused_as_unknown(result.error(), *p.uid)) return calendar::event_not_found(p);
    if (!result)
      if (auto answer = calendar::unknown_event_answer(h, p, result.error())) return std::move(*answer);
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
    if (result && util::service_found_no_entity(h.rest, p.entity_id, *result))
      return calendar::calendar_not_found(p.entity_id);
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
  if (!result) return calendar::calendar_failure(h.rest, p.entity_id, std::move(result.error()));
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
