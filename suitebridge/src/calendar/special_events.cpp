// Out-of-office and focus-time events: one family of create, list, update and delete, driven by the
// table of the two kinds.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "calendar/common.hpp"
#include "calendar/tools.hpp"
#include "google/reply.hpp"

namespace suitebridge::calendar {

namespace {

using nlohmann::json;

constexpr const char* kDeclineAll = "declineAllConflictingInvitations";

// What tells the two kinds apart.
struct Kind {
  const char* event_type;    // `eventType` written on create and required on update
  const char* summary;       // `summary` of a new event
  const char* properties;    // the kind's properties member
  bool decline_message;      // whether `message` becomes the decline message (create and update)
  const char* name;          // the kind in the invalid-action message
  const char* article_name;  // the kind in the wrong-kind message
  const char* title;         // the kind in the no-change message
};

constexpr Kind kOutOfOffice{"outOfOffice", "Out of Office", "outOfOfficeProperties", true,
                            "out_of_office", "an Out of Office", "Out of Office"};
constexpr Kind kFocusTime{"focusTime", "Focus Time", "focusTimeProperties", false,
                          "focus_time", "a Focus Time", "Focus Time"};

// The parameters both tools share; `message` is only read for out-of-office events.
struct SpecialParams {
  const std::string& action;
  const std::string& calendar_id;
  const std::optional<std::string>& event_id;
  const std::optional<std::string>& start_time;
  const std::optional<std::string>& end_time;
  std::optional<std::string> message;
};

// A start or end of these events, which Google never takes as all-day and never as a time without a
// zone: a time with an offset goes as it is; any other gets the event's time zone (calendar/common.hpp).
vexa::Result<json> special_time(std::string_view field, const std::string& text, Edge edge, EventZone& zone) {
  auto given = given_time(field, text, edge);
  if (!given) return vexa::fail(given.error());
  json time = json::object();
  time["dateTime"] = std::move(given->date_time);
  if (given->with_offset) return time;
  auto zone_name = zone.name(edge);
  if (!zone_name) return vexa::fail(zone_name.error());
  time["timeZone"] = std::move(*zone_name);
  return time;
}

// Sets `start` and `end` of `body` from the times given; absent ones are left out.
vexa::Result<void> add_times(json& body, const SpecialParams& p, EventZone& zone) {
  if (p.start_time) {
    auto start = special_time("start_time", *p.start_time, Edge::Start, zone);
    if (!start) return vexa::fail(start.error());
    body["start"] = std::move(*start);
  }
  if (p.end_time) {
    auto end = special_time("end_time", *p.end_time, Edge::End, zone);
    if (!end) return vexa::fail(end.error());
    body["end"] = std::move(*end);
  }
  return {};
}

json new_properties(const Kind& kind, const SpecialParams& p) {
  json properties;
  properties["autoDeclineMode"] = kDeclineAll;
  properties["declineMessage"] = kind.decline_message ? p.message.value_or("") : "";
  if (!kind.decline_message) properties["chatStatus"] = "doNotDisturb";
  return properties;
}

vexa::Result<json> create(const GoogleClient& client, const Kind& kind, const SpecialParams& p) {
  if (!p.start_time) return vexa::fail("start_time is required for create action");
  if (!p.end_time) return vexa::fail("end_time is required for create action");
  json body;
  CalendarZone calendar_zone(client, p.calendar_id);
  EventZone zone(calendar_zone);
  if (auto timed = add_times(body, p, zone); !timed) return vexa::fail(timed.error());
  body["eventType"] = kind.event_type;
  body["summary"] = kind.summary;
  body[kind.properties] = new_properties(kind, p);
  body["transparency"] = "opaque";
  auto created = client.post(events_url(client, p.calendar_id), body);
  if (!created) return vexa::fail(created.error());
  return json{{"action", "create"}, {"event", std::move(*created)}};
}

vexa::Result<json> list(const GoogleClient& client, const Kind& kind, const SpecialParams& p) {
  CalendarZone zone(client, p.calendar_id);
  auto window = list_window(client, zone, "start_time", p.start_time, "end_time", p.end_time);
  if (!window) return vexa::fail(window.error());
  google::QueryPairs pairs = {{"eventTypes", kind.event_type},
                              {"singleEvents", "true"},
                              {"orderBy", "startTime"},
                              {"maxResults", "10"},
                              {"timeMin", std::move(window->time_min)}};
  if (window->time_max) pairs.emplace_back("timeMax", std::move(*window->time_max));
  auto reply = client.get_with_params(events_url(client, p.calendar_id), pairs);
  if (!reply) return vexa::fail(reply.error());
  return json{{"action", "list"}, {"events", google::copied_member(*reply, "items", json::array())}};
}

// Changes the times (and for out-of-office the decline message) of a stored event of this kind; an
// event of another kind is refused, and a call with nothing to change sends nothing further.
vexa::Result<json> update(const GoogleClient& client, const Kind& kind, const SpecialParams& p) {
  if (!p.event_id) return vexa::fail("event_id is required for update action");
  auto stored = client.get(event_url(client, p.calendar_id, *p.event_id));
  if (!stored) return vexa::fail(stored.error());
  const auto type = google::text_member(*stored, "eventType");
  if (type != kind.event_type) {
    return vexa::fail(fmt::format("Event '{}' is not {} event (type: '{}'). Use manage_event to update regular events.",
                                  *p.event_id, kind.article_name, type.value_or("default")));
  }
  json patch = json::object();
  CalendarZone calendar_zone(client, p.calendar_id);
  EventZone zone(calendar_zone, &*stored);
  if (auto timed = add_times(patch, p, zone); !timed) return vexa::fail(timed.error());
  if (kind.decline_message && p.message) {
    const json* stored_properties = google::member(*stored, kind.properties);
    const auto mode = stored_properties ? google::text_member(*stored_properties, "autoDeclineMode") : std::nullopt;
    patch[kind.properties] = json{{"autoDeclineMode", mode.value_or(kDeclineAll)}, {"declineMessage", *p.message}};
  }
  if (patch.empty()) {
    return json{{"action", "update"}, {"message", fmt::format("No changes specified for {} event.", kind.title)}};
  }
  auto updated = client.patch(event_url(client, p.calendar_id, *p.event_id), patch);
  if (!updated) return vexa::fail(updated.error());
  return json{{"action", "update"}, {"event", std::move(*updated)}};
}

// Deletes any event: the kind is not looked at.
vexa::Result<json> remove(const GoogleClient& client, const SpecialParams& p) {
  if (!p.event_id) return vexa::fail("event_id is required for delete action");
  auto deleted = client.delete_(event_url(client, p.calendar_id, *p.event_id));
  if (!deleted) return vexa::fail(deleted.error());
  return json{{"action", "delete"}, {"deleted", true}, {"eventId", *p.event_id}};
}

vexa::Result<json> manage(const GoogleClient& client, const Kind& kind, const SpecialParams& p) {
  if (p.action == "create") return create(client, kind, p);
  if (p.action == "list") return list(client, kind, p);
  if (p.action == "update") return update(client, kind, p);
  if (p.action == "delete") return remove(client, p);
  return vexa::fail(fmt::format("Invalid {} action '{}'. Must be one of: create, list, update, delete", kind.name,
                                p.action));
}

}  // namespace

vexa::Result<json> run_calendar_manage_ooo(const GoogleClient& client, tools::ManageOutOfOfficeParams&& p) {
  return manage(client, kOutOfOffice, {p.action, p.calendar_id, p.event_id, p.start_time, p.end_time, p.message});
}

vexa::Result<json> run_calendar_manage_focus_time(const GoogleClient& client, tools::ManageFocusTimeParams&& p) {
  return manage(client, kFocusTime, {p.action, p.calendar_id, p.event_id, p.start_time, p.end_time, std::nullopt});
}

}  // namespace suitebridge::calendar
