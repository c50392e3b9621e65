#pragma once
// Calendar events and free/busy answers for the fake Google.
//
//   vexa::fake::calendar::serve_event(google, "primary", "ev1", R"({"id":"ev1","start":{"date":"2025-03-01"}})");
//   vexa::fake::calendar::serve_events(google, "primary", R"([{"id":"ev1"}])");     // a listing's "items"
//   vexa::fake::calendar::serve_freebusy(google, R"({"a@x.com":{"busy":[]},"b@x.com":{"errors":[...]}})");
//   vexa::fake::calendar::serve_calendar_zone(google, "primary", "Europe/Paris");
//   google.on("GET", vexa::fake::calendar::event_path("primary", "gone1"), vexa::fake::calendar::not_found());
//
// Paths carry the ids as one percent-encoded segment each, as the tools send them.
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::calendar {

// "/calendar/v3/calendars/{calendarId}/events" and ".../events/{eventId}".
[[nodiscard]] std::string events_path(std::string_view calendar_id);
[[nodiscard]] std::string event_path(std::string_view calendar_id, std::string_view event_id);

// "/calendar/v3/calendars/{calendarId}": the calendar itself.
[[nodiscard]] std::string calendar_path(std::string_view calendar_id);

// Answers every GET of the calendar with {"id": <calendarId>, "kind": "calendar#calendar", "timeZone": <zone>}.
void serve_calendar_zone(FakeHttpServer& google, std::string_view calendar_id, std::string_view zone);

// Answers every GET of the event with `event` (JSON text).
void serve_event(FakeHttpServer& google, std::string_view calendar_id, std::string_view event_id, std::string event);

// Answers every GET of the calendar's events listing with {"items": <items>, "kind": "calendar#events"}.
void serve_events(FakeHttpServer& google, std::string_view calendar_id, std::string_view items);

// Answers POST /calendar/v3/freeBusy as Google does: the request's timeMin and timeMax, and
// `calendars` (a JSON object text: id -> {"busy": [...]} or {"busy": [], "errors": [{"domain", "reason"}]}).
void serve_freebusy(FakeHttpServer& google, std::string calendars);

// Calendar's 404: {"error":{"code":404,"message":"Not Found","errors":[{"reason":"notFound",...}]}}.
[[nodiscard]] Reply not_found();

}  // namespace vexa::fake::calendar
