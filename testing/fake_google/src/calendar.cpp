/*
 * Builds Calendar v3 paths and registers fake Calendar routes on a FakeHttpServer. The paths nest:
 * events_path extends calendar_path and event_path extends events_path, with each id passed
 * through path_segment. Most routes reply with fixed JSON. The freeBusy route instead answers each
 * POST by echoing the request's time bounds around a preset calendars object.
 */
#include "vexa/fake/google/calendar.hpp"

#include <nlohmann/json.hpp>

#include "vexa/fake/google/paths.hpp"

namespace vexa::fake::calendar {

std::string calendar_path(std::string_view calendar_id) {
  return "/calendar/v3/calendars/" + path_segment(calendar_id);
}

std::string events_path(std::string_view calendar_id) { return calendar_path(calendar_id) + "/events"; }

void serve_calendar_zone(FakeHttpServer& google, std::string_view calendar_id, std::string_view zone) {
  const nlohmann::json calendar = {{"kind", "calendar#calendar"}, {"id", calendar_id}, {"timeZone", zone}};
  google.on("GET", calendar_path(calendar_id), Reply::json(200, calendar.dump()));
}

std::string event_path(std::string_view calendar_id, std::string_view event_id) {
  return events_path(calendar_id) + "/" + path_segment(event_id);
}

void serve_event(FakeHttpServer& google, std::string_view calendar_id, std::string_view event_id, std::string event) {
  google.on("GET", event_path(calendar_id, event_id), Reply::json(200, std::move(event)));
}

void serve_events(FakeHttpServer& google, std::string_view calendar_id, std::string_view items) {
  // `items` is spliced in as raw text, so the reply is valid JSON only when it is already a JSON
  // array.
  google.on("GET", events_path(calendar_id),
            Reply::json(200, R"({"kind":"calendar#events","items":)" + std::string(items) + "}"));
}

void serve_freebusy(FakeHttpServer& google, std::string calendars) {
  google.on("POST", "/calendar/v3/freeBusy", [calendars = std::move(calendars)](const RecordedRequest& request) {
    // Parsing without exceptions yields a discarded value for a bad body, which fails is_object,
    // so no bounds are echoed.
    const auto asked = nlohmann::json::parse(request.body, nullptr, false);
    // `calendars` is parsed again on every request; invalid text there throws inside the handler.
    nlohmann::json reply = {{"kind", "calendar#freeBusy"}, {"calendars", nlohmann::json::parse(calendars)}};
    for (const char* name : {"timeMin", "timeMax"}) {
      if (asked.is_object() && asked.contains(name)) reply[name] = asked[name];
    }
    return Reply::json(200, reply.dump());
  });
}

// The body mirrors Calendar's error shape, with a top-level code and message and an errors list.
Reply not_found() {
  return Reply::json(404, R"({"error":{"code":404,"message":"Not Found",)"
                          R"("errors":[{"domain":"global","reason":"notFound","message":"Not Found"}]}})");
}

}  // namespace vexa::fake::calendar
